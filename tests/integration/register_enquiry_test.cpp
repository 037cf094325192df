// The patient register against the stand-in clinic server: searches and filters, registration (new with and
// without its first visit, an old file with its number), the row actions with their pre-checks (a failed one
// stops the action), and the repeat of a prescription with its bill and ledger entries.

#include "server_suite.h"

#include "../whole_number_cases.h"
#include "fault_proxy.h"
#include "ledger_books.h"

#include "app_config.h"
#include "app_pages.h"
#include "banner_service.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "date_time_handler.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "number_format.h"
#include "register_enquiry_controller.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <vector>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Gives a test the ids that its patients and visits refer to, a reader for what the server has
// stored, and helpers that bring the register page into a known state. Tests act through the
// page's controller and then check the stored records, so a page that merely looks right does not
// pass.
class RegisterEnquiryTest : public ServerSuite {
protected:
    void SetUp() override
    {
        // A failed ASSERT inside a helper leaves just that helper; the macro makes it end SetUp as
        // well, before ids are asked for from a state that was not reached.
        ASSERT_NO_FATAL_FAILURE(freshOnDashboard());
        category_ = firstId("PatientCategory");
        clinic_ = firstId("BusinessInfo");
        cash_ = firstId("PaymentMethod");
        const std::string cabinLevel = cabinLevelId();
        doctor_ = added("AdminStaff",
            {{"staffName", "Dr. Asha Verma"}, {"staffContact", "9000000181"}, {"staffPassword", "cabin@181"},
                {"accessLevel", cabinLevel}});
        ASSERT_NO_FATAL_FAILURE(openEveryDay());
        // Fetched last, after the doctor has been added and the days opened, so the fetch comes
        // after both changes.
        QCoro::waitFor(global().fetchRecords());
    }
    // GoogleTest runs this after a test that stopped at an ASSERT too, so its pages are closed as
    // well.
    void TearDown() override { closePages(); }

    // The client's own today as ISO text. Visits and ledger entries written straight to the server
    // use it, so they fall on the same day the page takes for today.
    static std::string today() { return date_time_handler::myTodayDate().toStdString(); }

    // Adds a patient with a full set of fields and returns the id. The contact is made from the
    // length of the name: "Ram Sr" has 6 characters and gets 9861234567, so names of equal length
    // share a contact and a test must not search by it to tell them apart.
    std::string patient(const std::string& name, const Json& extra = Json::object())
    {
        Json data = {{"memberName", name}, {"memberFavourOf", "S/O"}, {"memberFavourName", "Father of " + name},
            {"regNo", "R-" + name}, {"memberContact", "98" + std::to_string(name.size()) + "1234567"},
            {"patientCategory", category_}, {"cabin", doctor_}, {"patientType", "ACUTE"}, {"dayPrice", -1}};
        // Keys in `extra` replace the ones above: {"cabin", ""} gives a patient without a cabin,
        // {"dayPrice", 33.33} takes the place of -1.
        data.update(extra);
        return added("MemberInfo", data);
    }
    // Returns the register's controller once its first load is over. EXPECT is used because an
    // ASSERT needs a function that returns void; a failed wait is reported and the test goes on.
    RegisterEnquiryController& ready()
    {
        auto& controller = ControllerRegistry::instance().find<RegisterEnquiryController>();
        // The load counts as done when the tab has moved past page 1, or when there is no more
        // data, which covers a list that fits on one page.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return controller.tab(0)->usePage() > 1 || !controller.tab(0)->moreData(); }, 10000));
        EXPECT_TRUE(settled(controller));
        return controller;
    }
    // The case appointment dialog of the patient, filled for the day after tomorrow with `advance` in cash; the
    // day, or empty when the dialog did not open.
    QString fillCaseDialog(RegisterEnquiryController& controller, const std::string& patientId, const QString& advance)
    {
        // The patient may have been added after the list was loaded, as in a loop that adds one
        // per round, so the list is fetched anew before the action looks at this patient.
        refetch(controller);
        QCoro::waitFor(controller.runAction(QString::fromStdString(patientId), u"CaseApp"_s));
        if (controller.dialogKind() != u"CaseApp")
            return {};
        // The same text is typed into the field and returned, so a test can later compare the
        // field with it to see that the date was left alone.
        const QString inTwoDays = date_time_handler::serverDateText(
            QDate::fromString(date_time_handler::myTodayDate(), Qt::ISODate).addDays(2));
        edit(controller.dialogForm(), u"caseAppointDate"_s, inTwoDays);
        edit(controller.dialogForm(), u"caseAdvanceAmt"_s, advance);
        edit(controller.dialogForm(), u"casePaymentMethod"_s, QString::fromStdString(cash_));
        return inTwoDays;
    }
    // Loads the first tab again from its start with the search and filters now set, and waits
    // until the page is quiet. The ASSERT ends this helper alone; a caller goes on with its next
    // line.
    static void refetch(RegisterEnquiryController& controller)
    {
        QCoro::waitFor(common_utils::resetThenFetchNewData(&controller, 0, u"search"_s));
        ASSERT_TRUE(settled(controller));
    }
    // The names now listed, sorted so that expectations do not hang on the order of the rows. The
    // order is by character: "Ram (Sr.)" comes before "Ram Sr" because the bracket sorts before
    // the S.
    static std::vector<std::string> names(const RegisterEnquiryController& controller)
    {
        std::vector<std::string> out;
        for (const auto& row : controller.tab(0)->rows()->records<mivora::MemberInfo>())
            out.push_back(row.memberName);
        std::sort(out.begin(), out.end());
        return out;
    }
    int rowOf(const RegisterEnquiryController& controller, const std::string& id)
    {
        const auto rows = controller.tab(0)->rows()->records<mivora::MemberInfo>();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].id == id)
                return static_cast<int>(i);
        }
        return -1;
    }
    // The patient's visits of any kind and day as the server has them, whatever the page shows.
    // Tests count them to tell a booking stored once from one stored twice.
    Json visits(const std::string& patientId)
    {
        return api("common/getAll", {{"useModel", "Appointment"}, {"useWhere", {{"patient", patientId}}}})
            .data()["docs"];
    }
    // The patient's ledger entries from the server. The patient is under `memberId` here, not
    // under `patient` as in a visit.
    Json ledger(const std::string& patientId)
    {
        return api("common/getAll", {{"useModel", "MemberTransaction"}, {"useWhere", {{"memberId", patientId}}}})
            .data()["docs"];
    }
    // Counts the logged requests whose path ends with `operation`. The log runs from its last
    // clearing, so a test that wants to prove that nothing was sent clears it first.
    std::size_t requests(const std::string& operation)
    {
        std::size_t count = 0;
        for (const Json& entry : client_->control({{"action", "requestLog"}}))
            count += entry["path"].get<std::string>().ends_with(operation) ? 1 : 0;
        return count;
    }

    // Ids as text. The first three belong to records already stored; the doctor is added anew in
    // SetUp.
    std::string category_, clinic_, cash_, doctor_;
};

