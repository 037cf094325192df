/*
 * Turns the sort and paging settings of a request into sort keys and row counts. parseSort reads
 * the keys from a string or an object, refusing malformed or hidden field names, and then drops
 * those on fields the schema does not have. parsePaging reads the limit and the page through one
 * whole-number reader, and Paging works out how many rows are needed to reach the end of the page.
 */
#include "query/query.h"

#include "base/api_error.h"
#include "query/numeric_text.h"

#include <algorithm>
#include <limits>

namespace mivora::server {

namespace {

constexpr std::size_t kMaxSortKeys = 8;

} // namespace

// ---- sort and paging ------------------------------------------------------------------------------------

namespace {

// Leaves out the keys of fields the model does not have: they are missing from every record. Ties go by "_id" in
// the first key's direction, which a first such key keeps.
std::vector<SortKey> withoutAbsentKeys(const ModelSchema& schema, std::vector<SortKey> keys)
{
    const auto absent
        = [&](const SortKey& key) { return !schema.field(std::string_view(key.path).substr(0, key.path.find('.'))); };
    if (keys.empty() || std::none_of(keys.begin(), keys.end(), absent))
        return keys;
    // Copied before the erase, because the first key may itself be removed and its direction still
    // decides ties.
    const SortKey first = keys.front();
    std::erase_if(keys, absent);
    if (keys.empty()) {
        // Every key was absent: a sort of "-gone" becomes "_id" descending.
        keys.push_back({"_id", first.direction, schema.position("_id"), false});
    } else if (absent(first) && keys.front().direction != first.direction) {
        // For "-gone name" only "name" ascending is left, which would turn ties ascending too, so
        // an entry with an empty path and direction -1 goes in front.
        keys.insert(keys.begin(), SortKey{"", first.direction, std::nullopt, true});
    }
    return keys;
}

std::vector<SortKey> keysAsSent(Model model, const Json* useSort)
{
    std::vector<SortKey> keys;
    const ModelSchema& schema = schemaOf(model);
    auto add = [&](std::string path, int direction) {
        requireFieldPath(path);
        requireVisibleField(model, path, "Sorted");
        // Tested before the push, so an eighth key is accepted and a ninth refused. Repeated keys
        // and keys on absent fields count too.
        if (keys.size() >= kMaxSortKeys)
            throwValidation("Too Many Sort Fields");
        SortKey key{std::move(path), direction, std::nullopt};
        key.position = schema.position(key.path);
        keys.push_back(std::move(key));
    };
    if (!useSort || useSort->is_null())
        return keys;
    if (useSort->is_string()) {
        const std::string& text = useSort->get_ref<const std::string&>();
        std::size_t at = 0;
        while (at < text.size()) {
            // The last token has no space after it, so npos is cut to the text's size and the next
            // start ends the loop.
            const std::size_t end = std::min(text.find(' ', at), text.size());
            std::string token = text.substr(at, end - at);
            at = end + 1;
            if (token.empty())
                continue;
            int direction = 1;
            // One sign is taken off, so "-" leaves an empty path and "--name" leaves "-name", both
            // of which requireFieldPath refuses.
            if (token.front() == '-' || token.front() == '+') {
                direction = token.front() == '-' ? -1 : 1;
                token.erase(0, 1);
            }
            add(std::move(token), direction);
        }
        return keys;
    }
    if (!useSort->is_object())
        throwValidation("Invalid Sort");
    for (auto it = useSort->begin(); it != useSort->end(); ++it) {
        const Json& v = it.value();
        int direction = 0;
        if (v.is_number()) {
            const double d = v.get<double>();
            direction = d == 1 ? 1 : (d == -1 ? -1 : 0);
        } else if (v.is_string()) {
            const std::string& s = v.get_ref<const std::string&>();
            if (s == "asc" || s == "ascending" || s == "1")
                direction = 1;
            else if (s == "desc" || s == "descending" || s == "-1")
                direction = -1;
        }
        if (direction == 0)
            throwValidation("Invalid Sort");
        add(it.key(), direction);
    }
    return keys;
}

} // namespace

std::vector<SortKey> parseSort(Model model, const Json* useSort)
{
    return withoutAbsentKeys(schemaOf(model), keysAsSent(model, useSort));
}

namespace {

std::int64_t wholeNumber(const Json* value, std::int64_t fallback, const char* what)
{
    if (!value || value->is_null())
        return fallback;
    double number = 0;
    if (value->is_number())
        number = value->get<double>();
    else if (!(value->is_string() && isNumericText(value->get<std::string>(), number)))
        throwValidation(std::string("Invalid ") + what);
    if (!std::isfinite(number) || std::floor(number) != number)
        throwValidation(std::string("Invalid ") + what);
    // Clamped before the cast, since converting a double outside the int64 range is undefined;
    // 1e300 becomes 1000000000.
    if (number > 1.0e9)
        number = 1.0e9;
    if (number < -1.0e9)
        number = -1.0e9;
    return static_cast<std::int64_t>(number);
}

} // namespace

std::size_t Paging::rowsThrough() const
{
    constexpr auto kAll = std::numeric_limits<std::size_t>::max();
    if (limit <= 0 || page < 1)
        return kAll;
    const auto pages = static_cast<std::uint64_t>(page), rows = static_cast<std::uint64_t>(limit);
    // Limit 20 and page 3 give 60. The division finds a product that would wrap around without
    // computing it.
    return pages > kAll / rows ? kAll : static_cast<std::size_t>(pages * rows);
}

Paging parsePaging(const Json& body)
{
    Paging paging;
    // A missing limit becomes 0, which rowsThrough takes as no limit. A negative limit is refused,
    // while a page below 1 is raised to 1.
    paging.limit = wholeNumber(memberOf(body, "useLimit"), 0, "Limit");
    if (paging.limit < 0)
        throwValidation("Invalid Limit");
    paging.page = std::max<std::int64_t>(1, wholeNumber(memberOf(body, "usePage"), 1, "Page"));
    return paging;
}

} // namespace mivora::server
