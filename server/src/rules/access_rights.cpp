/*
 * Decides what a signed-in member may read and write through the generic operations, from the
 * access level stored for them. MemberRights::of copies the level once; page and activity answer
 * from that copy, and the require methods turn a refusal into a throw. checkGenericWrite combines
 * these with rules on particular records: who may touch the model, which screen owns it, which
 * activity the write counts as, then what must stay fixed in the stored record. Returning without
 * a throw means allowed, and nothing here changes the store.
 */
#include "rules/access_rights.h"

#include "base/api_error.h"
#include "operations/operation.h"
#include "store/clinic_store.h"

#include <algorithm>
#include <array>

namespace mivora::server {

namespace {

// These screens also need "master": with "master" false, "chronicSeries" stays closed even when
// its own key is true.
bool isSubScreen(std::string_view id)
{
    return id == "chronicSeries" || id == "medicinePatient" || id == "packPayments" || id == "loginControls";
}

// A key the level does not name takes the fallback; a named one allows only when it is true ("false", null
// and the like do not).
bool allowedIn(const Json& controls, std::string_view key, bool fallback)
{
    const Json* value = memberOf(controls, key);
    if (!value)
        return fallback;
    return *value == Json(true);
}

// State changes the screens make without asking the edit right: the check-in toggle and pharmacy clearing of
// a visit, a patient's profile link and chronic level.
bool isUncheckedStateChange(Model model, const Json& values)
{
    static const std::array<std::string_view, 3> visitKeys{"appStatus", "checkInNumber", "isPharmacyDone"};
    static const std::array<std::string_view, 2> patientKeys{"profileLink", "patientType"};
    auto within = [&values](const auto& keys) {
        if (!values.is_object() || values.empty())
            return false;
        // One key outside the list is enough to need the edit right: "appStatus" alone goes
        // without it, "appStatus" with "entryType" does not.
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
                return false;
        }
        return true;
    };
    if (model == Model::Appointment)
        return within(visitKeys);
    if (model == Model::MemberInfo)
        return within(patientKeys);
    return false;
}

// A materia medica description: "materiaRemarks" alone written to a stored medicine value.
bool isDescriptionWrite(Model model, const Json* stored, const Json& values, bool deleting)
{
    return model == Model::MedicineInfo && stored && !deleting && values.is_object() && values.size() == 1
        && values.contains("materiaRemarks");
}

} // namespace

MemberRights MemberRights::of(const ClinicStore& store, const Session& session)
{
    // Starts with status 0 and empty controls, so the early return leaves a member whose page and
    // activity calls are all refused.
    MemberRights rights;
    rights.staffId_ = session.staffId;
    const Json* member = store.get(Model::AdminStaff, session.staffId);
    const Json* level = member ? store.get(Model::AccessLevel, textMember(*member, "accessLevel")) : nullptr;
    if (!level)
        return rights; // no level: nothing beyond reading
    const Json* status = memberOf(*level, "status");
    // A status that is missing or no integer becomes 0, which closes every screen and activity
    // whatever the controls say.
    rights.levelStatus_ = status && status->is_number_integer() ? status->get<int>() : 0;
    // Controls that are not an object stay empty, so every key takes its fallback: screens open,
    // "edit_file_number" closed.
    if (const Json* pages = memberOf(*level, "pageControls"); pages && pages->is_object())
        rights.pageControls_ = *pages;
    if (const Json* activities = memberOf(*level, "activityControls"); activities && activities->is_object())
        rights.activityControls_ = *activities;
    return rights;
}

bool MemberRights::page(std::string_view screenId) const
{
    if (levelStatus_ == 0)
        return false;
    if (isSubScreen(screenId) && !allowedIn(pageControls_, "master", true))
        return false;
    return allowedIn(pageControls_, screenId, true);
}

bool MemberRights::activity(std::string_view key) const
{
    if (levelStatus_ == 0)
        return false;
    return allowedIn(activityControls_, key, key != "edit_file_number");
}

bool MemberRights::readsLedger() const
{
    // One open screen is enough. As a key the level does not name counts as open, the ledger
    // closes only when all five are named with something other than true, or the status is 0.
    static const std::array<std::string_view, 5> screens{
        "registerEnquiry", "clinicPayment", "opdRegister", "clinicPrint", "cabin"};
    return std::any_of(screens.begin(), screens.end(), [this](std::string_view id) { return page(id); });
}

void MemberRights::requirePage(std::string_view screenId) const
{
    if (!page(screenId))
        throwForbidden("This Screen Is Not Allowed For Your Access Level");
}

void MemberRights::requireActivity(std::string_view key) const
{
    if (activity(key))
        return;
    if (key == "add_data")
        throwForbidden("Adding Records Is Not Allowed For Your Access Level");
    if (key == "edit_data")
        throwForbidden("Editing Records Is Not Allowed For Your Access Level");
    if (key == "delete_data")
        throwForbidden("Deleting Records Is Not Allowed For Your Access Level");
    throwForbidden("Changing File Numbers Is Not Allowed For Your Access Level");
}

