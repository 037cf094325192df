// The staff and access-level lists of "Login Controls": the page requests they send and the bodies their forms
// save.

#include "login_controls_controller.h"

#include <gtest/gtest.h>

using mivora::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Builds the condition a text search is expected to send: a `$regex` with the option "i", so upper
// and lower case match alike. The pattern goes in as given, so a case that expects metacharacters
// to be literal has to pass it already escaped.
Json regex(const std::string& pattern)
{
    return {{"$regex", pattern}, {"$options", "i"}};
}

// A controller with its query templates, closed at once so that its ready hook (the first fetches) never runs.
struct ClosedController {
    LoginControlsController controller;
    ClosedController()
    {
        controller.onInit();
        controller.onClose();
    }
};

// One row of the table below. Tab 0 is the staff list and tab 1 the access levels; `where` is the
// complete expected `useWhere`, so an extra condition fails as surely as a lost one.
struct WhereCase {
    const char* name;
    int tab;
    QString level;
    QString search;
    Json where;
};

// {"$and": conditions}
Json all(std::initializer_list<Json> conditions)
{
    // Starting from an explicit array keeps a lone condition inside a list: `all({active})` gives
    // {"$and": [{"status": 1}]}, the shape an unfiltered list still sends.
    Json list = Json::array();
    for (const Json& condition : conditions)
        list.push_back(condition);
    return {{"$and", list}};
}

// A staff search looks for the same pattern in the name or the contact number, so "98" can match
// either field.
Json staffSearch(const std::string& pattern)
{
    return {{"$or", Json::array({Json{{"staffName", regex(pattern)}}, Json{{"staffContact", regex(pattern)}}})}};
}

// JSON arrays compare by position, so these cases also fix the order inside `$and`: the level
// filter, then the search, then the status condition. Staff must have status 1, while access
// levels may have any status but 0.
TEST(LoginControlsRequests, WhereClausesOfBothTabs)
{
    const Json level = {{"accessLevel", "65f0a1b2c3d4e5f601234567"}};
    const Json active = {{"status", 1}};
    const Json notDeleted = {{"status", {{"$ne", 0}}}};
    // The search text is escaped before it becomes a pattern: "a.b(c)*+?" has to arrive as
    // a\.b\(c\)\*\+\? and so match just those characters. A level holding the word "null" counts
    // as no choice and leaves the status condition alone.
    const std::vector<WhereCase> cases{
        {"staff: filter and search", 0, u"65f0a1b2c3d4e5f601234567"_s, u"98"_s, all({level, staffSearch("98"), active})},
        {"staff: search only", 0, {}, u"98"_s, all({staffSearch("98"), active})},
        {"staff: filter only", 0, u"65f0a1b2c3d4e5f601234567"_s, {}, all({level, active})},
        {"staff: none", 0, {}, {}, all({active})},
        {"staff: the text null is no filter", 0, u"null"_s, {}, all({active})},
        {"staff: metacharacters are literal", 0, {}, u"a.b(c)*+?"_s,
            all({staffSearch(R"(a\.b\(c\)\*\+\?)"), active})},
        {"levels: search", 1, {}, u"Rec"_s, all({Json{{"accessName", regex("Rec")}}, notDeleted})},
        {"levels: none", 1, {}, {}, all({notDeleted})},
        {"levels: metacharacters are literal", 1, {}, u"[x]|y$^\\"_s,
            all({Json{{"accessName", regex(R"(\[x\]\|y\$\^\\)")}}, notDeleted})},
    };
    for (const WhereCase& c : cases) {
        // A new controller for every row, so that no level or search text set by an earlier row
        // can leak into this one.
        ClosedController fixture;
        LoginControlsController& controller = fixture.controller;
        controller.setSelectedAccessLevel(c.level);
        // The tabs keep separate search texts, so the text has to go to the setter of the tab
        // whose request is built next.
        if (c.tab == 0)
            controller.setTab1SearchText(c.search);
        else
            controller.setTab2SearchText(c.search);
        const Json body = controller.pageRequest(c.tab);
        EXPECT_EQ(body["useWhere"], c.where) << c.name << "\n" << body.dump();
    }
}

