/*
 * Holds the value rules that queries share: reading numbers from text, ordering JSON values,
 * checking field paths and finding the value at a path. A Cell is a compact form of one stored
 * value; Cell::of fills it from JSON and toJson turns it back, except for arrays and objects, of
 * which it keeps just the type. Long text is kept as a view, so the source string must outlive the
 * cell.
 */
#include "query/query.h"

#include "base/api_error.h"
#include "query/numeric_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace mivora::server {

bool isNumericText(const std::string& text, double& value)
{
    if (text.empty() || text.size() > 40)
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    // The end test refuses "12abc", where strtod stops after two characters, and isfinite refuses
    // "inf" and "1e999". strtod skips leading white space, hence the test on the first character.
    // The output may have been written even when the result is false.
    return end == begin + text.size() && std::isfinite(value) && !std::isspace(static_cast<unsigned char>(text[0]));
}

namespace {

// ---- values ---------------------------------------------------------------------------------------------

int typeRank(const Json* v)
{
    // A missing value and null share rank 0, so they compare as equal. Ranks are compared before
    // contents, so the number 5 comes before the string "1".
    if (!v || v->is_null())
        return 0;
    if (v->is_number())
        return 1;
    if (v->is_string())
        return 2;
    if (v->is_object())
        return 3;
    if (v->is_array())
        return 4;
    if (v->is_boolean())
        return 5;
    return 6;
}

int compareNumbers(const Json& a, const Json& b)
{
    if (a.is_number_integer() && b.is_number_integer()) {
        // An unsigned value above the int64 maximum would turn negative if read as int64, so a
        // pair with an unsigned side is compared as doubles.
        if (a.is_number_unsigned() || b.is_number_unsigned()) {
            const double x = a.get<double>(), y = b.get<double>();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const auto x = a.get<std::int64_t>(), y = b.get<std::int64_t>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = a.get<double>(), y = b.get<double>();
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

int compareValues(const Json* a, const Json* b)
{
    const int ra = typeRank(a), rb = typeRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0:
        return 0;
    case 1:
        return compareNumbers(*a, *b);
    case 2: {
        const int c = a->get_ref<const std::string&>().compare(b->get_ref<const std::string&>());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case 5:
        return a->get<bool>() == b->get<bool>() ? 0 : (a->get<bool>() ? 1 : -1);
    default: {
        const std::string x = dumpJson(*a), y = dumpJson(*b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
}

bool isValidFieldPath(std::string_view path)
{
    if (path.empty() || path.size() > kMaxFieldPathLength)
        return false;
    const char first = path.front();
    if (!(std::isalpha(static_cast<unsigned char>(first)) || first == '_'))
        return false;
    char previous = first;
    // Dots may not touch, but a later part may begin with a digit: "a.0" passes, "a..b" does not.
    for (const char c : path.substr(1)) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'))
            return false;
        if (c == '.' && previous == '.')
            return false;
        previous = c;
    }
    return path.back() != '.';
}

void requireFieldPath(std::string_view path)
{
    if (!isValidFieldPath(path))
        throwValidation("Invalid Field Name");
}

// Gives a null pointer when the path leads nowhere, but a pointer to a JSON null when that is what
// is stored. The result points into the document, so it holds only while the document lives
// unchanged.
const Json* valueAt(const Json& document, std::string_view path, std::optional<std::size_t> position)
{
    if (!document.is_object())
        return nullptr;
    if (path.find('.') == std::string_view::npos) {
        const auto& object = document.get_ref<const Json::object_t&>();
        if (position && *position < object.size()) {
            const auto hinted = object.begin() + static_cast<std::ptrdiff_t>(*position);
            // The position is only a hint: the name at that slot is checked before use, and a
            // mismatch falls back to the lookup by name.
            if (hinted->first == path)
                return &hinted->second;
        }
        const auto it = document.find(path);
        return it == document.end() ? nullptr : &*it;
    }
    const Json* current = &document;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t dot = path.find('.', start);
        const std::string_view segment
            = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Arrays are not stepped into, so "a.0" finds nothing when "a" is an array.
        if (!current->is_object())
            return nullptr;
        const auto it = current->find(segment);
        if (it == current->end())
            return nullptr;
        current = &*it;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return current;
}

void requireVisibleField(Model model, std::string_view path, const char* what)
{
    // A dotted path is judged by its first part, so naming something inside a hidden field is
    // refused as well. A name the schema lacks passes here.
    const std::string_view head = path.substr(0, path.find('.'));
    const FieldRule* rule = schemaOf(model).field(head);
    if (rule && (rule->kind == Kind::Password || rule->kind == Kind::Secret || rule->kind == Kind::Internal))
        throwValidation("Field " + std::string(head) + " Cannot Be " + what);
}

Cell Cell::of(const Json* value)
{
    Cell cell;
    if (!value)
        return cell;
    switch (value->type()) {
    case Json::value_t::null:
        cell.type = Type::Null;
        break;
    case Json::value_t::boolean:
        cell.type = Type::Flag;
        cell.flag = value->get<bool>();
        break;
    case Json::value_t::number_integer:
        cell.setInteger(value->get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        if (value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            cell.setInteger(static_cast<std::int64_t>(value->get<std::uint64_t>()));
        else
            cell.setReal(value->get<double>());
        break;
    case Json::value_t::number_float:
        cell.setReal(value->get<double>());
        break;
    case Json::value_t::string:
        return ofText(value->get_ref<const std::string&>());
    default:
        cell.type = Type::Complex;
        break;
    }
    return cell;
}

Cell Cell::ofText(std::string_view text)
{
    Cell cell;
    // The length is stored in 32 bits, so a text too long for that is marked Complex and its
    // content is not kept.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        cell.type = Type::Complex;
        return cell;
    }
    cell.type = Type::Text;
    // Short text is copied into the cell. For longer text the address and length are stored, and
    // kViewed tells text() which form to read.
    if (text.size() <= kInline) {
        cell.inlined_ = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), cell.bytes_);
    } else {
        cell.inlined_ = kViewed;
        cell.store(kLengthAt, static_cast<std::uint32_t>(text.size()));
        cell.store(kValueAt, text.data());
    }
    return cell;
}

std::string_view Cell::text() const
{
    // For inlined text the view points into this cell, so it must not outlive it.
    if (inlined_ != kViewed)
        return {bytes_, inlined_};
    return {load<const char*>(kValueAt), load<std::uint32_t>(kLengthAt)};
}

void Cell::setInteger(std::int64_t value)
{
    type = Type::Integer;
    store(kValueAt, value);
}

void Cell::setReal(double value)
{
    type = Type::Real;
    store(kValueAt, value);
}

Json Cell::toJson() const
{
    switch (type) {
    case Type::Flag:
        return flag;
    case Type::Integer:
        return integer();
    case Type::Real:
        return real();
    case Type::Text:
        return std::string(text());
    // Complex lands here too: a caller that needs the array or object must read it from the
    // record.
    default:
        return nullptr;
    }
}

} // namespace mivora::server