// One list narrowed step by step: first text, both texts, second text alone, cabin, date range. A
// step starts from what the one before left set, so a filter that should no longer count has to be
// cleared before the next is tried.
TEST_F(RegisterEnquiryTest, TheTwoSearchesTheStoredFieldAndTheCabinFilterTheList)
{
    patient("Ram (Sr.)", {{"memberEmail", "ram@example.com"}});
    patient("Ram Sr");
    patient("Sita", {{"regNo", "F-9"}, {"cabin", ""}});
    auto& controller = ready();
    EXPECT_EQ(names(controller), (std::vector<std::string>{"Ram (Sr.)", "Ram Sr", "Sita"}));

    // An opening bracket without its partner would be an error in a regular expression. The text
    // must be matched literally, which finds the one name holding "(Sr." and leaves out "Ram Sr".
    controller.search()->setFirstSearchText(u"(Sr."_s);
    refetch(controller);
    EXPECT_EQ(names(controller), std::vector<std::string>{"Ram (Sr.)"});
    EXPECT_EQ(controller.tab1SearchText(), u"(Sr."_s);

    // "ram" in lower case fits both Rams, and the second text, looked for in the e-mail, leaves
    // the one who has an address. This shows that the two searches are joined by "and" and that
    // case does not matter.
    controller.search()->setFirstSearchText(u"ram"_s);
    controller.search()->setSearchPattern(u"memberEmail"_s);
    controller.search()->setSecondSearchText(u"example"_s);
    refetch(controller);
    EXPECT_EQ(names(controller), std::vector<std::string>{"Ram (Sr.)"});

    // With the first text empty the second works alone, and the tab's search text becomes that
    // second one.
    controller.search()->setFirstSearchText(QString());
    controller.search()->setSearchPattern(u"regNo"_s);
    controller.search()->setSecondSearchText(u"F-9"_s);
    refetch(controller);
    EXPECT_EQ(names(controller), std::vector<std::string>{"Sita"});
    EXPECT_EQ(controller.tab1SearchText(), u"F-9"_s);

    // The second text is cleared first, or it would still keep the list at Sita. She has no cabin,
    // so the doctor's filter leaves the two Rams.
    controller.search()->setSecondSearchText(QString());
    controller.filterHelper(QString::fromStdString(doctor_));
    ASSERT_TRUE(settled(controller));
    EXPECT_EQ(controller.tab1Title(), u"Patients @ Dr. Asha Verma"_s);
    EXPECT_EQ(names(controller), (std::vector<std::string>{"Ram (Sr.)", "Ram Sr"}));

    // "Show Data" clears the cabin; a range of yesterday shows none of today's registrations.
    controller.chooseDateType(u"Date-Range"_s);
    ASSERT_TRUE(settled(controller));
    EXPECT_EQ(controller.tab1Title(), u"Patients @ All"_s);
    EXPECT_EQ(names(controller).size(), 3u);
    const QString yesterday = date_time_handler::serverDateText(
        QDate::fromString(date_time_handler::myTodayDate(), Qt::ISODate).addDays(-1));
    // The same day at both ends makes a range of one day. No cabin is passed, so an empty list can
    // come from the dates alone.
    controller.range()->setRange(yesterday, yesterday);
    controller.filterHelper(QString());
    ASSERT_TRUE(settled(controller));
    EXPECT_TRUE(names(controller).empty());
}

// Saves three patients through the same form and checks the stored record, its visits and its
// number after each. A last form with a missing field shows that a refusal keeps the form and lets
// the desk try again.
TEST_F(RegisterEnquiryTest, RegistrationSavesNewPatientsWithOrWithoutAVisitAndOldFilesWithTheirNumber)
{
    ASSERT_EQ(api("common/updateOne",
                  {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinic_}, {"useData", {{"allowOldReg", true}}}})
                  .status,
        200);
    // The clinic was changed on the server behind the client, so its initial data is fetched again
    // before a form is opened that depends on the setting.
    QCoro::waitFor(global().fetchInitData());
    auto& controller = ready();
    // An empty `regNo` means that the number is to be assigned on saving; `visits` is the count of
    // appointments expected afterwards.
    struct Case {
        const char* name;
        bool giveAppointment;
        const char* registrationType;
        const char* regNo;
        std::size_t visits;
    };
    for (const Case& item : {Case{"Kiran Bala", true, "NEW", "", 1}, Case{"Mohan Lal", false, "NEW", "", 0},
             Case{"Old Timer", false, "OLD", "OF-12", 0}}) {
        QCoro::waitFor(controller.openForm(0, u"NEW"_s, QString()));
        FormModel* form = openedForm();
        ASSERT_TRUE(form);
        fillNewPatient(form, QString::fromLatin1(item.name), category_, doctor_);
        edit(form, u"giveAppointment"_s, item.giveAppointment);
        edit(form, u"registrationType"_s, QString::fromLatin1(item.registrationType));
        // The number can be typed for an old file alone; for a new patient the field is disabled,
        // since the number comes with the save.
        EXPECT_EQ(form->field(u"regNo"_s)->enabled(), std::string(item.registrationType) == "OLD") << item.name;
        edit(form, u"regNo"_s, QString::fromLatin1(item.regNo));
        // True does not mean that the form was accepted: the form without a district below gets
        // true as well. The banner tells how it went.
        ASSERT_TRUE(common_utils::innerPageValidation(&controller)) << item.name;
        ASSERT_TRUE(bannerSays(u"Patient Registered Successfully"_s)) << item.name;
        // Cleared so that the next round cannot pass on this round's success message.
        BannerService::instance().reset();
        ASSERT_TRUE(settled(controller));

        const Json saved
            = api("common/getOne", {{"useModel", "MemberInfo"}, {"useWhere", {{"memberName", item.name}}}}).data();
        ASSERT_TRUE(saved.is_object()) << item.name;
        EXPECT_EQ(saved["memberTehsil"], "Khanna");
        EXPECT_EQ(visits(saved["_id"].get<std::string>()).size(), item.visits) << item.name;
        // The assigned number is not known here, so it is enough that there is one; an old file
        // must keep exactly the number typed.
        if (std::string(item.regNo).empty())
            EXPECT_NE(saved["regNo"], "") << item.name;
        else
            EXPECT_EQ(saved["regNo"], item.regNo);
    }

    // Without a district the form stays open with its banner.
    QCoro::waitFor(controller.openForm(0, u"NEW"_s, QString()));
    FormModel* form = openedForm();
    fillNewPatient(form, u"No District"_s, category_, doctor_);
    edit(form, u"memberDistrictHelp"_s, QString());
    ASSERT_TRUE(common_utils::innerPageValidation(&controller));
    EXPECT_TRUE(bannerSays(u"District is Required"_s));
    // The same pointer shows that the form was not closed and rebuilt, so what was typed is still
    // there. The saving flag must be down too, or a corrected form could not be sent.
    EXPECT_EQ(openedForm(), form);
    EXPECT_FALSE(global().isSaving());
}

