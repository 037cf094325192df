// "Calendar & Payment" against the stand-in clinic server: a calendar year created from its weekly pattern and
// single days changed, the year the form proposes (and refusing to save without one), the payment methods added,
// found, changed and deleted, and the shared lookup lists reloaded once after a change.

#include "server_suite.h"
#include "whole_fields.h"

#include "app_pages.h"
#include "banner_service.h"
#include "clinic_calendar.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "date_time_handler.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "global_controller.h"
#include "list_utils.h"
#include "pack_payments_controller.h"
#include "payment_methods.h"

#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the two tabs, calendar days and payment methods, mostly through their shared form page:
// open it, take it from openedForm, edit its fields and save with saveForm. The helpers that read
// the request log or the stored days ask the server, which shows what was really sent and kept.
class PackPaymentsTest : public ServerSuite {
protected:
    void SetUp() override
    {
        // Each case starts on a clinic without a calendar.
        ASSERT_NO_FATAL_FAILURE(freshOnDashboard());
        controller_ = &ControllerRegistry::instance().find<PackPaymentsController>();
        // The ready hook's first calendar page: none stored, so no more to fetch.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !controller_->tab1MoreData(); }, 10000));
        ASSERT_TRUE(settle());
        // Comes last, after the first loads have ended, so that the requests counted in a test are
        // its own.
        client_->control({{"action", "requestLog"}, {"clear", true}});
    }

    void TearDown() override { closePages(); }

    PackPaymentsController& controller() { return *controller_; }

    // No fetch running or waiting on either tab, also a moment later.
    bool settle() { return settled(*controller_, {0, 1}); }

    // The form page the last opener pushed (the new calendar's opens after its year lookup and a short wait),
    // once its Save is enabled (the page's controller is made on its first lookup).
    CommonAreaController* openedForm()
    {
        if (!QTest::qWaitFor([] { return Navigator::instance().currentRoute() == u"/common-area"_s; }, 5000))
            return nullptr;
        auto* page = &ControllerRegistry::instance().find<CommonAreaController>();
        if (!QTest::qWaitFor([] { return !global().isSaving(); }, 2000))
            return nullptr;
        return page;
    }

    // Saves the open form; true once the page has closed and the list is fetched again.
    bool saveForm(CommonAreaController* page)
    {
        page->commonButtonClick();
        // A closed page alone is not enough, as the save has to be over too. The lists are waited
        // for just when both hold; a form that stayed open gives false after 10 seconds.
        const bool closed
            = QTest::qWaitFor([] { return Navigator::instance().depth() == 1 && !global().isSaving(); }, 10000);
        return closed && settle();
    }

    // Whole log entries since the log was last cleared, oldest kept in the log's order. The result
    // is an array even with no match, so callers can ask for its size or emptiness.
    Json requests(const std::string& path)
    {
        Json out = Json::array();
        for (const Json& entry : client_->control({{"action", "requestLog"}}))
            if (entry.value("path", std::string()).ends_with(path))
                out.push_back(entry);
        return out;
    }

    Json days(const Json& where)
    {
        // A limit of 0 lifts the paging, so a full year comes back at once, unlike the list on
        // screen, which holds 100 days at the most after its first fetch.
        return api("common/getAll", {{"useModel", "ClinicCalendar"}, {"useWhere", where}, {"useLimit", 0}})
            .data()["docs"];
    }

    void chooseWeek(FormModel* form, const QStringList& types)
    {
        // The types are given from Monday on. A shorter list fills the remaining weekdays with an
        // empty text, which the form treats as no choice.
        for (qsizetype i = 0; i < pack_payments::weekdays.size(); ++i)
            form->field(pack_payments::weekdays[i])->edit(types.value(i));
    }

    QStringList methodNames()
    {
        QStringList out;
        for (const mivora::PaymentMethods& method : controller_->tab2Data()->records<mivora::PaymentMethods>())
            out << QString::fromStdString(method.methodName);
        return out;
    }

