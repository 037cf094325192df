// "Login Controls" against the stand-in clinic server: staff accounts with their passwords and sign-ins, and
// access levels with their page and activity controls, driven through the controller and its forms.

#include "server_suite.h"

#include "access_controls.h"
#include "app_config.h"
#include "app_pages.h"
#include "banner_service.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "global_controller.h"
#include "list_utils.h"
#include "login_controls_controller.h"
#include "media_uploads.h"
#include "staff_info.h"
#include "storage_utils.h"

#include <QCoro/QCoroTask>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Maps compared without regard to key order.
nlohmann::json unordered(const Json& value)
{
    // The default nlohmann::json keeps object keys sorted, so reparsing the text makes
    // {"a":1,"b":2} and {"b":2,"a":1} compare equal. The order inside arrays still counts.
    return nlohmann::json::parse(value.dump());
}

constexpr const char* kMemberContact = "9000000077";
constexpr const char* kMemberPassword = "member@77";

// A case seeds the server directly with insertStaff or insertLevel, brings the controller's lists
// up to date, opens a form through the controller, takes it from openedForm and ends with
// saveForm. The outcome is then read from the server itself with record, requests or signInStatus,
// so a check does not rest on what the lists happen to show.
class LoginControlsTest : public ServerSuite {
protected:
    void SetUp() override
    {
        // The cases add staff with the same contacts: each starts on a clinic of its own.
        ASSERT_NO_FATAL_FAILURE(freshOnDashboard());
        cabinLevel_ = cabinLevelId();
        ASSERT_FALSE(cabinLevel_.empty());
        controller_ = &ControllerRegistry::instance().find<LoginControlsController>();
        // The ready hook loads the levels, then the staff.
        ASSERT_TRUE(QTest::qWaitFor([this] { return controller_->tab2Data()->count() >= 2; }, 10000));
        // Two levels in the second tab say nothing about the staff, whose fetch comes after.
        // Settling lets that fetch finish before the staff are counted.
        ASSERT_TRUE(settle());
        ASSERT_GE(controller_->tab1Data()->count(), 1);
        // Clears the log last, so the requests made while starting up do not count in a case.
        // Checks such as "exactly one insertOne" depend on it.
        client_->control({{"action", "requestLog"}, {"clear", true}});
    }

    // A failed ASSERT leaves the test body at once, possibly with a form still open. TearDown runs
    // even then and closes it.
    void TearDown() override { closePages(); }

    LoginControlsController& controller() { return *controller_; }

    // No fetch running or waiting on either tab, also a moment later.
    bool settle() { return settled(*controller_, {0, 1}); }

    // The form page opened by the last opener, once its Save is enabled.
    CommonAreaController* openedForm()
    {
        // Gives back nullptr instead of asserting, because gtest's ASSERT macros cannot be used in
        // a function that returns a value. Callers therefore check the page with ASSERT_TRUE
        // before they touch it.
        if (Navigator::instance().currentRoute() != u"/common-area"_s)
            return nullptr;
        auto* page = &ControllerRegistry::instance().find<CommonAreaController>();
        if (!QTest::qWaitFor([] { return !global().isSaving(); }, 2000))
            return nullptr;
        return page;
    }

    // Saves the open form and waits for the page to close and the list to be fetched again.
    bool saveForm(CommonAreaController* page)
    {
        // The order matters: settling before the page has closed could succeed before the save has
        // set off its new fetch. A form that refuses to save stays open, so this would wait the
        // full ten seconds and return false. Cases that expect a refusal call commonButtonClick
        // themselves.
        page->commonButtonClick();
        const bool closed
            = QTest::qWaitFor([] { return Navigator::instance().depth() == 1 && !global().isSaving(); }, 10000);
        return closed && settle();
    }