// A single history of three patients in which later steps rest on earlier ones. "Booked" keeps
// today's pending visit throughout, "Fresh" is checked in halfway and is therefore refused at the
// end, and "Later" gets a future visit and then a case visit. Moving a step changes what the
// following ones find.
TEST_F(RegisterEnquiryTest, TheRowActionsCheckFirstAndAFailedCheckStopsThem)
{
    const std::string booked = patient("Booked");
    const std::string fresh = patient("Fresh");
    added("Appointment",
        {{"patient", booked}, {"patientCategory", category_}, {"cabin", doctor_}, {"entryType", "en"},
            {"appointDate", today()}, {"appointTime", "09:00"}, {"appStatus", "PENDING"}});
    auto& controller = ready();

    // Already booked today: "Already in OPD", no dialog.
    BannerService::instance().reset();
    QCoro::waitFor(controller.runAction(QString::fromStdString(booked), u"CheckIn"_s));
    EXPECT_TRUE(bannerSays(u"Already in OPD"_s));
    EXPECT_FALSE(DialogService::instance().isOpen());

    // A check that fails stops the check-in: no dialog, no booking.
    BannerService::instance().reset();
    // Makes the server fail the lookup that the action does first. A failure armed here is used up
    // by the action: it is armed again for the next one, and the check-in further down goes
    // through. visits() reads with common/getAll and is not touched by it.
    client_->control({{"action", "fail"}, {"operation", "common/getOne"}});
    QCoro::waitFor(controller.runAction(QString::fromStdString(fresh), u"CheckIn"_s));
    EXPECT_FALSE(DialogService::instance().isOpen());
    EXPECT_EQ(visits(fresh).size(), 0u);
    client_->control({{"action", "fail"}, {"operation", "common/getOne"}});
    QCoro::waitFor(controller.runAction(QString::fromStdString(fresh), u"FutureApp"_s));
    EXPECT_TRUE(controller.dialogKind().isEmpty());

    // Checked in after the confirmation.
    auto checkIn = controller.runAction(QString::fromStdString(fresh), u"CheckIn"_s);
    // The action was started without waiting for it, because it stays suspended until the dialog
    // is answered. Waiting for it at once would block before the answer below is given.
    ASSERT_TRUE(QTest::qWaitFor([] { return DialogService::instance().isOpen(); }, 5000));
    EXPECT_EQ(DialogService::instance().message(), u"Proceed for Fresh"_s);
    // The answer names the request it is for, taken from the dialog now open.
    DialogService::instance().answer(DialogService::instance().requestId(), true);
    // The rest of the action, with the booking, runs after the answer, so the task must end before
    // the visits are counted.
    QCoro::waitFor(std::move(checkIn));
    ASSERT_EQ(visits(fresh).size(), 1u);
    EXPECT_EQ(visits(fresh)[0]["appStatus"], "CHECKIN");

    // A future visit: "Give" at first, "Update" with its date once booked.
    const std::string later = patient("Later");
    ASSERT_TRUE(settled(controller));
    // "Later" was added after the list had been loaded, so the list is fetched again before an
    // action is run on that row.
    refetch(controller);
    QCoro::waitFor(controller.runAction(QString::fromStdString(later), u"FutureApp"_s));
    ASSERT_EQ(controller.dialogKind(), u"FutureApp"_s);
    EXPECT_EQ(controller.dialogAction(), u"Give Appointment"_s);
    const QString inTwoDays = date_time_handler::serverDateText(
        QDate::fromString(date_time_handler::myTodayDate(), Qt::ISODate).addDays(2));
    edit(controller.dialogForm(), u"appointDate"_s, inTwoDays);
    // A true result together with an empty dialog kind is the mark of a finished save; a save that
    // fails returns false and leaves the dialog open.
    EXPECT_TRUE(QCoro::waitFor(controller.saveDialog()));
    EXPECT_TRUE(controller.dialogKind().isEmpty());
    ASSERT_EQ(visits(later).size(), 1u);
    EXPECT_EQ(visits(later)[0]["appStatus"], "PENDING");
    QCoro::waitFor(controller.runAction(QString::fromStdString(later), u"FutureApp"_s));
    EXPECT_EQ(controller.dialogAction(), u"Update Appointment"_s);
    EXPECT_EQ(controller.dialogForm()->field(u"appointDate"_s)->text(), inTwoDays);
    // Closed without saving, so the visit stays as booked and the next action starts with no
    // dialog open.
    controller.closeDialog();

    // A case visit with its advance on the ledger.
    ASSERT_TRUE(settled(controller));
    QCoro::waitFor(controller.runAction(QString::fromStdString(later), u"CaseApp"_s));
    ASSERT_EQ(controller.dialogKind(), u"CaseApp"_s);
    EXPECT_EQ(controller.dialogForm()->field(u"caseMakeChronic"_s)->text(), u"NO"_s);
    edit(controller.dialogForm(), u"caseAppointDate"_s, inTwoDays);
    edit(controller.dialogForm(), u"caseAdvanceAmt"_s, u"250"_s);
    edit(controller.dialogForm(), u"casePaymentMethod"_s, QString::fromStdString(cash_));
    EXPECT_TRUE(QCoro::waitFor(controller.saveDialog()));
    // The case visit is added next to the future visit, though both are for the same day. The
    // ledger has one entry, from the advance, since the future visit brought none.
    EXPECT_EQ(visits(later).size(), 2u);
    ASSERT_EQ(ledger(later).size(), 1u);
    EXPECT_EQ(ledger(later)[0]["transAmount"], 250.0);

    // Direct for a patient who is checked in today: refused; for one pending today: the prescription page.
    ASSERT_TRUE(settled(controller));
    // The same message was shown earlier in this test, so it is cleared to make sure that this
    // refusal is the one seen.
    BannerService::instance().reset();
    QCoro::waitFor(controller.runAction(QString::fromStdString(fresh), u"Direct"_s));
    EXPECT_TRUE(bannerSays(u"Already in OPD"_s));
    EXPECT_NE(Navigator::instance().currentRoute(), u"/prescription"_s);
    // "Booked" still has the pending visit of today, as the refused check-in at the top changed
    // nothing. That lets the action through to the prescription page, with the entry type in its
    // arguments.
    QCoro::waitFor(controller.runAction(QString::fromStdString(booked), u"tOpd"_s));
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/prescription"_s);
    EXPECT_EQ(Navigator::instance().currentArguments().toMap().value(u"entryType"_s), u"TOPD"_s);
}