void MemberRights::requireAdministrator() const
{
    if (!administrator())
        throwForbidden("Only An Administrator Can Change This");
}

void MemberRights::requireLedger() const
{
    if (!readsLedger())
        throwForbidden("Payment Records Are Not Allowed For Your Access Level");
}

void MemberRights::requireCabin() const
{
    // An exact match, so an administrator (status 2) is refused as well.
    if (levelStatus_ != 3)
        throwForbidden("Only A Cabin Member Can Write A Prescription");
}

void checkGenericRead(const MemberRights& rights, Model model)
{
    if (model == Model::MemberTransaction)
        rights.requireLedger();
}

std::optional<std::string_view> owningScreen(Model model)
{
    switch (model) {
    case Model::AccessLevel:
    case Model::AdminStaff:
        return "loginControls";
    case Model::ChronicSeries:
        return "chronicSeries";
    case Model::ClinicCalendar:
    case Model::PaymentMethod:
        return "packPayments";
    case Model::GeneralNote:
        return "generalNotes";
    case Model::MedicineInfo:
    case Model::PatientCategory:
        return "medicinePatient";
    case Model::MemberEnquiry:
        return "patientEnquiry";
    default:
        // No single owner: checkGenericWrite then asks for no owning screen, and the activity
        // checks still apply.
        return std::nullopt;
    }
}

// `stored` must be the record as it was before the change, since the file number and access level
// are compared with it.
void checkGenericWrite(const ClinicStore& store, const MemberRights& rights, Model model, const Json* stored,
    const Json& values, bool deleting)
{
    // Staff accounts and access levels: an administrator's; the clinic record: the administrator and cabin
    // levels', to whom the screens offer its forms.
    if (model == Model::AdminStaff || model == Model::AccessLevel)
        rights.requireAdministrator();
    if (model == Model::BusinessInfo && rights.levelStatus() != 2 && rights.levelStatus() != 3)
        throwForbidden("Only An Administrator Can Change This");
    if (isDescriptionWrite(model, stored, values, deleting)) {
        // The materia medica's own write: a first description is added, one over a stored description edits it.
        rights.requirePage("materiaMedicaView");
        rights.requireActivity(textMember(*stored, "materiaRemarks").empty() ? "add_data" : "edit_data");
        // Returns before the owning screen is asked for, so a description can be written without
        // "medicinePatient".
        return;
    }
    // Both staff models were settled by requireAdministrator, so an administrator whose
    // "loginControls" is false can still change accounts and levels.
    if (const auto screen = owningScreen(model); screen && model != Model::AdminStaff && model != Model::AccessLevel)
        rights.requirePage(*screen);
    // Handing out a visit's medicine is the pharmacy's, as its "Clear All" is.
    if (model == Model::Appointment && values.is_object() && values.contains("isPharmacyDone"))
        rights.requirePage("clinicPharmacy");

    // An insert ends here; the checks below read `stored`.
    if (!stored) {
        rights.requireActivity("add_data");
        return;
    }
    // Deleting is tested first, so a delete whose values hold only state-change keys still needs
    // the delete right.
    if (deleting)
        rights.requireActivity("delete_data");
    else if (!isUncheckedStateChange(model, values))
        rights.requireActivity("edit_data");

    // An update with "regNo" has already needed "edit_data"; a number that really changes needs
    // this right on top. Sending the same number back does not.
    if (model == Model::MemberInfo && values.contains("regNo") && values["regNo"] != (*stored)["regNo"])
        rights.requireActivity("edit_file_number");
    if (model == Model::AdminStaff) {
        const Json* level = store.get(Model::AccessLevel, textMember(*stored, "accessLevel"));
        if (deleting && level && memberOf(*level, "status") && (*level)["status"] == Json(2))
            throwForbidden("Administrator Accounts Cannot Be Deleted");
        if (textMember(*stored, "_id") == rights.staffId()) {
            if (values.contains("accessLevel") && values["accessLevel"] != (*stored)["accessLevel"])
                throwForbidden("Your Own Access Level Cannot Be Changed");
            if (deleting)
                throwForbidden("Your Own Account Cannot Be Deleted");
        }
    }
    if (model == Model::AccessLevel) {
        const Json* status = memberOf(*stored, "status");
        // Without an integer status the level counts as 1, which is neither of the two kept below.
        const int level = status && status->is_number_integer() ? status->get<int>() : 1;
        if (level == 2)
            throwForbidden("The Administrator Level Cannot Be Changed");
        // The cabin level's other fields, such as "pageControls", stay open to change; sending
        // "accessName" at all is refused, even with the same text.
        if (level == 3 && (deleting || values.contains("accessName")))
            throwForbidden("The Cabin Level Cannot Be Renamed Or Deleted");
    }
}

} // namespace mivora::server
