// The enquiries against the stand-in clinic server: the list and its search checked against an independent reading
// of the stored enquiries, the conversion form filled from an enquiry, the body it sends and what the server holds
// afterwards, the refusals that keep the form open, the deletion, and the "Medicine Repeat" tab.

#include "server_suite.h"

#include "fault_proxy.h"

#include "app_config.h"
#include "app_pages.h"
#include "banner_service.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "date_time_handler.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "patient_enquiry_controller.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Shared ground for the enquiry tests. Enquiries are written straight to the server, the list
// controller is driven as the desk would drive it, and the result is read back both from the page
// and from the server, so neither side is trusted on its own word.
class PatientEnquiryTest : public ServerSuite {
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper only leaves that helper, so this wrapper is needed to
        // stop SetUp as well.
        ASSERT_NO_FATAL_FAILURE(freshOnDashboard());
        category_ = firstId("PatientCategory");
        const std::string cabinLevel = cabinLevelId();
        doctor_ = added("AdminStaff",
            {{"staffName", "Dr. Ravi Mehta"}, {"staffContact", "9000000271"}, {"staffPassword", "cabin@271"},
                {"accessLevel", cabinLevel}});
        // The doctor was added after the dashboard opened, so the app's records are fetched again
        // before a test uses the form.
        QCoro::waitFor(global().fetchRecords());
    }
    void TearDown() override { closePages(); }

    static std::string today() { return date_time_handler::myTodayDate().toStdString(); }

    // Stores one enquiry and returns its id. Keys in extra replace the defaults or are added to
    // them, so a test names only what matters to it.
    std::string enquiry(const std::string& name, const Json& extra = Json::object())
    {
        // The contact is always built from the name's length: "Neha Gill" has 9 characters and
        // gets 9710000009. Names of equal length therefore share a number.
        Json data = {{"memberName", name}, {"memberFavourOf", "W/O"}, {"memberFavourName", "Husband of " + name},
            {"memberContact", "97" + std::to_string(10000000 + name.size())}, {"memberAddress", "Lane 2"},
            {"memberAdditionalContact", "9123456789"}, {"memberEmail", "enq@example.com"}, {"memberPinCode", "141008"},
            {"memberState", "Punjab"}, {"memberCountry", "India"}, {"enquiryFor", "Dr. Mehta"},
            {"enquiryMsg", "Hair fall"}, {"appTime", "10:30"}, {"memberEntryDate", today()}};
        data.update(extra);
        return added("MemberEnquiry", data);
    }
    // Gives the controller once the first tab has loaded: either its page counter has moved past 1
    // or no more data is expected. The checks are EXPECT because a function that returns a
    // reference cannot use ASSERT, so after a failure the test still goes on.
    PatientEnquiryController& ready()
    {
        auto& controller = ControllerRegistry::instance().find<PatientEnquiryController>();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return controller.tab(0)->usePage() > 1 || !controller.tab(0)->moreData(); }, 10000));
        EXPECT_TRUE(settled(controller));
        return controller;
    }
    // Loads the first tab again from its start, as a changed search does, and waits until it is at
    // rest. A failed ASSERT here ends only this helper, not the calling test.
    static void refetch(PatientEnquiryController& controller)
    {
        QCoro::waitFor(common_utils::resetThenFetchNewData(&controller, 0, u"search"_s));
        ASSERT_TRUE(settled(controller));
    }
    // The names on the first tab, sorted so that comparisons do not depend on the list's order.
    // Expected lists must be sorted too, and duplicates are kept.
    static std::vector<std::string> names(const PatientEnquiryController& controller)
    {
        std::vector<std::string> out;
        for (const auto& row : controller.tab(0)->rows()->records<mivora::MemberEnquiry>())
            out.push_back(row.memberName);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Reads the records from the server by its own request, so a check made with it does not rest
    // on what the page holds.
    Json stored(const std::string& model, const Json& where)
    {
        return api("common/getAll", {{"useModel", model}, {"useWhere", where}, {"useLimit", 0}}).data()["docs"];
    }
    // The fields the enquiry does not fill, as the desk fills them.
    void completeForm(FormModel* form, bool withTehsil = true)
    {
        // The ids from SetUp go in here and are looked for again on the stored patient. With
        // withTehsil false the tehsil stays unfilled, which is how the refusal is provoked.
        completeConversion(form, category_, doctor_, withTehsil);
    }

    std::string category_, doctor_;
};

