/*
 * Turns the values of a write into the form in which they are stored, and stored records into the
 * JSON that is shown. On the way in, coerceFields drops unknown and protected keys and has
 * coerceValue convert the rest by the kind of their field; completeDocument then fills the gaps of
 * a new record with defaults. On the way out, writeRecord follows the schema, blanks secrets and
 * puts referenced records in place of their ids. An empty optional from coerceValue means "leave
 * this field out", which is not the same as a JSON null that is to be stored.
 */
#include "rules/records.h"

#include "base/api_error.h"
#include "base/iso_time.h"
#include "base/object_id.h"
#include "query/query.h"
#include "security/secret_box.h"
#include "security/security.h"
#include "store/clinic_store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace mivora::server {

namespace {

// Never returns, so the converters can call it as the last statement of a branch without a return
// or break after it.
[[noreturn]] void invalid(const FieldRule& rule)
{
    throwValidation("Invalid " + rule.key);
}

bool isEmptyInput(const Json& value)
{
    // The text "null" counts as empty as well. Plain text fields do not ask this function, so
    // there the word "null" is kept as it was typed.
    return value.is_null()
        || (value.is_string()
            && (value.get_ref<const std::string&>().empty() || value.get_ref<const std::string&>() == "null"));
}

std::optional<double> numberFromText(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    while (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    // The cap of 40 characters refuses overlong input before it is parsed. After the trim " 12.5 "
    // is read as 12.5, and a text of spaces alone gives nullopt.
    if (text.empty() || text.size() > 40)
        return std::nullopt;
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // The end must be that of the whole text, so "12abc" is refused instead of being read as 12. A
    // value too large for a double comes back infinite and is refused here too.
    if (end != begin + text.size() || !std::isfinite(value))
        return std::nullopt;
    // strtod also reads hex and "inf"; forms send decimals only.
    for (const char c : text) {
        // "0x10" gets as far as this loop as 16 and is refused for its x, while "1e3" passes as
        // 1000.
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    }
    return value;
}

std::string textOfNumber(const Json& value)
{
    return dumpJson(value);
}

Json coerceText(const FieldRule& rule, const Json& value)
{
    if (value.is_string())
        return value;
    if (value.is_null())
        return Json("");
    if (value.is_number())
        return Json(textOfNumber(value));
    if (value.is_boolean())
        return Json(value.get<bool>() ? "true" : "false");
    // A populated record sent back by a client is reduced to its id; any other object or a list is
    // refused.
    if (value.is_object()) {
        const Json* id = memberOf(value, "_id");
        if (id && id->is_string())
            return *id;
    }
    invalid(rule);
}

std::optional<Json> coerceReference(const FieldRule& rule, const Json& value)
{
    if (isEmptyInput(value))
        return std::nullopt;
    const Json* id = &value;
    if (value.is_object()) {
        id = memberOf(value, "_id");
        if (!id)
            invalid(rule);
    }
    // Only the form of the id is checked, not whether such a record exists. An id without a record
    // is later shown as null.
    if (!id->is_string() || !isObjectId(id->get_ref<const std::string&>()))
        invalid(rule);
    return *id;
}

// Whether a rounded amount may be kept for a key: a patient's day price is an amount or -1 ("not set"); the
// clinic's wallet may run below zero; no other amount is negative, and a discount is a share of the medicine's
// cost (0 to 100).
bool amountAllowed(const std::string& key, double rounded)
{
    if (key == "dayPrice")
        return rounded >= 0.0 || rounded == -1.0;
    if (key == "walletAmount")
        return true;
    if (key == "discount")
        return rounded >= 0.0 && rounded <= 100.0;
    return rounded >= 0.0;
}

// Every real of the models is an amount of money (or a discount percentage): finite, rounded to paise, and then
// below kMaxMoney either way, so an amount that rounds up to the bound is refused as the bound is.
double moneyValue(const FieldRule& rule, double number)
{
    if (!std::isfinite(number))
        invalid(rule);
    // Rounding comes before the tests, so they judge the amount that would be stored: a discount
    // of 100.004 becomes 100 and passes, and a day price of -1.001 becomes the -1 that means "not
    // set".
    const double rounded = roundMoney(number);
    if (std::fabs(rounded) >= kMaxMoney || !amountAllowed(rule.key, rounded))
        invalid(rule);
    return rounded;
}

} // namespace

double roundMoney(double amount)
{
    const double magnitude = std::fabs(amount);
    if (!std::isfinite(amount) || magnitude >= 1e13)
        return amount;
    // The first 15 significant digits give back the decimal the real stands for (92.485, not 92.48499...).
    const int wholeDigits = magnitude < 1.0 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    char text[64];
    // Worked on the magnitude, so halves round away from zero: 92.485 prints as 92.4850000000000,
    // gives the digits 9248 and a third decimal of 5, and ends as 92.49; -2.345 ends as -2.35.
    // With 13 whole digits just two decimals are printed, and snprintf does the rounding.
    std::snprintf(text, sizeof text, "%.*f", std::max(2, 15 - wholeDigits), magnitude);
    std::string digits;
    const char* c = text;
    for (; *c && *c != '.'; ++c)
        digits += *c;
    int fraction = 0;
    bool up = false;
    if (*c == '.') {
        for (++c; *c; ++c, ++fraction) {
            if (fraction < 2)
                digits += *c;
            else if (fraction == 2)
                up = *c >= '5';
        }
    }
    // The digits before and after the point were joined, so this is already a count of hundredths.
    // The limit of 1e13 above keeps it well inside a long long.
    long long paise = std::stoll(digits) + (up ? 1 : 0);
    if (paise == 0)
        return 0.0; // no "-0.0"
    const double rounded = static_cast<double>(paise) / 100.0;
    return amount < 0 ? -rounded : rounded;
}

std::optional<Json> coerceValue(const FieldRule& rule, const Json& value, ValueSource source)
{
    switch (rule.kind) {
    case Kind::Text:
        return coerceText(rule, value);
    case Kind::Secret: {
        // Kept sealed; an empty value leaves the stored one alone, as the forms read it back as "".
        if (isEmptyInput(value))
            return std::nullopt;
        const Json text = coerceText(rule, value);
        const std::string& plain = text.get_ref<const std::string&>();
        return Json(secret_box::isSealed(plain) ? plain : secret_box::seal(plain));
    }
    case Kind::OptionalText:
        // Only a JSON null becomes null here; an empty string stays an empty string.
        return value.is_null() ? Json() : coerceText(rule, value);
    case Kind::Integer: {
        if (isEmptyInput(value))
            return std::nullopt;
        std::int64_t whole = 0;
        // A negative number is read exactly. Unsigned ones take the path through double below, so
        // a value above the signed range is refused there and cannot wrap to a negative number.
        if (value.is_number_integer() && !value.is_number_unsigned()) {
            whole = value.get<std::int64_t>();
        } else {
            double number = 0;
            if (value.is_number())
                number = value.get<double>();
            else if (value.is_string()) {
                const auto parsed = numberFromText(value.get<std::string>());
                if (!parsed)
                    invalid(rule);
                number = *parsed;
            } else {
                invalid(rule);
            }
            // "12.0" is taken as 12 and "12.5" is refused. Up to 9.0e15 a double holds whole
            // numbers exactly, so the cast loses nothing.
            if (std::floor(number) != number || std::fabs(number) > 9.0e15)
                invalid(rule);
            whole = static_cast<std::int64_t>(number);
        }
        if (source == ValueSource::Request) {
            const WholeRange& range = wholeRangeOf(rule.key);
            if (whole < range.lowest || whole > range.highest)
                invalid(rule);
        }
        return Json(whole);
    }
    case Kind::Real: {
        if (isEmptyInput(value))
            return std::nullopt;
        std::optional<double> number;
        if (value.is_number())
            number = value.get<double>();
        else if (value.is_string())
            number = numberFromText(value.get<std::string>());
        if (!number)
            invalid(rule);
        // A value that is not from a request is kept as it is, neither rounded nor held to the
        // money rules.
        if (source != ValueSource::Request)
            return Json(*number);
        return Json(moneyValue(rule, *number));
    }
    case Kind::Flag:
        if (isEmptyInput(value))
            return std::nullopt;
        if (value.is_boolean())
            return value;
        if (value.is_string()) {
            const auto& text = value.get_ref<const std::string&>();
            if (text == "true" || text == "TRUE" || text == "True")
                return Json(true);
            if (text == "false" || text == "FALSE" || text == "False")
                return Json(false);
        }
        // Of the numbers only the integers 0 and 1 are flags; the text "1" matches none of the
        // words above and is refused.
        if (value.is_number_integer() && (value == Json(0) || value == Json(1)))
            return Json(value == Json(1));
        invalid(rule);
    case Kind::DateTime:
    case Kind::OptionalDateTime: {
        // An empty date clears an optional field by storing null. For a plain DateTime it leaves
        // the field out, so an update keeps the old date and completeDocument gives a new record
        // the current time.
        if (isEmptyInput(value))
            return rule.kind == Kind::OptionalDateTime ? std::optional<Json>(Json()) : std::nullopt;
        if (!value.is_string())
            invalid(rule);
        auto normalized = normalizeDateTime(value.get_ref<const std::string&>());
        if (!normalized)
            invalid(rule);
        return Json(std::move(*normalized));
    }
    case Kind::Reference:
        return coerceReference(rule, value);
    case Kind::OptionalReference: {
        if (isEmptyInput(value))
            return Json();
        return coerceReference(rule, value);
    }
    case Kind::UntypedValue:
        return value;
    case Kind::UntypedList:
        if (!value.is_array())
            invalid(rule);
        return value;
    case Kind::UntypedMap:
        if (!value.is_object())
            invalid(rule);
        return value;
    case Kind::Password: {
        // A trusted text is stored as given, without the length checks and without hashing, so the
        // caller has to pass what the field really stores.
        if (source == ValueSource::Trusted)
            return value.is_string() ? value : Json("");
        if (isEmptyInput(value))
            return std::nullopt;
        if (!value.is_string())
            invalid(rule);
        const auto& password = value.get_ref<const std::string&>();
        // Lengths are counted in bytes, so a letter outside ASCII counts more than once in UTF-8.
        if (password.size() < kMinPasswordLength)
            throwValidation("Minimum 6 Characters Required");
        if (password.size() > kMaxPasswordLength)
            throwValidation("Password Too Long");
        return Json(hashPassword(password));
    }
    case Kind::Internal:
        if (source == ValueSource::Request)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

Json coerceFields(Model model, const Json& values, CoerceOptions options)
{
    Json out = Json::object();
    if (!values.is_object())
        return out;
    const ModelSchema& schema = schemaOf(model);
    for (auto it = values.begin(); it != values.end(); ++it) {
        const FieldRule* rule = schema.field(it.key());
        if (!rule)
            continue;
        if (options.source == ValueSource::Request) {
            if (rule->key == "_id" || rule->key == "createdAt" || rule->key == "updatedAt"
                || rule->kind == Kind::Internal)
                continue;
            // A new record from a request gets its status from the default, 1, in
            // completeDocument; a request can set the status only on an update.
            if (options.forInsert && rule->key == "status")
                continue;
        }
        if (auto coerced = coerceValue(*rule, it.value(), options.source))
            out[rule->key] = std::move(*coerced);
    }
    return out;
}

std::vector<std::string> requestPasswords(const Json& body)
{
    std::vector<std::string> out;
    const Json* data = memberOf(body, "useData");
    for (const Json* values : {&body, data}) {
        if (!values || !values->is_object())
            continue;
        // Password keys of every model are looked for, whichever model the request is about, both
        // at the top of the body and in "useData". The length limits are those of coerceValue, so
        // a password that would be refused before hashing is not listed, and one sent twice is
        // listed once.
        for (const Model model : kAllModels) {
            for (const FieldRule& rule : schemaOf(model).fields()) {
                const Json* value = rule.kind == Kind::Password ? memberOf(*values, rule.key) : nullptr;
                if (!value || !value->is_string())
                    continue;
                const std::string& password = value->get_ref<const std::string&>();
                if (password.size() >= kMinPasswordLength && password.size() <= kMaxPasswordLength
                    && std::find(out.begin(), out.end(), password) == out.end())
                    out.push_back(password);
            }
        }
    }
    return out;
}

Json completeDocument(Model model, const Json& values, const std::string& now)
{
    Json out = Json::object();
    // Walking the schema and not the values gives each document all its keys in schema order.
    // Given values are copied unchanged, so they must have been converted before. Dates that are
    // missing share the one `now`, which makes createdAt and updatedAt of a new record equal.
    for (const FieldRule& rule : schemaOf(model).fields()) {
        if (const Json* given = memberOf(values, rule.key))
            out[rule.key] = *given;
        else if (rule.kind == Kind::DateTime)
            out[rule.key] = now;
        else
            out[rule.key] = rule.defaultValue;
    }
    return out;
}

void writeRecord(
    std::string& out, const ClinicStore& store, Model model, const Json& stored, const std::vector<std::string>& omit)
{
    const auto& fields = schemaOf(model).fields();
    out += '{';
    bool first = true;
    // The index counts skipped fields too, because it is also the key's place in the stored
    // document that valueAt is given below.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldRule& rule = fields[i];
        if (rule.kind == Kind::Internal || std::find(omit.begin(), omit.end(), rule.key) != omit.end())
            continue;
        // A separate flag is needed because the field at index 0 may itself be omitted.
        if (!first)
            out += ',';
        first = false;
        appendJsonString(out, rule.key);
        out += ':';
        const Json* value = valueAt(stored, rule.key, i);
        switch (rule.kind) {
        case Kind::Password:
        case Kind::Secret:
            out += "\"\"";
            break;
        case Kind::Reference:
        case Kind::OptionalReference: {
            const Json* target
                = value && value->is_string() ? store.get(*rule.target, value->get_ref<const std::string&>()) : nullptr;
            // The call repeats itself for references inside the target: an appointment shows its
            // patient, and the patient its category. It ends because no model's references lead
            // back to itself; a schema that closed such a circle could recurse without end.
            if (target)
                writeRecord(out, store, *rule.target, *target, rule.omitWhenShown);
            else
                out += "null";
            break;
        }
        case Kind::DateTime:
            if (value && value->is_string()) {
                appendJson(out, *value);
            } else {
                // A date missing from the stored record is shown as its creation time, or as the
                // current time when that is missing too.
                const Json* created = memberOf(stored, "createdAt");
                appendJson(out, created && created->is_string() ? *created : Json(isoNow()));
            }
            break;
        default:
            // A record stored without this key is shown with the field's default, so clients still
            // find the key.
            appendJson(out, value ? *value : rule.defaultValue);
            break;
        }
    }
    out += '}';
}

Json showRecord(const ClinicStore& store, Model model, const Json& stored)
{
    std::string text;
    // Going through the text writer keeps the two forms of a shown record the same, at the cost of
    // a parse.
    writeRecord(text, store, model, stored);
    return Json::parse(text);
}

} // namespace mivora::server
