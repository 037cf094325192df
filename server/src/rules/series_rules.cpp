/*
 * Guards the generic writes of chronic series and clinic notes: each check either returns or
 * throws, and changes nothing. The request as it came (`sent`) tells which keys the client meant
 * to write, while the stored form (`values`) tells what would be kept of them. Both are needed
 * because a key sent empty can be missing from `values`.
 */
#include "rules/series_rules.h"

#include "base/api_error.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace mivora::server {

namespace {

bool blankText(const Json* value)
{
    // A missing value counts as blank, so a dropped key fails like an empty one.
    if (!value || !value->is_string())
        return true;
    const std::string& text = value->get_ref<const std::string&>();
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// The whole number of a range key: the written value, else the stored one; nothing when neither holds one.
std::optional<std::int64_t> rangeValue(const Json* current, const Json& values, const char* key)
{
    const Json* value = memberOf(values, key);
    if (!value && current)
        value = memberOf(*current, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<std::int64_t>();
}

} // namespace

void checkChronicSeriesWrite(const Json* current, const Json& sent, const Json& values, bool deleting)
{
    if (deleting)
        throwValidation("Chronic Series Cannot Be Deleted");
    if (memberOf(sent, "seriesStatus") || memberOf(sent, "currentlyAt"))
        throwValidation("The Series State Is Kept By The Server");
    if (current && textMember(*current, "seriesStatus") != "NEXT")
        throwValidation("Only A Waiting Series Can Be Changed");

    // A key sent empty would otherwise be dropped and leave the stored value in place.
    if (memberOf(sent, "useSeries") || !current) {
        if (blankText(memberOf(values, "useSeries")))
            throwValidation("Chronic Series Required");
    }
    for (const char* key : {"limitFrom", "limitTill"}) {
        // An update checks just the limits it sends; an insert needs both.
        if (!memberOf(sent, key) && current)
            continue;
        // Passing null keeps the stored number out, so a limit sent empty is refused instead of
        // passing as the old one.
        const auto number = rangeValue(nullptr, values, key);
        if (!number)
            throwValidation(std::string("Invalid ") + key);
        if (*number < 0)
            throwValidation(std::string("Invalid ") + key);
    }
    // Here the stored limits do count: sending limitTill 5 over a stored limitFrom 8 compares 8
    // with 5 and is refused.
    const auto from = rangeValue(current, values, "limitFrom");
    const auto till = rangeValue(current, values, "limitTill");
    if (from && till && *from > *till)
        throwValidation("Series Start Lies Above Its End");
}

void checkGeneralNoteWrite(const Json* current, const Json& sent, const Json& values, bool deleting)
{
    if (deleting || (current && !memberOf(sent, "noteTitle")))
        return;
    if (blankText(memberOf(values, "noteTitle")))
        throwValidation("Note Title Required");
}

} // namespace mivora::server