TEST_F(PatientEnquiryTest, TheSearchFindsWhatAnIndependentReadingOfTheLiveEnquiriesFinds)
{
    // The names carry characters with a meaning in regular expressions. Taken as a pattern,
    // "(Kaur)" would also find "Asha Kaur" and ".*" would find every row; taken as plain text each
    // finds one.
    for (const char* name : {"Asha (Kaur)", "Asha Kaur", "asha+kaur", "Meena.*", "Ravi [2]", "Closed Asha"})
        enquiry(name);
    const std::string closed = stored("MemberEnquiry", {{"memberName", "Closed Asha"}})[0]["_id"];
    // Closing sets status 0 and keeps the record. It comes before ready(), so the list must show
    // five of the six enquiries although "Closed Asha" would match a search for "asha".
    ASSERT_EQ(api("common/updateOne",
                  {{"useModel", "MemberEnquiry"}, {"useUpdateWhere", closed}, {"useData", {{"status", 0}}},
                      {"isDelete", true}})
                  .status,
        200);
    auto& controller = ready();
    EXPECT_EQ(names(controller).size(), 5u);

    // Read once before the loop, as nothing in it changes the enquiries. The status filter keeps
    // the closed one out of the expected names.
    const Json every = stored("MemberEnquiry", {{"status", 1}});
    const std::array<const char*, 3> fields{"memberName", "memberFavourName", "memberContact"};
    // Besides the pattern characters, the cases cover another letter case found through the favour
    // name, a search by number, and a text with no match, where both lists must be empty.
    for (const QString& typed :
        {u"(Kaur)"_s, u"asha+"_s, u".*"_s, u"[2]"_s, u"HUSBAND OF MEENA"_s, u"asha"_s, u"9710000010"_s, u"nobody"_s}) {
        controller.setTab1SearchText(typed);
        refetch(controller);
        std::vector<std::string> expected;
        for (const Json& row : every) {
            // A row counts when any of the three fields contains the text, whatever the case. It
            // is added once even when several fields match, as "asha" does in both the name and
            // the favour name.
            const bool hit = std::any_of(fields.begin(), fields.end(), [&](const char* field) {
                return QString::fromStdString(row[field].get<std::string>()).contains(typed, Qt::CaseInsensitive);
            });
            if (hit)
                expected.push_back(row["memberName"].get<std::string>());
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names(controller), expected) << typed.toStdString();
    }

    // The page sent: the search first, the live status last, a page of 100 sorted on the enquiry's day.
    controller.setTab1SearchText(u"kaur"_s);
    refetch(controller);
    // The last logged request is taken to be the search's page. stored() uses the same path, so a
    // call to it should not be put between the refetch and this line.
    const Json sent = requests("common/getAll").back()["body"];
    EXPECT_EQ(sent["useModel"], "MemberEnquiry");
    EXPECT_EQ(sent["useSort"], "memberEntryDate");
    EXPECT_EQ(sent["useLimit"], 100);
    EXPECT_EQ(sent["usePage"], 1);
    ASSERT_EQ(sent["useWhere"]["$and"].size(), 2u);
    // One alternative for each searched field, the same three that the independent reading uses.
    EXPECT_EQ(sent["useWhere"]["$and"][0]["$or"].size(), 3u);
    EXPECT_EQ(sent["useWhere"]["$and"][1], (Json{{"status", 1}}));

    // With no more pages nothing is sent.
    ASSERT_FALSE(controller.tab(0)->moreData());
    // Counting before and after shows that the scroll added nothing. The short wait gives a late
    // request time to reach the log.
    const std::size_t before = requests("common/getAll").size();
    QCoro::waitFor(controller.fetchData(0, u"scroll"_s));
    QTest::qWait(100);
    EXPECT_EQ(requests("common/getAll").size(), before);
}

