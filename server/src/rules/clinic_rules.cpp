/*
 * Gives the operations their shared answers on a clinic day and turns loose request values into
 * strict ones. The counting functions read live records (status 1) from the store on each call and
 * keep nothing, so a result holds only until the next write. The conversion helpers take a body
 * and a key, and throw a validation error naming that key when the value cannot be used.
 */
#include "rules/clinic_rules.h"

#include "base/api_error.h"
#include "base/iso_time.h"
#include "rules/records.h"
#include "store/clinic_store.h"

#include <algorithm>
#include <cmath>

namespace mivora::server {

namespace {

constexpr std::uint64_t kMaxWholeNumber = 9'223'372'036'854'775'807ULL;

} // namespace

std::int64_t nextCheckInNumber(const ClinicStore& store, const std::string& day)
{
    // Tokens 3 and 7 give 8: gaps are not filled. A day with none starts at 1, and a token stored
    // as text is passed over.
    std::int64_t highest = 0;
    for (const Json* visit : store.find(Model::Appointment, Json{{"appointDate", day}, {"status", 1}})) {
        const Json* number = memberOf(*visit, "checkInNumber");
        if (number && number->is_number_integer())
            highest = std::max(highest, number->get<std::int64_t>());
    }
    return highest + 1;
}

std::size_t visitsOnDay(
    const ClinicStore& store, const std::string& day, const std::string& category, const std::string& entryType)
{
    Json where{{"appointDate", day}, {"status", 1}};
    if (!category.empty())
        where["patientCategory"] = category;
    if (!entryType.empty())
        where["entryType"] = entryType;
    return store.count(Model::Appointment, where);
}

void requireRoomOnDay(const ClinicStore& store, const std::string& day, const std::string& category, std::int64_t limit,
    const std::string& entryType)
{
    // The calendar is asked first, so a day marked "OFF" is refused even with no limit.
    if (const Json* calendar = store.findOne(Model::ClinicCalendar, Json{{"entryDate", day}, {"status", 1}});
        calendar && textMember(*calendar, "entryStatus") == "OFF")
        throwValidation("Selected Date is a HOLIDAY");
    // A limit of 0 or less sets no cap. With 20, the call passes at 19 visits and throws at 20.
    if (limit > 0 && visitsOnDay(store, day, category, entryType) >= static_cast<std::size_t>(limit))
        throwLimit("Day Limit Reached for " + day);
}

double ledgerBalance(const ClinicStore& store, const std::string& memberId, const std::string& exceptId)
{
    double balance = 0;
    for (const Json* entry : store.find(Model::MemberTransaction, Json{{"memberId", memberId}, {"status", 1}})) {
        if (!exceptId.empty() && textMember(*entry, "_id") == exceptId)
            continue;
        const Json* amount = memberOf(*entry, "transAmount");
        const double value = amount && amount->is_number() ? amount->get<double>() : 0.0;
        const std::string type = textMember(*entry, "transType");
        // Debit 500 and Credit 200 give 300; other types count for nothing.
        if (type == "Debit")
            balance += value;
        else if (type == "Credit")
            balance -= value;
    }
    return roundMoney(balance);
}

void checkLedgerPaymentMethod(const ClinicStore& store, const Json* current, const Json& values)
{
    const std::string methodId = textMember(values, "transPaymentMethod");
    // An unchanged method passes before the lookup, so an old entry can be corrected after its
    // method is no longer live.
    if (methodId.empty() || (current && textMember(*current, "transPaymentMethod") == methodId))
        return;
    const Json* method = store.get(Model::PaymentMethod, methodId);
    if (!method || (*method)["status"] != 1)
        throwValidation("Payment Method Required");
}

std::string dayOf(const Json& body, const char* key)
{
    const std::string text = textMember(body, key);
    const auto normalized = normalizeDateTime(text);
    const auto day = normalized ? dayPart(*normalized) : std::nullopt;
    if (!day)
        throwValidation(std::string("Invalid ") + key);
    return std::string(*day);
}

void stampRegistrationDay(Json& values, const std::string& day)
{
    const Json* given = memberOf(values, "memberEntryDate");
    if (given && !given->is_null())
        return;
    // The result is used without a test, so `day` must be one normalizeDateTime accepts.
    values["memberEntryDate"] = *normalizeDateTime(day);
}

std::int64_t integerOf(const Json& body, const char* key, std::int64_t fallback)
{
    const Json* value = memberOf(body, key);
    if (!value || value->is_null())
        return fallback;
    // Tested before is_number_integer, which is true for unsigned numbers as well:
    // 9223372036854775808 would turn negative in the signed result.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > kMaxWholeNumber)
        throwValidation(std::string("Invalid ") + key);
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number()) {
        // Only a number that is whole and in range is converted.
        const double number = value->get<double>();
        // 12.0 becomes 12 and 12.5 is refused. Below 1e15 a double still holds every whole number
        // exactly, and the cast cannot overflow.
        if (std::isfinite(number) && std::floor(number) == number && std::abs(number) < 1e15)
            return static_cast<std::int64_t>(number);
        throwValidation(std::string("Invalid ") + key);
    }
    if (value->is_string()) {
        const QString text = toQString(value->get_ref<const std::string&>()).trimmed();
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const double parsed = text.toDouble(&ok);
        if (ok && std::isfinite(parsed) && std::floor(parsed) == parsed && std::abs(parsed) < 1e15)
            return static_cast<std::int64_t>(parsed);
    }
    // Reached by text that is no whole number in range, and by booleans, arrays and objects.
    throwValidation(std::string("Invalid ") + key);
}

double realOf(const Json& body, const char* key, double fallback)
{
    const Json* value = memberOf(body, key);
    if (!value || value->is_null())
        return fallback;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string()) {
        const QString text = toQString(value->get_ref<const std::string&>()).trimmed();
        // Unlike in integerOf, the text "null" takes the fallback, and fractions are kept.
        if (text.isEmpty() || text == QLatin1String("null"))
            return fallback;
        bool ok = false;
        const double parsed = text.toDouble(&ok);
        if (ok && std::isfinite(parsed))
            return parsed;
    }
    throwValidation(std::string("Invalid ") + key);
}

Json requestValues(Model model, const Json& values, bool forInsert)
{
    if (!values.is_object())
        throwValidation("Data Required");
    return coerceFields(model, values, {ValueSource::Request, forInsert});
}

} // namespace mivora::server