    std::string insertStaff(
        const std::string& name, const std::string& contact, const std::string& password, const std::string& level)
    {
        // Goes straight to the server with the suite's token, past the controller and its form.
        // The staff list does not learn of the new member here, which is why the cases call
        // refetch before they open the member for editing.
        const auto reply = client_->api("common/insertOne",
            {{"useModel", "AdminStaff"},
                {"useData",
                    {{"staffName", name}, {"staffContact", contact}, {"staffPassword", password},
                        {"accessLevel", level}}}},
            token_);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        // An empty id means the reply carried none. The status check above is not fatal, so the
        // case goes on and fails where it uses the id.
        return reply.data().value("_id", std::string());
    }

    std::string insertLevel(const Json& values)
    {
        // Sends the values just as given, so a case can leave out controls or store keys that the
        // forms do not know.
        const auto reply = client_->api("common/insertOne", {{"useModel", "AccessLevel"}, {"useData", values}}, token_);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.data().value("_id", std::string());
    }

    Json record(const std::string& model, const std::string& id)
    {
        // Reads the stored document by id. A deleted staff member is still found this way, with
        // status 0.
        return client_->api("common/getOne", {{"useModel", model}, {"useWhere", {{"_id", id}}}}, token_).data();
    }

    // Both tabs fetched afresh.
    bool refetch()
    {
        // Starts both fetches before waiting once for the two of them. Index 0 is the staff and
        // index 1 the access levels.
        common_utils::resetThenFetchNewData(controller_, 0, u"server"_s);
        common_utils::resetThenFetchNewData(controller_, 1, u"server"_s);
        return settle();
    }

    QStringList staffNames()
    {
        // Names come in list order and without filtering, so comparing the whole result also
        // catches a row that should not be there.
        QStringList out;
        for (const mivora::StaffInfo& staff : controller_->tab1Data()->records<mivora::StaffInfo>())
            out << QString::fromStdString(staff.staffName);
        return out;
    }

    int signInStatus(const std::string& contact, const std::string& password)
    {
        // Signs in as a staff member of the clinic, which is named by its master contact. Only the
        // status is returned and token_ stays as it is, so the suite remains signed in as before.
        return client_
            ->api("entry/signIn",
                {{"deviceInfo", {{"os", "test"}}}, {"loginType", "Admin"}, {"countryCode", server_test::kCountryCode},
                    {"regContact", server_test::kMasterContact}, {"loginUserName", contact},
                    {"loginPassword", password}})
            .status;
    }

    Json requests(const std::string& path)
    {
        // Compares the end of the logged path, so callers name just the operation. Entries keep
        // the log's order, and at(0) is therefore the first matching request. Cases that look at
        // updateOne seed their data with insertOne, which keeps their own seeding out of the
        // result.
        Json out = Json::array();
        for (const Json& entry : client_->control({{"action", "requestLog"}}))
            if (entry.value("path", std::string()).ends_with(path))
                out.push_back(entry);
        return out;
    }

    // Whether any file of the server's data folder holds the text.
    bool dataFolderHolds(const QByteArray& text)
    {
        // Compares raw bytes in every file it can open, subfolders included, and stops at the
        // first hit. It finds the text only where it is stored literally; a file that cannot be
        // opened is passed over.
        QDirIterator files(server_->dataFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                return true;
        }
        return false;
    }

    // Id of the access level given to the staff that the cases add. It is read again for each
    // test, as each has its own clinic.
    std::string cabinLevel_;
    // Points at the controller held by the registry. The fixture does not own it and must not
    // delete it.
    LoginControlsController* controller_ = nullptr;
};