TEST_F(PatientEnquiryTest, AConversionRegistersThePatientForTodayAndTheEnquiryLeavesTheList)
{
    // The favour is emptied here so that the form opens without a choice for it.
    const std::string id = enquiry("Neha Gill", {{"memberFavourOf", ""}});
    enquiry("Stays Listed");
    auto& controller = ready();
    ASSERT_EQ(names(controller), (std::vector<std::string>{"Neha Gill", "Stays Listed"}));

    controller.prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    ASSERT_TRUE(QTest::qWaitFor([] { return openedForm() != nullptr; }, 5000));
    FormModel* form = openedForm();
    EXPECT_EQ(controller.formEditReference(), QString::fromStdString(id));
    EXPECT_EQ(
        ControllerRegistry::instance().find<CommonAreaController>().pageTitle(), u"Edit Enquiry to Registration"_s);
    // Filled from the enquiry; an absent favour is no choice, and the form is not valid until one is made.
    EXPECT_EQ(form->field(u"memberName"_s)->text(), u"Neha Gill"_s);
    EXPECT_EQ(form->field(u"memberFavourOf"_s)->choiceIndex(), -1);
    EXPECT_EQ(form->field(u"memberAdditionalContact"_s)->text(), u"9123456789"_s);
    EXPECT_EQ(form->field(u"memberPinCode"_s)->text(), u"141008"_s);
    EXPECT_EQ(form->field(u"memberState"_s)->kind(), FormField::Kind::SearchableDropDown);
    EXPECT_EQ(form->field(u"memberState"_s)->text(), u"Punjab"_s);
    EXPECT_EQ(form->field(u"giveAppointment"_s)->value(), QVariant(true));
    EXPECT_EQ(form->field(u"patientType"_s)->text(), u"ACUTE"_s);
    EXPECT_TRUE(form->field(u"memberTehsilHelp"_s)->text().isEmpty());
    // The file number cannot be typed; the server gives it when the patient is stored.
    EXPECT_FALSE(form->field(u"regNo"_s)->enabled());
    // A manual age: 1 January of the year that many years back; a negative or empty age changes nothing.
    const int year = date_time_handler::now().date().year();
    // Age 0 gives 1 January of the current year. The two refused calls below must return false and
    // leave that date standing.
    EXPECT_TRUE(controller.setManualAge(u"0"_s));
    EXPECT_EQ(form->field(u"memberDob"_s)->text(), QDate(year, 1, 1).toString(Qt::ISODate));
    EXPECT_FALSE(controller.setManualAge(u"-1"_s));
    EXPECT_FALSE(controller.setManualAge(QString()));
    EXPECT_EQ(form->field(u"memberDob"_s)->text(), QDate(year, 1, 1).toString(Qt::ISODate));
    // This also replaces the date set by the manual age, which is why 1988-02-29 is what the
    // server holds at the end. The favour is still not chosen, so validation must fail until the
    // edit below.
    completeForm(form);
    EXPECT_FALSE(form->validate());
    edit(form, u"memberFavourOf"_s, u"D/O"_s);

    // The log is cleared so that exactly one save can be expected below.
    client_->control({{"action", "requestLog"}, {"clear", true}});
    // True does not mean that the patient was saved: the call also returns true when the tehsil is
    // missing and nothing is sent. The banner, the closed form and the settled list are therefore
    // waited for separately.
    ASSERT_TRUE(common_utils::innerPageValidation(&controller));
    ASSERT_TRUE(bannerSays(u"Patient Registered Successfully"_s));
    ASSERT_TRUE(QTest::qWaitFor([] { return openedForm() == nullptr; }, 5000));
    ASSERT_TRUE(settled(controller));
    EXPECT_EQ(names(controller), std::vector<std::string>{"Stays Listed"});
    EXPECT_FALSE(global().isSaving());

    // The body: the new patient's, with the photo first and the enquiry last.
    const Json saves = requests("custom/saveNewMember");
    ASSERT_EQ(saves.size(), 1u);
    const Json& body = saves[0]["body"];
    // The order of the keys is checked, not just their presence. This works only because Json
    // keeps keys in the order they were sent; sorted keys would put "profileImage" before
    // "skipMiddleWare".
    EXPECT_EQ(body.begin().key(), "skipMiddleWare");
    EXPECT_EQ(std::next(body.begin()).key(), "profileImage");
    // No photo was chosen, and the key is sent all the same with an empty text.
    EXPECT_EQ(body["profileImage"], "");
    EXPECT_EQ((--body.end()).key(), "enquiryId");
    EXPECT_EQ(body["enquiryId"], id);
    EXPECT_EQ(body["appointDate"], today());
    EXPECT_EQ(body["giveAppointment"], true);
    EXPECT_EQ(body["memberTehsil"], "Khanna");

    // The server: the enquiry closed, the patient stored with the typed values, checked in for today.
    EXPECT_EQ(stored("MemberEnquiry", {{"_id", id}})[0]["status"], 0);
    const Json patients = stored("MemberInfo", {{"memberName", "Neha Gill"}});
    ASSERT_EQ(patients.size(), 1u);
    const Json& patient = patients[0];
    EXPECT_EQ(patient["memberFavourOf"], "D/O");
    EXPECT_EQ(patient["memberFavourName"], "Husband of Neha Gill");
    EXPECT_EQ(patient["memberTehsil"], "Khanna");
    EXPECT_EQ(patient["memberDistrict"], "Ludhiana");
    EXPECT_EQ(patient["memberOccupation"], "Teacher");
    EXPECT_EQ(patient["memberPinCode"], "141008");
    EXPECT_EQ(patient["memberState"], "Punjab");
    const Json& category = patient["patientCategory"];
    // The category may come back as a whole record or as a bare id, so both shapes are accepted.
    EXPECT_EQ(category.is_object() ? category["_id"] : category, category_);
    EXPECT_EQ(patient["cabin"], doctor_);
    // Only the date part is compared, the first ten characters of the stored time.
    EXPECT_EQ(patient["memberDob"].get<std::string>().substr(0, 10), "1988-02-29");
    const Json visits = stored("Appointment", {{"patient", patient["_id"]}});
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0]["appStatus"], "CHECKIN");
    EXPECT_EQ(visits[0]["appointDate"].get<std::string>().substr(0, 10), today());
}