    // Holds a fatal assertion, which leaves just this function. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that the test stops as well.
    void showMethods()
    {
        controller_->selectTab(1);
        ASSERT_TRUE(settle());
    }

    PackPaymentsController* controller_ = nullptr;
};

// Goes from an empty clinic to a stored year: the proposed year, a refused save with one weekday
// missing, the request that goes out, the days stored from it and the days listed. At the end the
// proposal has moved on by one year.
TEST_F(PackPaymentsTest, ANewCalendarProposesThisYearThenTheNextAndCreatesEveryDay)
{
    // Uses the application's own notion of today, so that the proposed year and the first listed
    // day are compared with the same date.
    const QDate today = QDate::fromString(date_time_handler::myTodayDate(), Qt::ISODate);
    const QString thisYear = QString::number(today.year());
    EXPECT_EQ(controller().tab1Data()->count(), 0);

    controller().prepareInputForm(u"NEW"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"New Calendar Info"_s);
    EXPECT_FALSE(page->deleteVisible());
    FormModel* form = page->form();
    FormField* year = form->field(u"entryYear"_s);
    ASSERT_TRUE(year);
    EXPECT_EQ(year->label(), u"Calendar"_s);
    EXPECT_EQ(year->text(), thisYear);
    EXPECT_FALSE(year->enabled()); // proposed, not typed
    // The year and the seven weekdays.
    ASSERT_EQ(form->count(), 8);
    for (const QString& weekday : pack_payments::weekdays) {
        FormField* field = form->field(weekday);
        ASSERT_TRUE(field) << weekday.toStdString();
        EXPECT_EQ(field->kind(), FormField::Kind::Radio);
        EXPECT_EQ(field->label(), weekday);
        EXPECT_EQ(field->choiceIndex(), -1) << "no choice made";
        EXPECT_EQ(field->items().size(), 3);
    }

    // Every weekday needs a type before anything is sent.
    chooseWeek(form, {u"FULL"_s, u"FULL"_s, u"HALF"_s, u"FULL"_s, u"FULL"_s, u"HALF"_s});
    page->commonButtonClick();
    // Nothing is expected to happen, so there is no condition to wait for. The short wait gives a
    // wrongly sent request the time to show in the log.
    QTest::qWait(100);
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    EXPECT_EQ(form->field(u"Sunday"_s)->errorText(), u"This is Required"_s);
    EXPECT_TRUE(requests("custom/saveCalendar").empty());

    form->field(u"Sunday"_s)->edit(u"OFF"_s);
    ASSERT_TRUE(saveForm(page));
    const Json sent = requests("custom/saveCalendar");
    ASSERT_EQ(sent.size(), 1u);
    // The year travels as text, whereas the stored days are looked up by a number just below.
    EXPECT_EQ(sent[0]["body"],
        (Json{{"entryYear", thisYear.toStdString()}, {"Monday", "FULL"}, {"Tuesday", "FULL"}, {"Wednesday", "HALF"},
            {"Thursday", "FULL"}, {"Friday", "FULL"}, {"Saturday", "HALF"}, {"Sunday", "OFF"}}));
    EXPECT_TRUE(
        QTest::qWaitFor([] { return BannerService::instance().message() == u"Calendar Saved Successfully"_s; }, 3000));

    const Json stored = days({{"entryYear", today.year()}});
    // Takes the length from the year itself, 365 or 366 days, so the test also holds in a leap
    // year.
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(QDate(today.year(), 1, 1).daysInYear()));
    // The list shows the days from today on, in date order.
    ASSERT_GT(controller().tab1Data()->count(), 0);
    const auto listed = controller().tab1Data()->records<mivora::ClinicCalendar>();
    EXPECT_EQ(listed.front().entryDate, today.toString(Qt::ISODate).toStdString());
    EXPECT_TRUE(std::is_sorted(
        listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.entryDate < b.entryDate; }));
    // Today counts too, hence the 1: on 30 December one day lies ahead and two are listed.
    const int daysLeft = today.daysTo(QDate(today.year(), 12, 31)) + 1;
    // The first fetch stops at 100 rows. On 1 January a year has at least 365 days left and 100
    // are shown; from late September on the list is shorter than that.
    EXPECT_EQ(controller().tab1Data()->count(), std::min(daysLeft, 100));
    for (const auto& day : listed) {
        const QDate date = QDate::fromString(QString::fromStdString(day.entryDate), Qt::ISODate);
        // Qt counts Monday as 1 and Sunday as 7, so 3 and 6 are the Wednesday and Saturday chosen
        // as HALF above.
        const char* expected = date.dayOfWeek() == 7           ? "OFF"
            : (date.dayOfWeek() == 3 || date.dayOfWeek() == 6) ? "HALF"
                                                               : "FULL";
        EXPECT_EQ(day.entryStatus, expected) << day.entryDate;
    }

    // The next new calendar is the year after.
    controller().prepareInputForm(u"NEW"_s);
    page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->form()->field(u"entryYear"_s)->text(), QString::number(today.year() + 1));
}