// A case visit whose reply was lost is booked once, with one advance, when the dialog is confirmed again.
TEST_F(RegisterEnquiryTest, ACaseVisitWhoseReplyWasLostIsBookedOnce)
{
    const std::string lost = patient("Lost Reply");
    auto& controller = ready();
    ASSERT_FALSE(fillCaseDialog(controller, lost, u"250"_s).isEmpty());

    // Put between client and server after the dialog has been filled, so the page loads and
    // lookups before it go straight to the server.
    FaultProxy proxy(server_->port());
    app_config::setApiBase(proxy.baseUrl());
    // The request gets through and is carried out, but its reply does not come back. The client
    // cannot tell this from a request that was never stored, which is the case under test.
    proxy.breakRequests("custom/giveCaseApp", FaultProxy::Fault::LoseReply, 1500);
    EXPECT_FALSE(QCoro::waitFor(controller.saveDialog()));
    proxy.heal();
    EXPECT_EQ(controller.dialogKind(), u"CaseApp"_s) << "the dialog stays for another try";
    EXPECT_EQ(visits(lost).size(), 1u) << "the first send was stored";
    const bool again = QCoro::waitFor(controller.saveDialog());
    // The proxy ends with this test, so the client is pointed back at the server before then;
    // later requests would otherwise go to a port that no longer answers.
    app_config::setApiBase(server_->baseUrl());
    EXPECT_TRUE(again) << "the second confirmation is answered with the first one's answer";
    EXPECT_TRUE(controller.dialogKind().isEmpty());
    EXPECT_EQ(visits(lost).size(), 1u);
    // A second booking would show here as a second entry of 250, even if the visits were counted
    // right.
    ASSERT_EQ(ledger(lost).size(), 1u);
    EXPECT_EQ(ledger(lost)[0]["transAmount"], 250.0);
}

// A case visit booked with an advance of 500 whose reply was lost, confirmed again with 600: the server refuses the
// change. The dialog stays on what was booked and says, under the advance and in the banner, that the 600 was
// not saved; confirming then gets the booking's own answer. One visit, one advance of 500.
TEST_F(RegisterEnquiryTest, ACaseVisitChangedAfterALostReplyShowsWhatWasBooked)
{
    const std::string lost = patient("Changed Advance");
    auto& controller = ready();
    const QString inTwoDays = fillCaseDialog(controller, lost, u"500"_s);
    ASSERT_FALSE(inTwoDays.isEmpty());
    // Kept to check later that the dialog still works on this very form and was not opened afresh.
    FormModel* form = controller.dialogForm();

    FaultProxy proxy(server_->port());
    app_config::setApiBase(proxy.baseUrl());
    proxy.breakRequests("custom/giveCaseApp", FaultProxy::Fault::LoseReply);
    EXPECT_FALSE(QCoro::waitFor(controller.saveDialog()));
    proxy.heal();
    ASSERT_EQ(visits(lost).size(), 1u);
    // The lost reply may have left a message of its own; the banner checked below must come from
    // the refusal.
    BannerService::instance().reset();

    // The visit is already stored with 500, so this send differs from what the server has for it.
    edit(form, u"caseAdvanceAmt"_s, u"600"_s);
    EXPECT_FALSE(QCoro::waitFor(controller.saveDialog()));
    EXPECT_EQ(controller.dialogKind(), u"CaseApp"_s) << "the dialog stays on what was booked";
    ASSERT_EQ(controller.dialogForm(), form);
    // The field goes back from the 600 typed to the 500 stored, while the date, which was not
    // changed, stays the same.
    EXPECT_EQ(form->field(u"caseAdvanceAmt"_s)->text(), u"500"_s);
    EXPECT_EQ(form->field(u"caseAppointDate"_s)->text(), inTwoDays);
    EXPECT_EQ(
        form->field(u"caseAdvanceAmt"_s)->errorText(), u"Stored: \u20b9500.00. Your \u20b9600.00 was not saved."_s);
    EXPECT_TRUE(bannerSays(
        u"Saved Before Your Change. Stored: Advance Amount \u20b9500.00. Your \u20b9600.00 was not saved."_s))
        << BannerService::instance().message().toStdString();
    EXPECT_EQ(visits(lost).size(), 1u);
    ASSERT_EQ(ledger(lost).size(), 1u);
    EXPECT_EQ(ledger(lost)[0]["transAmount"], 500.0);

    BannerService::instance().reset();
    // The form holds 500 again, the same as the first send, so this confirmation is answered as
    // the booking itself and closes the dialog without a new visit or entry.
    EXPECT_TRUE(QCoro::waitFor(controller.saveDialog())) << "the booking's own answer";
    app_config::setApiBase(server_->baseUrl());
    EXPECT_TRUE(controller.dialogKind().isEmpty());
    EXPECT_TRUE(bannerSays(u"Case Appointment Booked Successfully"_s))
        << BannerService::instance().message().toStdString();
    EXPECT_EQ(visits(lost).size(), 1u);
    ASSERT_EQ(ledger(lost).size(), 1u);
    EXPECT_EQ(ledger(lost)[0]["transAmount"], 500.0);
}