// A conversion whose reply was lost, changed and saved again: the second send goes under the same request key, so
// the server refuses the change and names the patient the conversion made. The form becomes that patient's edit,
// filled from the stored patient where the person changed nothing (the file number the server gave shows) and
// keeping the change; Save stores the change on that patient. One patient, one first visit, the enquiry closed.
TEST_F(PatientEnquiryTest, AConversionChangedAfterALostReplyBecomesTheStoredPatientsEdit)
{
    const std::string id = enquiry("Lost Conversion");
    auto& controller = ready();
    controller.prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    ASSERT_TRUE(QTest::qWaitFor([] { return openedForm() != nullptr; }, 5000));
    FormModel* form = openedForm();
    completeForm(form);
    // A page that becomes ready clears the busy flag: it is ready before Save, or the wait for the save's end
    // would end before the request is sent.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return ControllerRegistry::instance().find<CommonAreaController>().isReady(); }, 5000));

    // From here the app talks to the server through the proxy, which can spoil chosen requests.
    FaultProxy proxy(server_->port());
    app_config::setApiBase(proxy.baseUrl());
    // Puts the app's address back even when an ASSERT leaves the test early. It is declared after
    // the proxy and so destroyed before it, which means the app never points at a proxy that is
    // gone.
    struct Restore {
        ~Restore() { app_config::setApiBase(server_->baseUrl()); }
    } restore;
    proxy.breakRequests("custom/saveNewMember", FaultProxy::Fault::LoseReply);
    ASSERT_TRUE(common_utils::innerPageValidation(&controller));
    ASSERT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 15000));
    proxy.heal();
    // Exactly one request met the fault, so the app did not send the save again by itself.
    EXPECT_EQ(proxy.broken(), 1);
    // Asks the server anew on each call, so later uses see the state at that moment.
    auto patients = [this] { return stored("MemberInfo", {{"memberName", "Lost Conversion"}}); };
    ASSERT_EQ(patients().size(), 1u) << "the server converted before its reply was lost";
    // The patient as the first save made it, kept to show at the end that only the address
    // changed.
    const Json first = patients()[0];
    EXPECT_EQ(stored("MemberEnquiry", {{"_id", id}})[0]["status"], 0);
    ASSERT_EQ(openedForm(), form);
    // Clears the old message so that the next banner checks cannot be met by the failed save's
    // text.
    BannerService::instance().reset();

    edit(form, u"memberAddress"_s, u"Lane 9"_s);
    ASSERT_TRUE(common_utils::innerPageValidation(&controller));
    ASSERT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 15000));
    EXPECT_TRUE(bannerSays(u"This Form Was Already Saved"_s));
    ASSERT_EQ(openedForm(), form) << "the form stays, as the stored patient's edit";
    EXPECT_EQ(ControllerRegistry::instance().find<CommonAreaController>().formMode(), u"EDIT"_s);
    // The stored patient may arrive after the save has ended, so the file number is waited for.
    // Once it shows, the checks below tell whether the typed address survived the filling.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form->field(u"regNo"_s)->text() == QString::fromStdString(first["regNo"]); }, 5000))
        << form->field(u"regNo"_s)->text().toStdString();
    EXPECT_EQ(form->field(u"memberAddress"_s)->text(), u"Lane 9"_s);
    EXPECT_EQ(form->field(u"memberName"_s)->text(), u"Lost Conversion"_s);
    // The "already saved" message gives way to one saying that the form was saved before the
    // change, so this check waits for the second text.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return BannerService::instance().message().startsWith(common_utils::savedBeforeYourChange); }, 5000))
        << BannerService::instance().message().toStdString();
    EXPECT_EQ(patients().size(), 1u);
    BannerService::instance().reset();

    // The third save goes to the patient already stored. It must close the form without making
    // another patient.
    ASSERT_TRUE(common_utils::innerPageValidation(&controller));
    ASSERT_TRUE(QTest::qWaitFor([] { return openedForm() == nullptr; }, 15000))
        << BannerService::instance().message().toStdString();
    const Json after = patients();
    ASSERT_EQ(after.size(), 1u);
    const Json& patient = after[0];
    EXPECT_EQ(patient["memberAddress"], "Lane 9");
    // Everything listed must equal the first snapshot. The address is left out because it is the
    // one value that was changed.
    for (const char* key : {"_id", "regNo", "memberEntryDate", "memberName", "memberFavourOf", "memberFavourName",
             "memberContact", "memberDob", "memberTehsil", "memberDistrict", "memberOccupation", "memberPinCode",
             "memberState", "cabin", "patientType", "createdAt"})
        EXPECT_EQ(patient[key], first[key]) << key;
    // A second visit would mean that the edit had been handled as a new registration.
    EXPECT_EQ(stored("Appointment", {{"patient", patient["_id"]}}).size(), 1u);
    EXPECT_EQ(stored("MemberEnquiry", {{"_id", id}})[0]["status"], 0);
    EXPECT_TRUE(settled(controller));
}

