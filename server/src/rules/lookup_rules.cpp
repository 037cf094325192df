/*
 * Checks a write to a medicine value or a patient category and throws a validation error at the
 * first rule it breaks; nothing is changed or returned. checkLookupValues picks the check by
 * model, and both checks start with the required names through requireName. An insert must send
 * those names, while an update may leave them out and so keep the stored ones. Limits and clock
 * times are checked just when they are sent.
 */
#include "rules/lookup_rules.h"

#include "base/api_error.h"

#include <cctype>
#include <string>

namespace mivora::server {

namespace {

// The ranges of fullDayLimit and halfDayLimit in models.cpp end at the same number, so raising one
// bound alone leaves the lower one in force for requests.
constexpr std::int64_t kMaxDayLimit = 100000;

bool blank(const std::string& text)
{
    for (const char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// "HH:mm" on a 24-hour clock.
bool isClockTime(const std::string& text)
{
    // The length test comes first, so the fixed positions read below exist. "9:30" fails here for
    // want of a leading zero.
    if (text.size() != 5 || text[2] != ':')
        return false;
    for (const std::size_t i : {0u, 1u, 3u, 4u}) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    // "09:30" gives 9 and 30 and passes; "24:00" gives hour 24 and is refused.
    const int hour = (text[0] - '0') * 10 + (text[1] - '0');
    const int minute = (text[3] - '0') * 10 + (text[4] - '0');
    return hour < 24 && minute < 60;
}

// A text the write names: present (when `required`, or when sent) and not blank.
void requireName(const Json* stored, const Json& values, const char* key)
{
    const Json* value = memberOf(values, key);
    if (!value) {
        if (!stored)
            throwValidation(std::string(key) + " Required");
        return;
    }
    if (!value->is_string() || blank(value->get_ref<const std::string&>()))
        throwValidation(std::string(key) + " Required");
}

void checkMedicineValue(const Json* stored, const Json& values)
{
    requireName(stored, values, "valueName");
    // Kinds the screens do not know are kept (the lookups skip them); a value has some kind.
    requireName(stored, values, "valueType");
    // The sent kind wins over the stored one. Reading *stored needs no null test, because an
    // insert without valueType has already thrown in requireName.
    const std::string type
        = memberOf(values, "valueType") ? textMember(values, "valueType") : textMember(*stored, "valueType");
    // Only cabin medicines have a materia medica description.
    const std::string remarks
        = memberOf(values, "materiaRemarks") ? textMember(values, "materiaRemarks") : std::string();
    if (!remarks.empty() && type != "CABIN MEDICINE")
        throwValidation("Only A Cabin Medicine Has A Description");
}

void checkPatientCategory(const Json* stored, const Json& values)
{
    requireName(stored, values, "categoryName");
    for (const char* key : {"fullDayLimit", "halfDayLimit"}) {
        const Json* limit = memberOf(values, key);
        if (limit
            && (!limit->is_number_integer() || limit->get<std::int64_t>() < 0
                || limit->get<std::int64_t>() > kMaxDayLimit))
            throwValidation(std::string("Invalid ") + key);
    }
    for (const char* key : {"fullDayStart", "fullDayEnd", "halfDayStart", "halfDayEnd"}) {
        // A sent empty string is refused too, as it has no five characters; a time is left alone
        // by not sending its key.
        const Json* time = memberOf(values, key);
        if (time && !(time->is_string() && isClockTime(time->get_ref<const std::string&>())))
            throwValidation(std::string("Invalid ") + key);
    }
}

} // namespace

void checkLookupValues(Model model, const Json* stored, const Json& values)
{
    if (model == Model::MedicineInfo)
        checkMedicineValue(stored, values);
    else if (model == Model::PatientCategory)
        checkPatientCategory(stored, values);
}

} // namespace mivora::server