TEST_F(LoginControlsTest, NewStaffGetsAHashedPasswordAndCanSignIn)
{
    controller().prepareInputForm(u"NEW"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"New Staff Info"_s);
    EXPECT_FALSE(page->deleteVisible());
    FormModel* form = page->form();
    ASSERT_TRUE(form->field(u"photo"_s));
    EXPECT_EQ(form->field(u"photo"_s)->kind(), FormField::Kind::Image);
    // The switch that reveals the password and the one that removes logins belong to editing. A
    // new member needs a password from the start, so its field is visible without a switch.
    EXPECT_FALSE(form->field(u"enablePassword"_s));
    EXPECT_FALSE(form->field(u"removeLogin"_s));
    EXPECT_TRUE(form->field(u"staffPassword"_s)->visible());
    // One choice for each level in the second tab, so the levels must be loaded before this form
    // is opened.
    EXPECT_EQ(form->field(u"accessLevel"_s)->items().size(), controller().tab2Data()->count());

    // Nothing chosen yet: the form refuses to save.
    page->commonButtonClick();
    EXPECT_EQ(form->field(u"accessLevel"_s)->errorText(), u"This is Required"_s);
    EXPECT_EQ(form->field(u"staffPassword"_s)->errorText(), u"This is Required"_s);
    // The refusal happens in the form, before any request. This also keeps the count of one insert
    // further down meaningful.
    EXPECT_TRUE(requests("common/insertOne").empty());

    // The field's value is the level's id, not the name shown for it.
    form->field(u"accessLevel"_s)->edit(QString::fromStdString(cabinLevel_));
    form->field(u"staffName"_s)->edit(u"Asha Verma"_s);
    form->field(u"staffContact"_s)->edit(QString::fromLatin1(kMemberContact));
    // "short" has five characters, one below the minimum of six, and the error appears on editing,
    // without a save. The nine characters of kMemberPassword then pass.
    form->field(u"staffPassword"_s)->edit(u"short"_s);
    EXPECT_EQ(form->field(u"staffPassword"_s)->errorText(), u"Minimum 6 Characters Required"_s);
    form->field(u"staffPassword"_s)->edit(QString::fromLatin1(kMemberPassword));
    ASSERT_TRUE(saveForm(page));

    EXPECT_TRUE(staffNames().contains(u"Asha Verma"_s));
    const Json sent = requests("common/insertOne");
    ASSERT_EQ(sent.size(), 1u);
    // With no picture chosen the image name goes out as an empty string. The form's own "photo"
    // field must not reach the server under that name.
    EXPECT_EQ(sent[0]["body"]["useData"]["profileImage"], "");
    EXPECT_EQ(sent[0]["body"]["useData"]["staffPassword"], "***"); // sent (the log hides its text)
    EXPECT_FALSE(sent[0]["body"]["useData"].contains("photo"));

    // The two checks need each other: finding no plain password on disk would also be true if none
    // had been stored, and the sign-in shows that one was.
    EXPECT_FALSE(dataFolderHolds(kMemberPassword));
    EXPECT_EQ(signInStatus(kMemberContact, kMemberPassword), 200);
}

TEST_F(LoginControlsTest, EditWithoutChangingThePasswordKeepsIt)
{
    // The seeded member has a known password, so the sign-in at the end can tell whether the edit
    // disturbed it.
    const std::string id = insertStaff("Ravi Kumar", kMemberContact, kMemberPassword, cabinLevel_);
    ASSERT_TRUE(refetch());
    controller().prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"Edit Staff Info"_s);
    EXPECT_TRUE(page->deleteVisible());
    FormModel* form = page->form();
    EXPECT_EQ(form->field(u"accessLevel"_s)->value().toString(), QString::fromStdString(cabinLevel_));
    EXPECT_EQ(form->field(u"staffContact"_s)->value().toString(), QString::fromLatin1(kMemberContact));
    // The form opens with the switch off and the password hidden. The controller's
    // showPasswordField and the field's own visibility have to agree.
    EXPECT_EQ(form->field(u"enablePassword"_s)->value(), QVariant(false));
    EXPECT_FALSE(form->field(u"staffPassword"_s)->visible());
    ASSERT_TRUE(form->field(u"removeLogin"_s));
    EXPECT_FALSE(controller().showPasswordField());

    form->field(u"staffName"_s)->edit(u"Ravi Kumar Sharma"_s);
    ASSERT_TRUE(saveForm(page));
    EXPECT_EQ(record("AdminStaff", id)["staffName"], "Ravi Kumar Sharma");
    // The key itself must be missing, which is stricter than an empty value. The sign-in after it
    // proves that the stored password was left alone.
    EXPECT_FALSE(requests("common/updateOne").at(0)["body"]["useData"].contains("staffPassword"));
    EXPECT_EQ(signInStatus(kMemberContact, kMemberPassword), 200);
}

