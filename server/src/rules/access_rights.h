#pragma once

#include "base/json_util.h"
#include "rules/models.h"

#include <optional>
#include <string>
#include <string_view>

namespace mivora::server {

class ClinicStore;
struct Session;

// What the signed-in member's access level allows: the server's side of the checks the screens make, so a
// token is never more than its member's rights. Refusals are 403 "ForbiddenError: <text>".
class MemberRights {
public:
    static MemberRights of(const ClinicStore& store, const Session& session);

    const std::string& staffId() const { return staffId_; }
    int levelStatus() const { return levelStatus_; }
    bool administrator() const { return levelStatus_ == 2; }

    // A screen is allowed when its level's page controls lack it or hold true; a screen under "master" also
    // needs "master".
    bool page(std::string_view screenId) const;
    // "add_data", "edit_data", "delete_data": allowed unless false; "edit_file_number": only when true.
    bool activity(std::string_view key) const;

    // The ledger (and what is drawn from it: balances, receipts) is read on the screens that show it: the
    // register with the patient's profile, payments, the OPD register, print, and the cabin, whose queue opens
    // the profile too.
    bool readsLedger() const;

    void requirePage(std::string_view screenId) const;
    void requireActivity(std::string_view key) const;
    void requireAdministrator() const;
    void requireLedger() const;
    // A prescription is written in a cabin: a member of the cabin level (status 3).
    void requireCabin() const;

private:
    std::string staffId_;
    int levelStatus_ = 0;
    Json pageControls_ = Json::object();
    Json activityControls_ = Json::object();
};

// The screen whose records the model's writes belong to, when one screen owns them.
std::optional<std::string_view> owningScreen(Model model);

// What common/getAll, getOne, getMultipleAll and typeData may read of the model.
void checkGenericRead(const MemberRights& rights, Model model);

// The checks of common/insertOne and common/updateOne. `stored` is the record being changed (null for an
// insert) and `values` the coerced values of the request.
void checkGenericWrite(const ClinicStore& store, const MemberRights& rights, Model model, const Json* stored,
    const Json& values, bool deleting);

} // namespace mivora::server
