/*
 * Checks values that are about to be written to visits and patients, and throws a validation error
 * at the first broken rule. Some functions also edit the values they are given: dropVisitState()
 * removes keys and checkPatientType() removes an empty type. checkFileNumber() tests the form of a
 * number first and asks fileNumberTaken() to search the store last.
 */
#include "write_rules.h"

#include "api_error.h"
#include "clinic_store.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace mivora::server {

namespace {

bool oneOf(const std::string& value, std::initializer_list<std::string_view> allowed)
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

bool isDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A missing value or one that is not a boolean counts as false.
bool flagSet(const Json* value)
{
    return value && value->is_boolean() && value->get<bool>();
}

} // namespace

// A null stored means the visit is being created, so its flags are compared with false and any of
// the four states may be its first.
void checkVisitStateWrite(const Json* stored, const Json& values)
{
    if (const Json* paid = memberOf(values, "isPaymentDone")) {
        const bool before = stored && flagSet(memberOf(*stored, "isPaymentDone"));
        // Repeating the stored flag passes, so a client can send back a whole visit it has read.
        if (flagSet(paid) != before)
            throwValidation("isPaymentDone Is Set By Payments Only");
    }
    if (!stored && flagSet(memberOf(values, "isPharmacyDone")))
        throwValidation("isPharmacyDone Is Set By The Pharmacy Only");
    const Json* state = memberOf(values, "appStatus");
    if (!state)
        return;
    const std::string next = state->is_string() ? state->get<std::string>() : std::string();
    if (!oneOf(next, {"PENDING", "CHECKIN", "CABIN", "CHECKOUT"}))
        throwValidation("Invalid appStatus");
    if (!stored)
        return;
    const std::string current = textMember(*stored, "appStatus");
    const bool queueToggle = (current == "PENDING" && next == "CHECKIN") || (current == "CHECKIN" && next == "PENDING");
    // CABIN to CABIN passes as no change, while CABIN to CHECKOUT throws.
    if (next != current && !queueToggle)
        throwValidation("appStatus Changes Only Between PENDING And CHECKIN");
}

void dropVisitState(Json& values)
{
    for (const char* key : {"isPaymentDone", "isPharmacyDone", "appStatus", "checkInNumber", "status"})
        values.erase(key);
}

void checkPatientType(Json& values)
{
    const Json* type = memberOf(values, "patientType");
    if (!type)
        return;
    // "?" is not in the list below, so a type that is not a string is refused, whereas an empty
    // one counts as not given.
    const std::string text = type->is_string() ? type->get<std::string>() : std::string("?");
    if (text.empty()) {
        values.erase("patientType");
        return;
    }
    if (!oneOf(text, {"ACUTE", "BASIC CHRONIC", "ADVANCE CHRONIC", "NRI"}))
        throwValidation("Invalid patientType");
}

bool fileNumberTaken(const ClinicStore& store, const std::string& regNo, const std::string& selfId)
{
    const std::size_t holders = store.liveHolders(Model::MemberInfo, "regNo", regNo);
    if (holders == 0 || selfId.empty())
        return holders > 0;
    const Json* self = store.get(Model::MemberInfo, selfId);
    const bool selfHolds = self && (*self)["status"] == Json(1) && textMember(*self, "regNo") == regNo;
    // The record's own hold is discounted: one holder that is the record itself leaves the number
    // free, two holders mean it is taken.
    return holders > (selfHolds ? 1u : 0u);
}

void checkFileNumber(const ClinicStore& store, const Json& values, const std::string& selfId)
{
    const Json* value = memberOf(values, "regNo");
    if (!value || !value->is_string())
        return;
    const std::string& regNo = value->get_ref<const std::string&>();
    if (regNo.empty())
        return;
    if (regNo.size() > kMaxFileNumberLength)
        throwValidation("Invalid regNo");
    if (isDigits(regNo)) {
        // Leading zeros don't count towards the limit: "000123" is measured as 123, and all zeros
        // leave nothing to measure.
        const std::size_t first = regNo.find_first_not_of('0');
        const std::string significant = first == std::string::npos ? std::string() : regNo.substr(first);
        // The length test comes first so that std::stoll sees at most nine digits and cannot
        // overflow.
        if (significant.size() > 9 || (!significant.empty() && std::stoll(significant) > kMaxFileNumber))
            throwValidation("Invalid regNo");
    }
    if (fileNumberTaken(store, regNo, selfId))
        throwValidation("File Number Already Exists");
}

} // namespace mivora::server