TEST_F(LoginControlsTest, APasswordTypedThenHiddenAgainIsNotSent)
{
    const std::string id = insertStaff("Ravi Kumar", kMemberContact, kMemberPassword, cabinLevel_);
    ASSERT_TRUE(refetch());
    controller().prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    FormModel* form = page->form();
    // The same field object stays in the form while it is hidden and shown, so one pointer serves
    // the whole case.
    FormField* password = form->field(u"staffPassword"_s);

    form->field(u"enablePassword"_s)->edit(true);
    EXPECT_TRUE(controller().showPasswordField());
    EXPECT_TRUE(password->visible());
    // Shown, it is required.
    page->commonButtonClick();
    EXPECT_EQ(password->errorText(), u"This is Required"_s);
    EXPECT_TRUE(requests("common/updateOne").empty());

    // The order is the point: text is entered while the field is visible and the field is hidden
    // afterwards. values() leaves out a hidden field, so "typed@123" must not travel with the
    // save.
    password->edit(u"typed@123"_s);
    form->field(u"enablePassword"_s)->edit(false);
    EXPECT_FALSE(password->visible());
    EXPECT_FALSE(form->values().contains("staffPassword"));
    ASSERT_TRUE(saveForm(page));

    // Both directions are checked: the old password still works, and the one typed and then hidden
    // was not taken over.
    EXPECT_EQ(signInStatus(kMemberContact, kMemberPassword), 200);
    EXPECT_NE(signInStatus(kMemberContact, "typed@123"), 200);
}

TEST_F(LoginControlsTest, ChangingThePasswordReplacesIt)
{
    const std::string id = insertStaff("Ravi Kumar", kMemberContact, kMemberPassword, cabinLevel_);
    ASSERT_TRUE(refetch());
    controller().prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    page->form()->field(u"enablePassword"_s)->edit(true);
    page->form()->field(u"staffPassword"_s)->edit(u"changed@123"_s);
    ASSERT_TRUE(saveForm(page));
    // A change has three sides: the new password signs in, the old one no longer does, and the new
    // one is not found as plain text in the data folder.
    EXPECT_EQ(signInStatus(kMemberContact, "changed@123"), 200);
    EXPECT_NE(signInStatus(kMemberContact, kMemberPassword), 200);
    EXPECT_FALSE(dataFolderHolds("changed@123"));
}

TEST_F(LoginControlsTest, AStoredPhotoIsSentBackUnlessRemoved)
{
    const std::string withPhoto = insertStaff("Ravi Kumar", kMemberContact, kMemberPassword, cabinLevel_);
    // A second member needs a contact of its own, because the contact is the name used to sign in.
    const std::string withNull = insertStaff("Asha Verma", "9000000078", kMemberPassword, cabinLevel_);
    // Writes only the image name into the record. No picture is uploaded, as the form works with
    // the name alone.
    client_->api("common/updateOne",
        {{"useModel", "AdminStaff"}, {"useUpdateWhere", withPhoto}, {"useData", {{"profileImage", "ravi.webp"}}}},
        token_, "PUT");
    client_->api("common/updateOne",
        {{"useModel", "AdminStaff"}, {"useUpdateWhere", withNull}, {"useData", {{"profileImage", "null"}}}}, token_,
        "PUT");
    ASSERT_TRUE(refetch());

    // "null" is no photo.
    controller().prepareInputForm(u"EDIT"_s, QString::fromStdString(withNull));
    ASSERT_TRUE(openedForm());
    EXPECT_FALSE(controller().upload()->isFileSelected());
    EXPECT_TRUE(controller().upload()->firstImageName().isEmpty());
    // Leaves the first form without saving. If it stayed open below the next one, the depth would
    // not return to one after a save, and saveForm waits for exactly that.
    Navigator::instance().back();

    controller().prepareInputForm(u"EDIT"_s, QString::fromStdString(withPhoto));
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_TRUE(controller().upload()->isFileSelected());
    EXPECT_EQ(controller().upload()->firstImageName(), u"ravi.webp"_s);
    // Saved without touching the picture: the name loaded into the upload slot goes back with the
    // other values, so the record keeps it.
    ASSERT_TRUE(saveForm(page));
    EXPECT_EQ(record("AdminStaff", withPhoto)["profileImage"], "ravi.webp");

    controller().prepareInputForm(u"EDIT"_s, QString::fromStdString(withPhoto));
    page = openedForm();
    ASSERT_TRUE(page);
    // Emptying the slot changes nothing on the server yet. The save that follows writes the empty
    // name into the record.
    common_utils::removeImage(controller().upload());
    ASSERT_TRUE(saveForm(page));
    EXPECT_EQ(record("AdminStaff", withPhoto)["profileImage"], "");
}