// With the lookup failing, the form cannot know which years are stored. It must then open with an
// empty field to type in, and not propose a year that may already exist.
TEST_F(PackPaymentsTest, AFailedYearLookupLeavesTheYearToBeGivenAndNothingIsSavedWithout)
{
    // Set before the form is opened, because the lookup runs on the way to it.
    client_->control({{"action", "fail"}, {"operation", "common/getOne"}, {"status", 500}});
    controller().prepareInputForm(u"NEW"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    FormModel* form = page->form();
    FormField* year = form->field(u"entryYear"_s);
    EXPECT_EQ(year->text(), QString());
    EXPECT_TRUE(year->enabled());
    chooseWeek(form, {u"FULL"_s, u"FULL"_s, u"FULL"_s, u"FULL"_s, u"FULL"_s, u"FULL"_s, u"OFF"_s});

    page->commonButtonClick();
    QTest::qWait(200);
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    EXPECT_EQ(year->errorText(), u"This is Required"_s);
    EXPECT_FALSE(global().isSaving());
    EXPECT_TRUE(requests("custom/saveCalendar").empty());
    // An empty year turned into a number would be 0, so days stored under 0 would mean that the
    // save had gone through after all.
    EXPECT_TRUE(days({{"entryYear", 0}}).empty());

    // A year before or after the calendar's years is refused at its field, as the server refuses it.
    whole_fields::refusedPastEitherEnd(*page, 1, [this] { return requests("custom/saveCalendar").empty(); });
    year->edit(u"2031"_s);
    ASSERT_TRUE(saveForm(page));
    // The same form saves once a year is given, which shows that the refusals before it left
    // nothing blocked. 2031 is not a leap year.
    EXPECT_EQ(days({{"entryYear", 2031}}).size(), 365u);
    EXPECT_TRUE(days({{"entryYear", 0}}).empty());
}

// With days stored up to the last of the calendar's years, the year after is not proposed as it stands: the field
// is open with its message, and nothing is sent until a year the server keeps is given.
TEST_F(PackPaymentsTest, AYearPastTheCalendarsYearsIsRefusedAtItsField)
{
    // Stored straight through the server's interface, as the form is not what is tested yet.
    Json week{{"entryYear", "2100"}};
    for (const QString& weekday : pack_payments::weekdays)
        week[weekday.toStdString()] = "FULL";
    ASSERT_EQ(api("custom/saveCalendar", week).status, 200);
    // The request that filled the year 2100 is in the log too and would spoil the check that the
    // form sent nothing.
    client_->control({{"action", "requestLog"}, {"clear", true}});
    controller().prepareInputForm(u"NEW"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    FormModel* form = page->form();
    FormField* year = form->field(u"entryYear"_s);
    // The lookup finds 2100 as the last stored year and one is added. Unlike a proposal within the
    // calendar's years, the field stays open and already carries its message.
    EXPECT_EQ(year->text(), u"2101"_s);
    EXPECT_TRUE(year->enabled());
    EXPECT_EQ(year->errorText(), u"Invalid Number"_s);
    chooseWeek(form, {u"FULL"_s, u"FULL"_s, u"FULL"_s, u"FULL"_s, u"FULL"_s, u"FULL"_s, u"OFF"_s});
    page->commonButtonClick();
    QTest::qWait(200);
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    EXPECT_TRUE(requests("custom/saveCalendar").empty());

    // An earlier year than the one stored is accepted, so the form does not insist on following
    // the last calendar.
    year->edit(u"2099"_s);
    EXPECT_EQ(year->errorText(), QString());
    ASSERT_TRUE(saveForm(page));
    EXPECT_EQ(days({{"entryYear", 2099}}).size(), 365u);
}

// Changes one day from FULL to OFF and checks that its date and year stay as they were. It also
// follows the lookup flag: it drops to 0 when a day is opened or saved, and the next cell built
// spends it on a single reload.
TEST_F(PackPaymentsTest, ADayChangesItsTypeAloneAndTheLookupsReloadOnceAfter)
{
    const QDate today = QDate::fromString(date_time_handler::myTodayDate(), Qt::ISODate);
    Json week{{"entryYear", QString::number(today.year()).toStdString()}};
    for (const QString& weekday : pack_payments::weekdays)
        week[weekday.toStdString()] = "FULL";
    ASSERT_EQ(api("custom/saveCalendar", week).status, 200);
    // The year was saved behind the controller's back, so the first tab has to be fetched again
    // before it has rows.
    common_utils::resetThenFetchNewData(&controller(), 0, u"server"_s);
    ASSERT_TRUE(settle());
    ASSERT_GT(controller().tab1Data()->count(), 0);
    // A copy, since the list is fetched anew after the save while the old id and date are still
    // needed for the comparisons.
    const mivora::ClinicCalendar first = controller().tab1Data()->records<mivora::ClinicCalendar>().front();
    EXPECT_EQ(first.entryDate, today.toString(Qt::ISODate).toStdString());

    // The first cell built after creation reloads the lookups; more cells do not.
    client_->control({{"action", "requestLog"}, {"clear", true}});
    // Two calls stand for two cells of one redraw; a single request in the log shows that the
    // second did nothing.
    controller().cellBuilt();
    controller().cellBuilt();
    ASSERT_TRUE(QTest::qWaitFor([] { return !global().isRecordsLoading(); }, 5000));
    EXPECT_EQ(requests("common/getMultipleAll").size(), 1u);

    const QString id = QString::fromStdString(first.id);
    controller().prepareInputForm(u"EDIT"_s, id);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"Edit Calendar Info"_s);
    EXPECT_FALSE(page->deleteVisible()); // days are never deleted
    EXPECT_EQ(controller().formEditReference(), id);
    EXPECT_EQ(controller().lookupsReloaded(), 0); // opening a day reloads them on the next redraw
    FormModel* form = page->form();
    ASSERT_EQ(form->count(), 2);
    // In the edit form this field shows the day's full date in the user's format, not a year, and
    // cannot be changed.
    EXPECT_EQ(form->field(u"entryYear"_s)->text(), date_time_handler::myNowDateForUser(today.toString(Qt::ISODate)));
    EXPECT_FALSE(form->field(u"entryYear"_s)->enabled());
    FormField* status = form->field(u"entryStatus"_s);
    EXPECT_EQ(status->label(), date_time_handler::myNowOnlyDayForUser(today.toString(Qt::ISODate)));
    EXPECT_EQ(status->text(), u"FULL"_s);
    status->edit(u"OFF"_s);

    client_->control({{"action", "requestLog"}, {"clear", true}});
    ASSERT_TRUE(saveForm(page));
    const Json sent = requests("common/updateOne");
    ASSERT_EQ(sent.size(), 1u);
    // Just the type is sent, and the record is named by useUpdateWhere. With the date and year
    // left out of the data, the update cannot move the day.
    EXPECT_EQ(sent[0]["body"],
        (Json{{"useModel", "ClinicCalendar"}, {"useWhere", Json::object()}, {"useMessage", "Calendar Info"},
            {"useData", {{"entryStatus", "OFF"}}}, {"useUpdateWhere", first.id}}));
    const Json day = days({{"_id", first.id}});
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0]["entryStatus"], "OFF");
    EXPECT_EQ(day[0]["entryDate"], first.entryDate.str());
    EXPECT_EQ(day[0]["entryYear"], today.year());
    EXPECT_EQ(controller().tab1Data()->records<mivora::ClinicCalendar>().front().entryStatus, "OFF");

    // After the save the next cell reloads the lookups once, and the bill's calendar sees the day off.
    EXPECT_EQ(controller().lookupsReloaded(), 0);
    controller().cellBuilt();
    controller().cellBuilt();
    ASSERT_TRUE(QTest::qWaitFor([] { return !global().isRecordsLoading(); }, 5000));
    EXPECT_EQ(requests("common/getMultipleAll").size(), 1u);
    // Fatal, because front() on an empty list is undefined.
    ASSERT_FALSE(global().clinicCalendar().empty());
    // The reloaded lookups begin with today, the same day that was edited, so the change is
    // visible at the front.
    EXPECT_EQ(global().clinicCalendar().front().entryDate, first.entryDate);
    EXPECT_EQ(global().clinicCalendar().front().entryStatus, "OFF");
}

