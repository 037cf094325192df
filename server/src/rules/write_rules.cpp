/*
 * Decides what a write may keep of a visit, a patient, or a record that belongs to a patient. The
 * checks throw on a refused value, while other functions erase keys from `values` so that the
 * stored or default value stands. File numbers are compared through fileNumberKey on both sides:
 * the store counts live holders with the same function that reads the number being written, so two
 * spellings of one number collide.
 */
#include "rules/write_rules.h"

#include "base/api_error.h"
#include "store/clinic_store.h"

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

bool flagSet(const Json* value)
{
    return value && value->is_boolean() && value->get<bool>();
}

} // namespace

void checkVisitStateWrite(const Json* stored, const Json& values)
{
    // Sending the flag back unchanged passes. A missing flag counts as false, so an insert may
    // carry false but not true.
    if (const Json* paid = memberOf(values, "isPaymentDone")) {
        const bool before = stored && flagSet(memberOf(*stored, "isPaymentDone"));
        if (flagSet(paid) != before)
            throwValidation("isPaymentDone Is Set By Payments Only");
    }
    if (!stored && flagSet(memberOf(values, "isPharmacyDone")))
        throwValidation("isPharmacyDone Is Set By The Pharmacy Only");
    const Json* state = memberOf(values, "appStatus");
    if (!state)
        return;
    // A state that is not text becomes "", which is not in the list and so is refused.
    const std::string next = state->is_string() ? state->get<std::string>() : std::string();
    if (!oneOf(next, {"PENDING", "CHECKIN", "CABIN", "CHECKOUT"}))
        throwValidation("Invalid appStatus");
    // A visit reaches the cabin and the desk's bill only through the cabin and prescription operations.
    if (!stored) {
        if (next != "PENDING" && next != "CHECKIN")
            throwValidation("A New Visit Starts As PENDING Or CHECKIN");
        return;
    }
    // Repeating the stored state is accepted: a visit in CABIN may be sent as CABIN again, but not
    // as CHECKOUT or CHECKIN.
    const std::string current = textMember(*stored, "appStatus");
    const bool queueToggle = (current == "PENDING" && next == "CHECKIN") || (current == "CHECKIN" && next == "PENDING");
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
    // The "?" makes a value that is not text fail as invalid instead of being dropped as empty.
    const std::string text = type->is_string() ? type->get<std::string>() : std::string("?");
    if (text.empty()) {
        values.erase("patientType");
        return;
    }
    if (!oneOf(text, {"ACUTE", "BASIC CHRONIC", "ADVANCE CHRONIC", "NRI"}))
        throwValidation("Invalid patientType");
}

// Works in three steps: trim, drop a leading "+" before pure digits, then copy with capitals and
// shortened digit runs. " +007 " becomes "+007", then "007", then "7"; "c-2026/05" becomes
// "C-2026/5". A text of blanks gives "", which callers read as no number.
std::string fileNumberKey(std::string_view regNo)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!regNo.empty() && blank(static_cast<unsigned char>(regNo.front())))
        regNo.remove_prefix(1);
    while (!regNo.empty() && blank(static_cast<unsigned char>(regNo.back())))
        regNo.remove_suffix(1);
    if (regNo.size() > 1 && regNo.front() == '+' && isDigits(std::string(regNo.substr(1))))
        regNo.remove_prefix(1);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string key;
    key.reserve(regNo.size());
    for (std::size_t i = 0; i < regNo.size();) {
        if (!digit(regNo[i])) {
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(regNo[i])));
            ++i;
            continue;
        }
        // A run of digits is its number: the zeros that lead it are dropped, its last digit stays.
        std::size_t end = i;
        while (end < regNo.size() && digit(regNo[end]))
            ++end;
        // Stopping one short of the run's end keeps "000" as "0"; an empty key would mean no
        // number.
        while (i + 1 < end && regNo[i] == '0')
            ++i;
        key.append(regNo.substr(i, end - i));
        i = end;
    }
    return key;
}

bool fileNumberTaken(const ClinicStore& store, const std::string& regNo, const std::string& selfId)
{
    const std::string key = fileNumberKey(regNo);
    const std::size_t holders = store.liveHolders(Model::MemberInfo, "regNo", key, fileNumberKey);
    if (holders == 0 || selfId.empty())
        return holders > 0;
    const Json* self = store.get(Model::MemberInfo, selfId);
    // The patient is among the holders only if its stored status is 1 and it already has this key.
    // Saving an unchanged number gives one holder against one allowed, so it is free; moving to
    // another patient's number gives one against none, so it is taken.
    const bool selfHolds = self && (*self)["status"] == Json(1) && fileNumberKey(textMember(*self, "regNo")) == key;
    return holders > (selfHolds ? 1u : 0u);
}

void prepareFileNumbers(const ClinicStore& store)
{
    // The results are dropped, as the calls matter for what the store keeps of them. Field and key
    // function must stay the same as in fileNumberTaken, whose lookups this prepares.
    store.highestNumber(Model::MemberInfo, "regNo");
    store.liveHolders(Model::MemberInfo, "regNo", std::string(), fileNumberKey);
}

void keepGivenFileNumber(const Json& stored, Json& values)
{
    // Blank is judged by the key, so spaces count too. If the stored number is blank as well, the
    // sent value is left in place.
    const Json* value = memberOf(values, "regNo");
    if (value && value->is_string() && fileNumberKey(value->get_ref<const std::string&>()).empty()
        && !fileNumberKey(textMember(stored, "regNo")).empty())
        values.erase("regNo");
}

void checkFileNumber(const ClinicStore& store, const Json& values, const std::string& selfId)
{
    const Json* value = memberOf(values, "regNo");
    if (!value || !value->is_string())
        return;
    const std::string& regNo = value->get_ref<const std::string&>();
    // The length is taken from the raw text, with its blanks and leading zeros.
    if (regNo.size() > kMaxFileNumberLength)
        throwValidation("Invalid regNo");
    const std::string key = fileNumberKey(regNo);
    if (key.empty())
        return; // no number
    // A number alone ("01388", "+1388") is in range as its key, the digits without leading zeros.
    if (isDigits(key) && (key.size() > 9 || std::stoll(key) > kMaxFileNumber))
        throwValidation("Invalid regNo");
    if (fileNumberTaken(store, regNo, selfId))
        throwValidation("File Number Already Exists");
}

void checkRecordOwner(const ClinicStore& store, Model model, const Json* stored, const Json& values)
{
    if (model != Model::MemberTransaction && model != Model::MemberMedia)
        return;
    // An update that leaves the owner alone needs no lookup; an insert goes on and must name one.
    if (stored && !memberOf(values, "memberId"))
        return;
    const std::string id = textMember(values, "memberId");
    if (id.empty() || !store.get(Model::MemberInfo, id))
        throwValidation("Invalid memberId");
}

} // namespace mivora::server