TEST_F(LoginControlsTest, DeletedStaffLeavesTheList)
{
    const std::string id = insertStaff("Ravi Kumar", kMemberContact, kMemberPassword, cabinLevel_);
    ASSERT_TRUE(refetch());
    ASSERT_TRUE(staffNames().contains(u"Ravi Kumar"_s));
    controller().prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->deleteVisible());
    // Asking only opens the confirmation dialog. The deletion starts with the answer, which must
    // carry the id of the request that is open.
    page->askDelete();
    ASSERT_TRUE(DialogService::instance().isOpen());
    DialogService::instance().answer(DialogService::instance().requestId(), true);
    // The same wait as in saveForm, written out because here the answer to the dialog closes the
    // page and not the form's button.
    ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().depth() == 1 && !global().isSaving(); }, 10000));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(staffNames().contains(u"Ravi Kumar"_s));
    // Deleting keeps the document and sets its status to 0; the list leaves such records out.
    EXPECT_EQ(record("AdminStaff", id)["status"], 0);
}

TEST_F(LoginControlsTest, AnAdministratorsAccountOffersNoDeleteAndOnesOwnNoRemoveLogins)
{
    // The signed-in account serves both halves of the case: it is an administrator's, so it offers
    // no delete, and it is the user's own, so it has no switch to remove logins.
    const QString own = QString::fromStdString(global().staffInfo()->id);
    controller().prepareInputForm(u"EDIT"_s, own);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->deleteVisible());
    EXPECT_FALSE(page->form()->field(u"removeLogin"_s));
    page->form()->field(u"staffName"_s)->edit(u"Owner Renamed"_s);
    ASSERT_TRUE(saveForm(page));
    EXPECT_FALSE(requests("common/updateOne").at(0)["body"]["useData"].contains("loginToken"));
    // The owner's own sign-in still works.
    EXPECT_EQ(client_->api("common/getAll", {{"useModel", "AccessLevel"}}, token_).status, 200);
}

TEST_F(LoginControlsTest, RemoveAllLoginsEndsThatMembersSignIns)
{
    const std::string id = insertStaff("Ravi Kumar", kMemberContact, kMemberPassword, cabinLevel_);
    // Takes a real token for the member and uses it once with success. Without that, the 401 after
    // the save could have some other cause.
    const std::string memberToken = client_->signIn(kMemberContact, kMemberPassword);
    ASSERT_EQ(client_->api("common/getAll", {{"useModel", "GeneralNote"}}, memberToken).status, 200);
    ASSERT_TRUE(refetch());

    controller().prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    page->form()->field(u"removeLogin"_s)->edit(true);
    ASSERT_TRUE(saveForm(page));

    // The member's token is refused while the owner's still works, so the removal reached only the
    // edited account.
    EXPECT_EQ(client_->api("common/getAll", {{"useModel", "GeneralNote"}}, memberToken).status, 401);
    EXPECT_EQ(client_->api("common/getAll", {{"useModel", "GeneralNote"}}, token_).status, 200);
    // The member can sign in again with the same password.
    EXPECT_EQ(signInStatus(kMemberContact, kMemberPassword), 200);
}