// Takes a method from its creation to its deletion, with a search in between. Several steps lean
// on earlier ones: the search needs the method added through the form, and the edit needs the full
// list that the last search leaves behind.
TEST_F(PackPaymentsTest, PaymentMethodsAreAddedFoundChangedAndDeleted)
{
    ASSERT_NO_FATAL_FAILURE(showMethods());
    EXPECT_EQ(methodNames(), QStringList{u"Cash"_s});

    // Added through the form.
    controller().prepareInputForm(u"NEW"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"New Payment Method"_s);
    EXPECT_FALSE(page->deleteVisible());
    FormModel* form = page->form();
    EXPECT_EQ(form->field(u"methodName"_s)->label(), u"Payment Method"_s);
    EXPECT_EQ(form->field(u"methodName"_s)->hint(), u"Cash/Paytm/Bank"_s);
    EXPECT_EQ(form->field(u"remarks"_s)->label(), u"Remarks"_s);
    page->commonButtonClick();
    QTest::qWait(100);
    EXPECT_EQ(form->field(u"methodName"_s)->errorText(), u"This is Required"_s);
    form->field(u"methodName"_s)->edit(u"UPI (Bank)"_s);
    form->field(u"remarks"_s)->edit(u"Online"_s);
    ASSERT_TRUE(saveForm(page));
    EXPECT_EQ(methodNames(), (QStringList{u"Cash"_s, u"UPI (Bank)"_s}));
    ASSERT_EQ(requests("common/insertOne").size(), 1u);
    EXPECT_EQ(requests("common/insertOne")[0]["body"]["useData"],
        (Json{{"methodName", "UPI (Bank)"}, {"remarks", "Online"}}));
    // Added on the server directly, so the list does not show them until the next fetch, which the
    // search loop makes. This one differs from the form's entry by its brackets alone.
    added("PaymentMethod", {{"methodName", "UPI Bank"}, {"remarks", "Same Name Without Brackets"}});
    added("PaymentMethod", {{"methodName", "Cheque"}, {"remarks", "Bank (Local)"}});

    // The search matches name or remarks in any case, its characters literally.
    struct Case {
        QString search;
        QStringList names;
    };
    // Read as patterns, "(bank)" would also find "UPI Bank", and "." would find everything. "bank"
    // brings up Cheque through its remarks, "Bank (Local)". The empty search comes last and
    // restores the whole list in order of name.
    const std::vector<Case> cases{
        {u"(bank)"_s, {u"UPI (Bank)"_s}},
        {u"bank"_s, {u"Cheque"_s, u"UPI (Bank)"_s, u"UPI Bank"_s}},
        {u"(LOCAL)"_s, {u"Cheque"_s}},
        {u"."_s, {}},
        {u"upi.*"_s, {}},
        {u"[a-z]"_s, {}},
        {u""_s, {u"Cash"_s, u"Cheque"_s, u"UPI (Bank)"_s, u"UPI Bank"_s}},
    };
    for (const Case& c : cases) {
        controller().setTab2SearchText(c.search);
        common_utils::resetThenFetchNewData(&controller(), 1, u"search"_s);
        ASSERT_TRUE(settle());
        EXPECT_EQ(methodNames(), c.names) << c.search.toStdString();
    }

    // Changed through its edit form.
    const auto methods = controller().tab2Data()->records<mivora::PaymentMethods>();
    const auto upi
        = std::find_if(methods.begin(), methods.end(), [](const auto& m) { return m.methodName == "UPI (Bank)"; });
    ASSERT_NE(upi, methods.end());
    const std::string upiId = upi->id; // the rows are read afresh after each fetch
    const QString id = QString::fromStdString(upiId);
    controller().prepareInputForm(u"EDIT"_s, id);
    page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"Edit Payment Method"_s);
    EXPECT_TRUE(page->deleteVisible());
    EXPECT_EQ(page->form()->field(u"methodName"_s)->text(), u"UPI (Bank)"_s);
    EXPECT_EQ(page->form()->field(u"remarks"_s)->text(), u"Online"_s);
    page->form()->field(u"methodName"_s)->edit(u"Google Pay"_s);
    client_->control({{"action", "requestLog"}, {"clear", true}});
    ASSERT_TRUE(saveForm(page));
    const Json updates = requests("common/updateOne");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["body"]["useUpdateWhere"], upiId);
    // Both fields go out although just the name was edited.
    EXPECT_EQ(updates[0]["body"]["useData"], (Json{{"methodName", "Google Pay"}, {"remarks", "Online"}}));
    EXPECT_TRUE(methodNames().contains(u"Google Pay"_s));
    EXPECT_EQ(controller().lookupsReloaded(), 0);

    // Deleted from its edit form.
    controller().prepareInputForm(u"EDIT"_s, id);
    page = openedForm();
    ASSERT_TRUE(page);
    // Deleting first asks for confirmation. The answer carries the id of the open question, and
    // true confirms it.
    page->askDelete();
    ASSERT_TRUE(DialogService::instance().isOpen());
    DialogService::instance().answer(DialogService::instance().requestId(), true);
    ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().depth() == 1 && !global().isSaving(); }, 10000));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(methodNames().contains(u"Google Pay"_s));
    const auto gone = api("common/getOne", {{"useModel", "PaymentMethod"}, {"useWhere", {{"_id", upiId}}}});
    // The record is still there after the delete, marked by status 0, so the lookup by id finds it
    // while the list leaves it out.
    EXPECT_EQ(gone.data()["status"], 0) << gone.body.toStdString();

    // A method that vanished from the list opens no form.
    controller().prepareInputForm(u"EDIT"_s, id);
    // No event marks a form that does not open, so the test waits briefly and then checks that no
    // page was added.
    QTest::qWait(100);
    EXPECT_EQ(Navigator::instance().depth(), 1);
}

} // namespace