// What was not booked stays in words, under the advance and in a banner that does not hide itself, until the desk
// edits the advance, confirms again or closes the dialog; then both go.
TEST_F(RegisterEnquiryTest, WhatWasNotBookedStaysUntilTheDeskDealsWithIt)
{
    // `deal` is one way for the desk to settle the message. It gets both controller and form, and
    // a case uses the one it needs.
    struct Case {
        const char* name;
        std::function<void(RegisterEnquiryController&, FormModel*)> deal;
    };
    const std::vector<Case> cases{
        {"Edited Advance",
            [](RegisterEnquiryController&, FormModel* form) { edit(form, u"caseAdvanceAmt"_s, u"550"_s); }},
        {"Confirmed Again",
            [](RegisterEnquiryController& desk, FormModel*) { EXPECT_TRUE(QCoro::waitFor(desk.saveDialog())); }},
        {"Closed Dialog", [](RegisterEnquiryController& desk, FormModel*) { desk.closeDialog(); }},
    };
    // The rounds share one controller, so a round has to end with the dialog closed and the client
    // back on the server. A new patient per round keeps the counts and bookings apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BannerService::instance().reset();
        const std::string lost = patient(c.name);
        auto& controller = ready();
        ASSERT_FALSE(fillCaseDialog(controller, lost, u"500"_s).isEmpty());
        // Confirming or closing may delete the form. The QPointer then turns null, and the check
        // at the end of the round is skipped instead of reading a deleted object.
        QPointer<FormModel> form = controller.dialogForm();
        FaultProxy proxy(server_->port());
        app_config::setApiBase(proxy.baseUrl());
        proxy.breakRequests("custom/giveCaseApp", FaultProxy::Fault::LoseReply);
        EXPECT_FALSE(QCoro::waitFor(controller.saveDialog()));
        proxy.heal();
        edit(form, u"caseAdvanceAmt"_s, u"600"_s);
        EXPECT_FALSE(QCoro::waitFor(controller.saveDialog()));
        const QString words
            = u"Saved Before Your Change. Stored: Advance Amount \u20b9500.00. Your \u20b9600.00 was not saved."_s;
        EXPECT_TRUE(bannerSays(words)) << BannerService::instance().message().toStdString();
        QTest::qWait(2500); // longer than a warning shows by itself
        // The message is still the same after the wait, so it is held and not on a timer.
        EXPECT_EQ(BannerService::instance().message(), words);
        EXPECT_EQ(
            form->field(u"caseAdvanceAmt"_s)->errorText(), u"Stored: \u20b9500.00. Your \u20b9600.00 was not saved."_s);

        c.deal(controller, form);
        // Both are checked: no message may be left held, and the one on show must have changed.
        EXPECT_EQ(BannerService::instance().heldCount(), 0);
        EXPECT_NE(BannerService::instance().message(), words);
        // Applies when the dialog is still open, as after an edit of the advance. The text under
        // the field may then say something else, but no longer that the amount was not saved.
        if (form && !controller.dialogKind().isEmpty()) {
            EXPECT_FALSE(form->field(u"caseAdvanceAmt"_s)->errorText().contains(u"was not saved"_s));
        }
        // Editing the advance leaves the dialog open, so it is closed here for the next round;
        // after the other two ways it is closed already.
        controller.closeDialog();
        app_config::setApiBase(server_->baseUrl());
    }
}

// A repeat paid 500 whose reply was lost, saved again with 600 paid: the second send goes under the same request
// key and the server refuses the change. The form stays on what was stored and says, under the paid amount and in
// the banner, that the 600 was not saved; Save then gets the stored repeat's own answer. One repeat visit, one
// debit, one credit of 500.
TEST_F(RegisterEnquiryTest, ARepeatChangedAfterALostReplyShowsWhatWasStored)
{
    const std::string p = patient("Lost Repeat");
    // A repeat is made from an earlier prescription, so the patient needs a visit that was checked
    // out. Without one the action ends with a banner and no form.
    added("Appointment",
        {{"patient", p}, {"patientCategory", category_}, {"cabin", doctor_}, {"entryType", "en"},
            {"appointDate", "2026-01-05"}, {"appStatus", "CHECKOUT"}, {"vialDays", 4}, {"vialMedicine", "Vial"}});
    auto& controller = ready();
    QCoro::waitFor(controller.runAction(QString::fromStdString(p), u"Repeat"_s));
    FormModel* form = controller.repeatForm();
    ASSERT_TRUE(form);
    // The page is built, as on screen: its Save sends under the form's request key.
    ASSERT_TRUE(QTest::qWaitFor([&] { return openedForm() == form; }, 5000));
    edit(form, u"repeatPrescription"_s, form->field(u"repeatPrescription"_s)->items()[0].toMap().value(u"value"_s));
    edit(form, u"paidAmount"_s, u"500"_s);
    edit(form, u"paymentMethod"_s, QString::fromStdString(cash_));
    // Counted by entry type, so the earlier visit, stored as "en", is left out and 1 means exactly
    // one repeat.
    auto repeats = [&] {
        const Json all = visits(p);
        return std::count_if(all.begin(), all.end(), [](const Json& visit) { return visit["entryType"] == "repeat"; });
    };
    // The credited amounts themselves: a second payment would lengthen the list, and a changed one
    // would show 600 in place of 500.
    auto credits = [&] {
        std::vector<double> amounts;
        for (const Json& entry : ledger(p)) {
            if (entry["transType"] == "Credit")
                amounts.push_back(entry["transAmount"].get<double>());
        }
        return amounts;
    };

    FaultProxy proxy(server_->port());
    app_config::setApiBase(proxy.baseUrl());
    proxy.breakRequests("custom/repeatPrescription", FaultProxy::Fault::LoseReply);
    EXPECT_FALSE(QCoro::waitFor(controller.saveRepeatMedicine()));
    proxy.heal();
    // A single request was broken, so the repeat found below was stored by that one send.
    EXPECT_EQ(proxy.broken(), 1);
    ASSERT_EQ(repeats(), 1) << "the first send was stored";
    // The debit for the repeat and the credit for the 500 paid.
    ASSERT_EQ(ledger(p).size(), 2u);
    // The whole ledger is kept, so the comparison at the end also catches a change in a text or
    // date, not just in the amounts.
    const Json stored = ledger(p);
    BannerService::instance().reset();

    edit(form, u"paidAmount"_s, u"600"_s);
    EXPECT_FALSE(QCoro::waitFor(controller.saveRepeatMedicine())) << "the change is refused, not a new repeat";
    EXPECT_EQ(openedForm(), form) << "the form stays on what was stored";
    EXPECT_EQ(form->field(u"paidAmount"_s)->text(), u"500"_s);
    EXPECT_EQ(form->field(u"paidAmount"_s)->errorText(), u"Stored: \u20b9500.00. Your \u20b9600.00 was not saved."_s);
    EXPECT_TRUE(
        bannerSays(u"Saved Before Your Change. Stored: Paid Amount \u20b9500.00. Your \u20b9600.00 was not saved."_s))
        << BannerService::instance().message().toStdString();
    EXPECT_EQ(repeats(), 1);
    EXPECT_EQ(credits(), std::vector<double>{500.0});

    BannerService::instance().reset();
    // The paid amount is back at 500, so the form matches the stored repeat and gets its answer.
    EXPECT_TRUE(QCoro::waitFor(controller.saveRepeatMedicine())) << "the stored repeat's own answer";
    app_config::setApiBase(server_->baseUrl());
    // After the successful save the page is left, which the test sees by another form, or none,
    // being the open one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return openedForm() != form; }, 5000));
    EXPECT_EQ(repeats(), 1);
    EXPECT_EQ(ledger(p), stored);
    EXPECT_EQ(credits(), std::vector<double>{500.0});
}