TEST_F(PatientEnquiryTest, TheClinicsCountryDecidesTheStateFieldAndTheContactRule)
{
    const std::string id = enquiry("Abroad Or Home", {{"memberState", "Ontario"}});
    const std::string clinic = firstId("BusinessInfo");
    auto& controller = ready();
    struct Case {
        const char* countryCode;
        FormField::Kind stateKind;
        QString state;
        bool shortContactValid;
    };
    // With code 91 the state is a searchable list that still shows "Ontario" but refuses it. With
    // code 1 it is plain text and starts empty. The contact 12345 is refused in the first case and
    // accepted in the second.
    for (const Case& c : {Case{"91", FormField::Kind::SearchableDropDown, u"Ontario"_s, false},
             Case{"1", FormField::Kind::Text, QString(), true}}) {
        ASSERT_EQ(api("common/updateOne",
                      {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinic},
                          {"useData", {{"countryCode", c.countryCode}}}})
                      .status,
            200);
        // The country was changed on the server only, so the app must fetch its settings again
        // before the form is built.
        QCoro::waitFor(global().fetchInitData());
        controller.prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
        ASSERT_TRUE(QTest::qWaitFor([] { return openedForm() != nullptr; }, 5000)) << c.countryCode;
        FormModel* form = openedForm();
        FormField* state = form->field(u"memberState"_s);
        EXPECT_EQ(state->kind(), c.stateKind) << c.countryCode;
        EXPECT_EQ(state->text(), c.state) << c.countryCode;
        EXPECT_FALSE(state->validate()) << c.countryCode; // required: none of the listed states, or empty
        FormField* contact = form->field(u"memberContact"_s);
        contact->edit(u"12345"_s);
        EXPECT_EQ(contact->validate(), c.shortContactValid) << c.countryCode;
        // The postcode is optional, and digits when given.
        FormField* postcode = form->field(u"memberPinCode"_s);
        postcode->edit(QString());
        EXPECT_TRUE(postcode->validate()) << c.countryCode;
        postcode->edit(u"14A"_s);
        EXPECT_FALSE(postcode->validate()) << c.countryCode;
        Navigator::instance().back();
        // The form must be gone before the next round, or that round's wait would be met at once
        // by the old form with the previous country's fields.
        ASSERT_TRUE(QTest::qWaitFor([] { return openedForm() == nullptr; }, 5000));
    }
}