TEST_F(LoginControlsTest, FilterAndLiteralSearchOfTheStaff)
{
    insertStaff("Ravi (Cabin 2)", kMemberContact, kMemberPassword, cabinLevel_);
    ASSERT_TRUE(refetch());

    // The title changes at once, while the list follows with a fetch. That is why the title is
    // checked before settling and the names after it.
    controller().filterHelper(QString::fromStdString(cabinLevel_));
    EXPECT_EQ(controller().tab1Title(), u"Staff Info @ Cabin"_s);
    ASSERT_TRUE(settle());
    // The list held at least one account before this member was added, so a single name here shows
    // that the level really filtered.
    EXPECT_EQ(staffNames(), QStringList{u"Ravi (Cabin 2)"_s});

    // Metacharacters search as text: "(Cabin" would not even be a valid pattern.
    controller().filterHelper(QString());
    EXPECT_EQ(controller().tab1Title(), u"Staff Info @ All"_s);
    // Settling first lets anything set off by the new text finish before the search is run
    // explicitly. The text is in lower case and still finds "Ravi (Cabin 2)", so case does not
    // matter either.
    controller().setTab1SearchText(u"(cabin"_s);
    ASSERT_TRUE(settle());
    common_utils::resetThenFetchNewData(&controller(), 0, u"search"_s);
    ASSERT_TRUE(settle());
    EXPECT_EQ(staffNames(), QStringList{u"Ravi (Cabin 2)"_s});

    // A level that has left the list filters nothing.
    controller().filterHelper(u"65f0a1b2c3d4e5f601234567"_s);
    // An id not among the loaded levels is dropped, so both the title and the selection fall back
    // to everything.
    EXPECT_EQ(controller().tab1Title(), u"Staff Info @ All"_s);
    EXPECT_TRUE(controller().selectedAccessLevel().isEmpty());
}

TEST_F(LoginControlsTest, NewLevelIsStoredCustomWithTheDefaultRights)
{
    // prepareInputForm goes by the selected tab: the same "NEW" that opens a staff form on the
    // first tab opens an access level form here.
    controller().selectTab(1);
    ASSERT_TRUE(settle());
    controller().prepareInputForm(u"NEW"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"New Access Level"_s);
    page->form()->field(u"accessName"_s)->edit(u"Reception"_s);
    ASSERT_TRUE(saveForm(page));

    // The form gives no id back, so the new level is looked up by its name.
    const Json docs
        = client_
              ->api("common/getAll", {{"useModel", "AccessLevel"}, {"useWhere", {{"accessName", "Reception"}}}}, token_)
              .data()["docs"];
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]["status"], 1);
    // Only a name was entered, yet the stored level carries all four rights: adding, editing and
    // deleting allowed, editing the file number not.
    EXPECT_EQ(unordered(docs[0]["activityControls"]),
        unordered({{"add_data", true}, {"edit_data", true}, {"delete_data", true}, {"edit_file_number", false}}));
    bool listed = false;
    for (const mivora::AccessControls& level : controller().tab2Data()->records<mivora::AccessControls>())
        listed |= level.accessName == "Reception";
    EXPECT_TRUE(listed);
}

TEST_F(LoginControlsTest, RenameSendsOnlyTheName)
{
    const std::string id = insertLevel({{"accessName", "Reception"}});
    controller().selectTab(1);
    ASSERT_TRUE(settle());
    controller().prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->deleteVisible());
    EXPECT_EQ(page->form()->field(u"accessName"_s)->value().toString(), u"Reception"_s);
    page->form()->field(u"accessName"_s)->edit(u"Front Office"_s);
    ASSERT_TRUE(saveForm(page));

    const Json sent = requests("common/updateOne");
    ASSERT_EQ(sent.size(), 1u);
    // Compares the whole object, so any extra key fails the case. Sending the controls along with
    // a rename could overwrite rights changed in the meantime.
    EXPECT_EQ(sent[0]["body"]["useData"], Json({{"accessName", "Front Office"}}));
    // A rename goes without this flag, while saving page controls sends it as true.
    EXPECT_FALSE(sent[0]["body"].contains("skipMiddleWare"));
    EXPECT_EQ(record("AccessLevel", id)["accessName"], "Front Office");
}