// Follows one repeat from the clinic's settings to the ledger with round numbers: 30 a day for 10
// days is 300, less 10 per cent is 270, plus 50 in additional charges is 320. With 100 paid, 220
// remains.
TEST_F(RegisterEnquiryTest, ARepeatBillsTheDaysAndPutsTheRemarksOnTheLedgerEvenWhenTypedLast)
{
    ASSERT_EQ(api("common/updateOne",
                  {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinic_},
                      {"useData", {{"acuteDaily", 30}, {"medicineChargeDays", 0}, {"editCostPerDay", true}}}})
                  .status,
        200);
    // Brings the rate and charge days just set on the server into the client before the form
    // computes with them.
    QCoro::waitFor(global().fetchInitData());
    const std::string none = patient("Never Seen");
    const std::string seen = patient("Seen Before", {{"discount", 10}});
    added("Appointment",
        {{"patient", seen}, {"patientCategory", category_}, {"cabin", doctor_}, {"entryType", "en"},
            {"appointDate", "2026-01-05"}, {"appStatus", "CHECKOUT"}, {"vialDays", 14}, {"vialMedicine", "Vial"},
            {"cabinPotency", "200"}});
    auto& controller = ready();

    BannerService::instance().reset();
    QCoro::waitFor(controller.runAction(QString::fromStdString(none), u"Repeat"_s));
    EXPECT_TRUE(bannerSays(u"No Previous Prescription"_s));
    // With no earlier visit there is nothing to repeat, so no form may be made; a form left half
    // set up would let the desk save an empty repeat.
    EXPECT_FALSE(controller.repeatForm());

    QCoro::waitFor(controller.runAction(QString::fromStdString(seen), u"Repeat"_s));
    FormModel* form = controller.repeatForm();
    ASSERT_TRUE(form);
    // The clinic's setting of 0 charge days comes out as 1.
    EXPECT_EQ(controller.medicineChargeDays(), 1);
    EXPECT_EQ(form->field(u"costPerDay"_s)->text(), u"30.0"_s) << "-1 is the clinic's daily rate";
    ASSERT_EQ(form->field(u"repeatPrescription"_s)->items().size(), 1);
    // The first prescription offered is chosen by its value. The choice fills the days from that
    // visit, 14 here, which the desk can then change.
    edit(form, u"repeatPrescription"_s, form->field(u"repeatPrescription"_s)->items()[0].toMap().value(u"value"_s));
    EXPECT_EQ(form->field(u"medicineDays"_s)->text(), u"14"_s);
    edit(form, u"medicineDays"_s, u"2.5"_s);
    // Days are whole numbers, so 2.5 is refused although it is a valid number.
    EXPECT_FALSE(form->field(u"medicineDays"_s)->validate());
    edit(form, u"medicineDays"_s, u"10"_s);
    edit(form, u"additionalCharges"_s, u"50"_s);
    edit(form, u"paidAmount"_s, u"100"_s);
    edit(form, u"paymentMethod"_s, QString::fromStdString(cash_));
    // The remarks come last, with no other field changed after them.
    form->field(u"additionalRemarks"_s)->setValue(u"Courier"_s);
    // The total is the medicine alone, 30 x 10, before discount and additional charges; those
    // enter the balance: 300 - 30 + 50 - 100 = 220.
    EXPECT_EQ(form->field(u"medicineTotal"_s)->text(), u"300.0"_s);
    EXPECT_EQ(form->field(u"currentBalance"_s)->text(), u"220.0"_s);

    ASSERT_TRUE(QCoro::waitFor(controller.saveRepeatMedicine()));
    const Json entries = ledger(seen);
    ASSERT_EQ(entries.size(), 2u);
    // The order of the entries is not assumed: the type decides which amount and text to expect.
    // The remark "Courier" must stand as the name of the 50 in both texts, though it was the last
    // thing typed.
    for (const Json& entry : entries) {
        if (entry["transType"] == "Debit") {
            EXPECT_EQ(entry["transAmount"], 320.0);
            EXPECT_EQ(entry["transDescription"],
                "REPEAT PHARMACY TOTAL [Medicine Charges : 300.0 + Courier : 50.0 - Discount Amount : 30.0]");
        } else {
            EXPECT_EQ(entry["transAmount"], 100.0);
            EXPECT_EQ(entry["transDescription"],
                "PAID AMOUNT FOR REPEAT PHARMACY TOTAL [Medicine Charges : 300.0 + Courier : 50.0 - Discount Amount : "
                "30.0]");
        }
    }
    const Json all = visits(seen);
    const auto repeat
        = std::find_if(all.begin(), all.end(), [](const Json& visit) { return visit["entryType"] == "repeat"; });
    // Must hold before the iterator is read below; at the end there is no visit to look at.
    ASSERT_NE(repeat, all.end());
    // The repeat takes the 10 days typed and not the 14 of the old visit, while the medicine is
    // carried over from it.
    EXPECT_EQ((*repeat)["vialDays"], 10);
    EXPECT_EQ((*repeat)["vialMedicine"], "Vial");
}