TEST_F(PatientEnquiryTest, AMissingTehsilOrARefusedEditRightSendsNothing)
{
    const std::string id = enquiry("Ajit Singh");
    auto& controller = ready();
    controller.prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    ASSERT_TRUE(QTest::qWaitFor([] { return openedForm() != nullptr; }, 5000));
    FormModel* form = openedForm();
    // Everything but the tehsil is filled, so the refusal can be traced to that one field.
    completeForm(form, false);
    client_->control({{"action", "requestLog"}, {"clear", true}});
    ASSERT_TRUE(common_utils::innerPageValidation(&controller));
    EXPECT_TRUE(bannerSays(u"Village/Tehsil is Required"_s));
    // The same form must still be open, so nothing typed is lost by the refusal.
    EXPECT_EQ(openedForm(), form);
    EXPECT_FALSE(global().isSaving());
    EXPECT_TRUE(requests("custom/saveNewMember").empty());
    Navigator::instance().back();
    BannerService::instance().reset();

    // A member who may add but not edit cannot open the conversion.
    const auto level = api("common/insertOne",
        {{"useModel", "AccessLevel"},
            {"useData",
                {{"accessName", "Adds Only"},
                    {"activityControls", {{"add_data", true}, {"edit_data", false}, {"delete_data", true}}}}}});
    ASSERT_EQ(level.status, 200) << level.body.toStdString();
    ASSERT_EQ(api("common/insertOne",
                  {{"useModel", "AdminStaff"},
                      {"useData",
                          {{"staffName", "Desk Adder"}, {"staffContact", "9000000123"}, {"staffPassword", "adder@123"},
                              {"accessLevel", level.data()["_id"]}}}})
                  .status,
        200);
    // Changes the signed-in member by swapping the stored token and then loading that member's
    // data, which brings the new access level into force. The name check below proves that the
    // switch took place.
    common_utils::setMyStorage("token", client_->signIn("9000000123", "adder@123"));
    QCoro::waitFor(global().fetchUserData());
    ASSERT_EQ(global().staffInfo()->staffName, "Desk Adder");
    ASSERT_TRUE(QTest::qWaitFor([] { return openedForm() == nullptr; }, 5000));
    controller.prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    EXPECT_TRUE(bannerSays(u"Limited Access!"_s));
    // Opening is waited for elsewhere because it does not happen at once, so a moment is allowed
    // here before the form's absence counts.
    QTest::qWait(100);
    EXPECT_EQ(openedForm(), nullptr);
}

TEST_F(PatientEnquiryTest, DeletingFromTheFormClosesTheEnquiryAndRefreshesTheList)
{
    const std::string id = enquiry("Spam Caller");
    auto& controller = ready();
    controller.prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
    ASSERT_TRUE(QTest::qWaitFor([] { return openedForm() != nullptr; }, 5000));
    // Deletes the record that the open form refers to, so the form has to be opened on the enquiry
    // first.
    QCoro::waitFor(api_utils::commonDeleteFormData(&controller, controller.selectedTab()));
    EXPECT_TRUE(bannerSays(u"Enquiry Info Deleted Successfully"_s));
    EXPECT_EQ(openedForm(), nullptr);
    ASSERT_TRUE(settled(controller));
    EXPECT_TRUE(names(controller).empty());
    // The enquiry is still stored, now with status 0, and the check below shows that no patient
    // was made from it.
    EXPECT_EQ(stored("MemberEnquiry", {{"_id", id}})[0]["status"], 0);
    EXPECT_TRUE(stored("MemberInfo", {{"memberName", "Spam Caller"}}).empty());
}

TEST_F(PatientEnquiryTest, TheMedicineRepeatTabEndsEmptyAndSendsNothing)
{
    enquiry("Only In Tab One");
    auto& controller = ready();
    EXPECT_FALSE(controller.tab(1)->isLoading());
    client_->control({{"action", "requestLog"}, {"clear", true}});
    // The second round selects the tab when it is already the current one, so neither a first
    // visit, a repeated selection nor a refresh may leave it loading or send a request.
    for (int round = 0; round < 2; ++round) {
        controller.selectTab(1);
        ASSERT_TRUE(settled(controller, {1})) << round;
        EXPECT_FALSE(controller.tab(1)->moreData()) << round;
        EXPECT_EQ(controller.tab(1)->rows()->rowCount(), 0) << round;
        controller.refresh();
        ASSERT_TRUE(settled(controller, {1})) << round;
    }
    QTest::qWait(100);
    // The log was cleared before the tab was first selected, so an empty list covers both rounds
    // and both refreshes.
    EXPECT_TRUE(requests("common/getAll").empty());
    // Going back shows that the refreshes made on the second tab did not disturb the first tab's
    // rows.
    controller.selectTab(0);
    ASSERT_TRUE(settled(controller));
    EXPECT_EQ(names(controller), std::vector<std::string>{"Only In Tab One"});
}

} // namespace