TEST_F(LoginControlsTest, PageControlsRoundTripAndKeepKeysTheFormDoesNotShow)
{
    // Seeds one page that the form shows, switched off, and one key that it does not know. All
    // other pages are left out on purpose, to show how missing ones are treated.
    const std::string id
        = insertLevel({{"accessName", "Reception"}, {"pageControls", {{"home", false}, {"retiredScreen", true}}}});
    controller().selectTab(1);
    ASSERT_TRUE(settle());
    controller().initControlsForm(QString::fromStdString(id), u"PAGE_EDIT_CONTROLS"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"Edit Page Access Controls"_s);
    EXPECT_FALSE(page->deleteVisible());
    EXPECT_TRUE(controller().isPageControlsForm());
    QStringList names;
    for (FormField* field : page->form()->fields())
        names << field->name();
    // The order of the fields is compared as well as their names, so a new page must be added here
    // at its place in the form.
    EXPECT_EQ(names,
        (QStringList{u"home"_s, u"registerEnquiry"_s, u"clinicOpd"_s, u"clinicPayment"_s, u"clinicPharmacy"_s,
            u"cabin"_s, u"clinicPrint"_s, u"opdRegister"_s, u"patientEnquiry"_s, u"materiaMedicaView"_s,
            u"generalNotes"_s, u"master"_s, u"chronicSeries"_s, u"medicinePatient"_s, u"packPayments"_s,
            u"loginControls"_s}));
    EXPECT_EQ(page->form()->field(u"home"_s)->value(), QVariant(false));
    // This key was not stored, and a page without a stored value counts as allowed.
    EXPECT_EQ(page->form()->field(u"loginControls"_s)->value(), QVariant(true));
    page->form()->field(u"cabin"_s)->edit(false);
    ASSERT_TRUE(saveForm(page));

    const Json sent = requests("common/updateOne");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["body"]["skipMiddleWare"], true);
    const Json stored = record("AccessLevel", id)["pageControls"];
    // Sixteen pages from the form plus "retiredScreen" make 17. Saving writes every page shown,
    // also those missing before, and merges them with the keys already stored.
    EXPECT_EQ(stored.size(), 17u) << stored.dump();
    EXPECT_EQ(stored["retiredScreen"], true);
    EXPECT_EQ(stored["home"], false);
    EXPECT_EQ(stored["cabin"], false);
    EXPECT_EQ(stored["loginControls"], true);
}

TEST_F(LoginControlsTest, ActivityControlsShowRightsAsTheyTakeEffectAndKeepOtherKeys)
{
    // "notify1" is a key the form does not show, and delete_data is stored as refused. The other
    // three rights are missing, so the form has to fill them in.
    const std::string id
        = insertLevel({{"accessName", "Reception"}, {"activityControls", {{"notify1", 1}, {"delete_data", false}}}});
    controller().selectTab(1);
    ASSERT_TRUE(settle());
    controller().initControlsForm(QString::fromStdString(id), u"EDIT_CONTROLS"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"Edit Activity Access Controls"_s);
    EXPECT_FALSE(page->deleteVisible());
    EXPECT_TRUE(controller().isActivityControlsForm());
    FormModel* form = page->form();
    EXPECT_EQ(form->count(), 4);
    // Missing rights do not share one default: add_data and edit_data show as allowed,
    // edit_file_number as refused. The stored false of delete_data wins over its default of true.
    EXPECT_EQ(form->field(u"add_data"_s)->value(), QVariant(true));
    EXPECT_EQ(form->field(u"edit_data"_s)->value(), QVariant(true));
    EXPECT_EQ(form->field(u"delete_data"_s)->value(), QVariant(false));
    EXPECT_EQ(form->field(u"edit_file_number"_s)->value(), QVariant(false));
    // Saved unchanged: no right changes, the key the form does not show stays.
    ASSERT_TRUE(saveForm(page));
    // Five keys result: four rights and "notify1", whose value stays the number 1. Defaults that
    // were only implied are now written out, without changing what the level may do.
    EXPECT_EQ(unordered(record("AccessLevel", id)["activityControls"]),
        unordered({{"notify1", 1}, {"delete_data", false}, {"add_data", true}, {"edit_data", true},
            {"edit_file_number", false}}));
}

} // namespace