// Amounts that do not come out even are followed through the form, the refusals and the ledger, to
// show that all of them round at the same places. The form is brought back to valid values after
// each group of refusals, since the later figures build on it.
TEST_F(RegisterEnquiryTest, ARepeatSendsTwoDecimalsRefusesNegativeMoneyAndTheLedgerAgrees)
{
    const std::string p = patient("Nirmal", {{"dayPrice", 33.33}, {"discount", 7.5}});
    added("Appointment",
        {{"patient", p}, {"patientCategory", category_}, {"cabin", doctor_}, {"entryType", "en"},
            {"appointDate", "2026-01-05"}, {"appStatus", "CHECKOUT"}, {"vialDays", 3}, {"vialMedicine", "Vial"}});
    // A debt from before the repeat, which the form must add to its balance as 20.01.
    added("MemberTransaction",
        {{"memberId", p}, {"transAmount", 20.01}, {"transType", "Debit"}, {"transDescription", "Earlier"},
            {"transDate", today()}, {"transSource", "Payment"}, {"entryType", "Service"}});
    auto& controller = ready();
    QCoro::waitFor(controller.runAction(QString::fromStdString(p), u"Repeat"_s));
    FormModel* form = controller.repeatForm();
    ASSERT_TRUE(form);
    // The previous balance may arrive after the form has opened. The figures below include it, so
    // they are not read before it is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.oldBalance() == 20.01; }, 5000));
    edit(form, u"repeatPrescription"_s, form->field(u"repeatPrescription"_s)->items()[0].toMap().value(u"value"_s));
    EXPECT_EQ(form->field(u"medicineDays"_s)->text(), u"3"_s);
    // 33.33 a day for 3 days at 7.5 per cent: a discount of 7.5, not 7.49925.
    EXPECT_EQ(form->field(u"medicineTotal"_s)->text(), u"99.99"_s);
    EXPECT_EQ(form->field(u"medicineTotal"_s)->label(), u"Medicine Total with 7.5% Discount @ 7.5"_s);
    // 99.99 - 7.5 = 92.49 for the repeat, and the earlier 20.01 makes 112.5.
    EXPECT_EQ(form->field(u"currentBalance"_s)->text(), u"112.5"_s);

    // Money below 0 is refused at the field and nothing is sent.
    client_->control({{"action", "requestLog"}, {"clear", true}});
    // So is every text the server refuses; nothing is computed from it.
    for (const QString& name : {u"additionalCharges"_s, u"paidAmount"_s}) {
        // Besides a negative amount there are 1e400, which is beyond the range of a double, the
        // words inf and nan, which number parsers may accept, and 12.5 behind 37 zeros, whose
        // value would be harmless but whose text is refused.
        for (const QString& typed : QStringList{u"-50"_s, u"1e400"_s, u"inf"_s, u"nan"_s,
                 QString(QString(37, u'0') + u"12.5"_s), u"9999999.995"_s, u"-9999999.995"_s}) {
            const QString before = form->field(name)->text();
            edit(form, name, typed);
            const std::string what = name.toStdString() + " " + typed.toStdString();
            EXPECT_EQ(form->field(name)->errorText(), u"Invalid Number"_s) << what;
            // A figure worked out from a refused text would mislead the desk, so the balance goes
            // blank and the label loses its discount until the field is valid again.
            EXPECT_EQ(form->field(u"currentBalance"_s)->text(), QString()) << what;
            EXPECT_EQ(form->field(u"medicineTotal"_s)->label(), u"Medicine Total"_s) << what;
            EXPECT_FALSE(QCoro::waitFor(controller.saveRepeatMedicine())) << what;
            // The old value is put back, so the next text is tried on a valid form and its refusal
            // is due to that text alone.
            edit(form, name, before);
        }
    }
    EXPECT_EQ(form->field(u"medicineTotal"_s)->label(), u"Medicine Total with 7.5% Discount @ 7.5"_s);

    // Days past ten years are refused at the field, and nothing is computed from them.
    edit(form, u"medicineDays"_s, u"3651"_s);
    EXPECT_EQ(form->field(u"medicineDays"_s)->errorText(), u"Invalid Number"_s);
    EXPECT_EQ(form->field(u"currentBalance"_s)->text(), QString());
    EXPECT_FALSE(QCoro::waitFor(controller.saveRepeatMedicine()));
    edit(form, u"medicineDays"_s, u"3650"_s);
    EXPECT_EQ(form->field(u"medicineDays"_s)->errorText(), QString());
    // Days as the server reads a visit's days: what it keeps is computed with, what it refuses blanks the figures.
    std::vector<whole_numbers::Case> days = whole_numbers::boundCases();
    days.insert(days.end(), std::begin(whole_numbers::texts), std::end(whole_numbers::texts));
    // The table is shared and covers other fields too; the entries for a visit's days are the ones
    // that apply here. `kept` says whether the server accepts the text and `stored` what it makes
    // of it.
    for (const whole_numbers::Case& c : days) {
        if (c.key != "vialDays")
            continue;
        edit(form, u"medicineDays"_s, QString::fromStdString(c.typed));
        EXPECT_EQ(form->field(u"medicineDays"_s)->errorText(), c.kept ? QString() : u"Invalid Number"_s) << c.typed;
        // The expected total is worked out from the stored number and not from the text typed: 3
        // days give 33.33 x 3 = 99.99. A refused text must leave the total empty rather than 0.
        EXPECT_EQ(form->field(u"medicineTotal"_s)->text(),
            c.kept ? common_utils::realText(common_utils::roundToTwoDecimals(33.33 * double(c.stored))) : QString())
            << c.typed;
        EXPECT_EQ(form->field(u"currentBalance"_s)->text().isEmpty(), !c.kept) << c.typed;
        // The controller reports 0 days for a refused text, not the last valid number.
        EXPECT_EQ(controller.medicineDays(), c.kept ? c.stored : 0) << c.typed;
    }
    // Back to 3 days, on which the 112.5 in the steps below depends.
    edit(form, u"medicineDays"_s, u"3"_s);
    EXPECT_EQ(form->field(u"medicineDays"_s)->errorText(), QString());

    // A paid amount with three decimals: the balance of the 42.49 the ledger keeps.
    edit(form, u"paidAmount"_s, u"42.485"_s);
    // 42.485 is rounded to 42.49 before it is subtracted. Subtracting first would give 70.015,
    // which need not agree with the ledger to the last paisa.
    EXPECT_EQ(form->field(u"currentBalance"_s)->text(), u"70.01"_s); // 112.5 - 42.49
    // Pay Full Amount whatever the paid amount holds.
    edit(form, u"paidAmount"_s, u"1e400"_s);
    // The amount comes from what is owed, 92.49 + 20.01, and not from the field, so a text that
    // cannot be read does not stand in the way and its error goes too.
    form->field(u"paidAmount"_s)->runAction();
    EXPECT_EQ(form->field(u"paidAmount"_s)->text(), u"112.5"_s);
    EXPECT_EQ(form->field(u"paidAmount"_s)->errorText(), QString());
    edit(form, u"paidAmount"_s, u"0"_s);
    // None of the saves tried on a refused form got as far as the server.
    EXPECT_EQ(requests("custom/repeatPrescription"), 0u);

    // Pay Full Amount: the repeat and the previous balance; again, the same.
    edit(form, u"paidAmount"_s, u"50"_s);
    form->field(u"paidAmount"_s)->runAction();
    EXPECT_EQ(form->field(u"paidAmount"_s)->text(), u"112.5"_s);
    EXPECT_EQ(form->field(u"currentBalance"_s)->text(), u"0.0"_s);
    // The balance is 0 after the first press. Taking the amount from the remaining balance would
    // now set it to 0, so the second press shows that the full sum is used.
    form->field(u"paidAmount"_s)->runAction();
    EXPECT_EQ(form->field(u"paidAmount"_s)->text(), u"112.5"_s);
    edit(form, u"paymentMethod"_s, QString::fromStdString(cash_));
    ASSERT_TRUE(QCoro::waitFor(controller.saveRepeatMedicine())) << BannerService::instance().message().toStdString();

    // The earlier debit of 20.01 has another source and is passed over; the two entries of the
    // repeat remain.
    for (const Json& entry : ledger(p)) {
        if (entry["transSource"] != "Repeat")
            continue;
        // The debit is the repeat alone, 99.99 - 7.5. The credit also pays off the earlier 20.01
        // and is therefore larger.
        EXPECT_EQ(entry["transAmount"], entry["transType"] == "Debit" ? 92.49 : 112.5) << entry.dump();
        // The end is compared because the credit puts its own words in front of the text that the
        // debit has.
        EXPECT_TRUE(entry["transDescription"].get<std::string>().ends_with(
            "REPEAT PHARMACY TOTAL [Medicine Charges : 99.99 - Discount Amount : 7.5]"))
            << entry.dump();
    }
    // Three entries: 20.01 and 92.49 as debits against 112.5 as credit, so the ledger and the
    // balance must both come to 0 exactly.
    const ledger_books::Books books = ledger_books::read(*client_, token_, p);
    EXPECT_EQ(books.entries, 3u);
    EXPECT_EQ(books.ledger, 0);
    EXPECT_EQ(books.balance, 0);
}