TEST(LoginControlsRequests, PageBodiesCarryTheTemplatesKeysInOrder)
{
    ClosedController fixture;
    const Json staff = fixture.controller.pageRequest(0);
    // The dumped texts are compared instead of the values, so the order of the keys counts too:
    // `useWhere` comes after `useMessage`, followed by the limit and the page.
    EXPECT_EQ(staff.dump(), Json({{"useModel", "AdminStaff"}, {"useSort", "staffName"}, {"useMessage", "Staff Info"},
                                     {"useWhere", all({Json{{"status", 1}}})}, {"useLimit", 1000}, {"usePage", 1}})
                                .dump());
    const Json levels = fixture.controller.pageRequest(1);
    EXPECT_EQ(levels["useModel"], "AccessLevel");
    EXPECT_EQ(levels["useSort"], "accessName");
    EXPECT_EQ(levels["useMessage"], "Access Level");
    EXPECT_EQ(levels["useLimit"], 1000);
    EXPECT_EQ(fixture.controller.tab1Title(), u"Staff Info"_s);
    EXPECT_EQ(fixture.controller.tab2Title(), u"Access Levels"_s);
}

// The list query that the staff form's save starts from. The save takes over its `useModel` and
// `useMessage`, which the insert test checks.
const Json staffQuery = {{"useModel", "AdminStaff"}, {"useWhere", all({Json{{"status", 1}}})},
    {"useSort", "staffName"}, {"useMessage", "Staff Info"}, {"useLimit", 1000}, {"usePage", 1}};

TEST(LoginControlsRequests, NewStaffIsInsertedWithThePhotoFirstAndThePasswordField)
{
    const Json values = {{"accessLevel", "lvl"}, {"staffName", "Asha"}, {"staffContact", "9000000077"},
        {"staffPassword", "secret77"}};
    // The reference "0" stands for a new entry and turns the save into an insert sent by POST;
    // with a member's id the same function builds an update.
    const FormRequest request = login_controls::staffSaveRequest(staffQuery, values, u"pic.webp"_s, u"0"_s, u"me"_s);
    EXPECT_EQ(request.operation, u"common/insertOne"_s);
    EXPECT_EQ(request.method, u"POST"_s);
    // The photo's name is passed apart from the form values, yet must come out as the first key of
    // `useData`.
    EXPECT_EQ(request.body["useData"].dump(),
        Json({{"profileImage", "pic.webp"}, {"accessLevel", "lvl"}, {"staffName", "Asha"},
                 {"staffContact", "9000000077"}, {"staffPassword", "secret77"}})
            .dump());
    // This carries the name of the field that holds the password, not the password itself.
    EXPECT_EQ(request.body["useForPassword"], "staffPassword");
    EXPECT_EQ(request.body["useModel"], "AdminStaff");
    EXPECT_EQ(request.body["useMessage"], "Staff Info");
    EXPECT_FALSE(request.body.contains("useUpdateWhere"));
}

// Ending a member's logins means sending an empty `loginToken` list. That takes both the tick and
// a reference that differs from the id of the signed-in member, here "me".
TEST(LoginControlsRequests, RemoveAllLoginsOnlyForAnotherMembersTickedAccount)
{
    struct Case {
        const char* name;
        QString reference;
        bool removeLogin;
        bool ends;
    };
    const std::vector<Case> cases{
        {"another member, ticked", u"other"_s, true, true},
        {"another member, unticked", u"other"_s, false, false},
        {"one's own account, ticked", u"me"_s, true, false},
    };
    for (const Case& c : cases) {
        const Json values = {{"accessLevel", "lvl"}, {"staffName", "Asha"}, {"staffContact", "9000000077"},
            {"enablePassword", false}, {"removeLogin", c.removeLogin}};
        const FormRequest request = login_controls::staffSaveRequest(staffQuery, values, {}, c.reference, u"me"_s);
        EXPECT_EQ(request.operation, u"common/updateOne"_s) << c.name;
        EXPECT_EQ(request.method, u"PUT"_s) << c.name;
        EXPECT_EQ(request.body["useUpdateWhere"], c.reference.toStdString()) << c.name;
        EXPECT_EQ(request.body["useData"]["profileImage"], "") << c.name;
        // In the other rows the key has to be absent altogether, since an empty list is exactly
        // what a removal sends.
        EXPECT_EQ(request.body["useData"].contains("loginToken"), c.ends) << c.name;
        if (c.ends) {
            EXPECT_EQ(request.body["useData"]["loginToken"], Json::array()) << c.name;
        }
        // With `enablePassword` false the form gives no password, and the update must not carry a
        // password field at all.
        EXPECT_FALSE(request.body["useData"].contains("staffPassword")) << c.name;
    }
}

