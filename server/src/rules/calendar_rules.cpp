/*
 * Checks writes to the clinic calendar and to payment methods, throwing a validation error on the
 * first rule broken. A null `current` marks an insert, which must bring the date or name itself;
 * an update is only held to the keys it sends. checkCalendarWrite may also change its `values`, so
 * the caller must use them as they stand after the call.
 */
#include "rules/calendar_rules.h"

#include "base/api_error.h"
#include "rules/models.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <cctype>

namespace mivora::server {

namespace {

// A whole "yyyy-MM-dd" date that exists.
std::optional<QDate> dateOf(const Json* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const std::string& text = value->get_ref<const std::string&>();
    // Exactly ten characters, so a date with a time behind it is refused. "2023-02-29" has the
    // length but fails isValid.
    if (text.size() != 10)
        return std::nullopt;
    const QDate date = QDate::fromString(QString::fromStdString(text), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool blank(const std::string& text)
{
    // Empty text counts as blank too, since all_of over nothing is true.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

} // namespace

bool isDayType(const Json& value)
{
    return value == Json("FULL") || value == Json("HALF") || value == Json("OFF");
}

void checkCalendarWrite(const Json* current, Json& values, bool deleting)
{
    if (deleting)
        throwValidation("Calendar Days Cannot Be Deleted");
    if (const Json* status = memberOf(values, "entryStatus"); status && !isDayType(*status))
        throwValidation("Invalid entryStatus");
    if (current) {
        // Sending the stored date or year back unchanged passes.
        for (const char* key : {"entryDate", "entryYear"}) {
            const Json* value = memberOf(values, key);
            const Json* stored = memberOf(*current, key);
            if (value && (!stored || *value != *stored))
                throwValidation("A Calendar Day Keeps Its Date");
        }
        return;
    }
    const auto date = dateOf(memberOf(values, "entryDate"));
    const WholeRange& years = wholeRangeOf("entryYear");
    if (!date || date->year() < years.lowest || date->year() > years.highest)
        throwValidation("Invalid entryDate");
    const Json* year = memberOf(values, "entryYear");
    // A new day dated "2024-03-01" without a year gets 2024; a given year must equal it.
    if (!year || year->is_null())
        values["entryYear"] = date->year();
    else if (!year->is_number_integer() || year->get<std::int64_t>() != date->year())
        throwValidation("Invalid entryYear");
}

void checkPaymentMethodWrite(const Json* current, const Json& values, bool deleting)
{
    if (deleting)
        return;
    const Json* name = memberOf(values, "methodName");
    if (!name && current)
        return;
    if (!name || !name->is_string() || blank(name->get_ref<const std::string&>()))
        throwValidation("Payment Method Required");
}

} // namespace mivora::server