// The front desk's search over a register of 50,000 patients, from the submitted text to the rows decoded, and
// the longest time the event loop went without a turn meanwhile. Filling the register takes minutes: it runs when
// MIVORA_LARGE_REGISTER is set.
TEST_F(RegisterEnquiryTest, ASearchOverFiftyThousandPatientsKeepsTheWindowTurning)
{
    if (qEnvironmentVariableIsEmpty("MIVORA_LARGE_REGISTER"))
        GTEST_SKIP() << "set MIVORA_LARGE_REGISTER to fill and search a register of 50,000 patients";
    constexpr int kPatients = 50000;
    QNetworkAccessManager network;
    // Patients are posted 200 at a time and the replies awaited before the next batch, which makes
    // 250 rounds and keeps the number of open requests bounded.
    for (int start = 0; start < kPatients; start += 200) {
        std::vector<QNetworkReply*> replies;
        for (int i = start; i < std::min(kPatients, start + 200); ++i) {
            QNetworkRequest request(QUrl(server_->baseUrl() + u"tarnWell/_api/common/insertOne"_s));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token_));
            // The fields are built from the running number, so the searches below have known
            // answers: contact 9000012345 belongs to patient 12345 alone.
            const Json data = {{"memberName", "Patient " + std::to_string(i)}, {"regNo", std::to_string(100000 + i)},
                {"memberContact", std::to_string(9000000000LL + i)},
                {"memberFavourName", "Father " + std::to_string(i)}, {"patientCategory", category_},
                {"cabin", doctor_}};
            replies.push_back(network.post(
                request, QByteArray::fromStdString(Json{{"useModel", "MemberInfo"}, {"useData", data}}.dump())));
        }
        for (QNetworkReply* reply : replies) {
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            // The signal is connected before the check, and the loop is run just for a reply still
            // under way. A finished reply does not signal again, so waiting for it would hang.
            if (!reply->isFinished())
                loop.exec();
            ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            reply->deleteLater();
        }
    }
    auto& controller = ready();
    // The event loop's turns, every 5 ms: the longest gap is how long the window would have stood still.
    QElapsedTimer clock;
    // Milliseconds on `clock`: the time of the latest turn and the widest gap between two turns so
    // far.
    qint64 last = 0, longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    // From a few matches through a single one to a great many ("father 3" fits every number
    // starting with 3) and none at all, since the cost may lie in the search or in decoding the
    // rows.
    for (const QString& typed : {u"Patient 4999"_s, u"9000012345"_s, u"father 3"_s, u"no such name"_s}) {
        controller.search()->setFirstSearchText(typed);
        clock.restart();
        // Reset together with the clock; an old value here would make the first gap negative.
        last = 0;
        longest = 0;
        tick.start(5);
        // Started without waiting; settled() turns the event loop, which lets the timer measure
        // while the search runs.
        controller.resetThenFetch(0, u"search"_s);
        ASSERT_TRUE(settled(controller));
        const qint64 shown = clock.elapsed();
        tick.stop();
        std::printf("search \"%s\" over %d patients: %d rows in %lld ms; longest event-loop gap %lld ms\n",
            typed.toUtf8().constData(), kPatients, controller.tab(0)->rows()->count(), static_cast<long long>(shown),
            static_cast<long long>(longest));
        // An idle loop turns about every 5 ms. A gap of 250 ms or more means that something held
        // the window's thread that long in one go.
        EXPECT_LT(longest, 250) << typed.toStdString();
    }
}

} // namespace