const Json levelQuery = {{"useModel", "AccessLevel"}, {"useWhere", all({Json{{"status", Json{{"$ne", 0}}}}})},
    {"useSort", "accessName"}, {"useMessage", "Access Level"}, {"useLimit", 1000}, {"usePage", 1}};

TEST(LoginControlsRequests, LevelFormSaves)
{
    using login_controls::LevelForm;
    // `retiredScreen` is stored but not offered by the form below, which makes it the probe for
    // whether a save keeps keys it does not know.
    const Json storedPages = {{"home", false}, {"retiredScreen", true}, {"cabin", true}};
    const Json storedActivities = {{"add_data", false}, {"notify1", 1}};

    const FormRequest added = login_controls::levelSaveRequest(
        levelQuery, {{"accessName", "Reception"}}, LevelForm::Name, u"0"_s, Json::object());
    EXPECT_EQ(added.operation, u"common/insertOne"_s);
    // A new level starts with explicit rights: adding, editing and deleting are granted, changing
    // the file number is not.
    EXPECT_EQ(added.body["useData"].dump(),
        Json({{"activityControls",
                  {{"add_data", true}, {"edit_data", true}, {"delete_data", true}, {"edit_file_number", false}}},
                 {"accessName", "Reception"}})
            .dump());
    EXPECT_FALSE(added.body.contains("skipMiddleWare"));

    const FormRequest renamed = login_controls::levelSaveRequest(
        levelQuery, {{"accessName", "Front Office"}}, LevelForm::Name, u"lvl"_s, Json::object());
    EXPECT_EQ(renamed.operation, u"common/updateOne"_s);
    EXPECT_EQ(renamed.method, u"PUT"_s);
    // Renaming sends the name alone. Were the starting rights included as for an insert, a rename
    // would reset the level's stored rights.
    EXPECT_EQ(renamed.body["useData"], Json({{"accessName", "Front Office"}}));
    EXPECT_EQ(renamed.body["useUpdateWhere"], "lvl");
    EXPECT_FALSE(renamed.body.contains("skipMiddleWare"));

    const FormRequest pages = login_controls::levelSaveRequest(
        levelQuery, {{"home", true}, {"cabin", false}, {"loginControls", true}}, LevelForm::PageControls, u"lvl"_s,
        storedPages);
    EXPECT_EQ(pages.operation, u"common/updateOne"_s);
    // The form's values are laid over the stored ones: `home` turns true, `cabin` turns false,
    // `loginControls` is added and `retiredScreen` stays as it was.
    EXPECT_EQ(pages.body["useData"],
        Json({{"pageControls", {{"home", true}, {"retiredScreen", true}, {"cabin", false}, {"loginControls", true}}}}));
    EXPECT_EQ(pages.body["skipMiddleWare"], true);
    EXPECT_EQ(pages.body["useUpdateWhere"], "lvl");

    const FormRequest rights = login_controls::levelSaveRequest(levelQuery,
        {{"add_data", true}, {"edit_data", true}, {"delete_data", false}, {"edit_file_number", false}},
        LevelForm::ActivityControls, u"lvl"_s, storedActivities);
    // The same merge for rights: `add_data` changes from false to true, `notify1` keeps its number
    // 1, and the three rights not stored before are added.
    EXPECT_EQ(rights.body["useData"],
        Json({{"activityControls",
            {{"add_data", true}, {"notify1", 1}, {"edit_data", true}, {"delete_data", false},
                {"edit_file_number", false}}}}));
    EXPECT_EQ(rights.body["skipMiddleWare"], true);
}

// A right missing from the stored object shows the value a new level would get, while a stored one
// wins. With just `edit_data` false stored, adding and deleting show as true and
// `edit_file_number` as false.
TEST(LoginControlsRequests, MissingRightsShowAsTheyTakeEffect)
{
    struct Case {
        Json stored;
        Json shown;
    };
    const std::vector<Case> cases{
        {Json::object(),
            {{"add_data", true}, {"edit_data", true}, {"delete_data", true}, {"edit_file_number", false}}},
        {{{"edit_data", false}, {"notify1", 1}},
            {{"edit_data", false}, {"notify1", 1}, {"add_data", true}, {"delete_data", true},
                {"edit_file_number", false}}},
        {{{"edit_file_number", true}},
            {{"edit_file_number", true}, {"add_data", true}, {"edit_data", true}, {"delete_data", true}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(login_controls::effectiveActivityControls(c.stored), c.shown) << c.stored.dump();
}

} // namespace
