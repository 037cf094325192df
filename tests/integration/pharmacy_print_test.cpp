// The pharmacy queue, its poll and its clearing, the print list and the print page against the stand-in clinic
// server, with the clock and the sound channel in the test's hands.

#include "server_suite.h"

#include "app_environment.h"
#include "app_pages.h"
#include "banner_service.h"
#include "clinic_pharmacy_controller.h"
#include "clinic_print_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "date_time_handler.h"
#include "dialog_service.h"
#include "form_model.h"
#include "global_controller.h"
#include "pdf_preview.h"
#include "print_controller.h"
#include "record_rows.h"
#include "timer_source.h"

#include <mivora/channels.h>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Fixture for the pharmacy queue, the print list and, through a subclass, the print page. Each
// test starts from a fresh server and a signed-in client. Time moves when the test advances
// `clock_`, and sounds are counted in `plays_`. Tests add visits on the server, fetch a controller
// from the registry, wait for its list to settle and compare patient names, server records and
// logged requests.
class PharmacyPrintTest : public ServerSuite {
protected:
    void SetUp() override
    {
        freshServer();
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        // Near real time: the sign-in token is checked against this clock.
        clock_.setNow(QDateTime(QDate::currentDate(), QTime(9, 0)));
        // The manual timer source goes in before the dashboard is pushed, so the poll timer
        // started later runs on this clock and fires when a test advances it.
        mivora::TimerSource::install(&clock_);
        // The handler reads `clock_` at each call instead of taking a fixed time, so a later
        // `setNow`, such as the step past midnight in the print list test, is seen at once.
        date_time_handler::setClock([this] { return clock_.now().toUTC(); });
        // The channels in use are kept so that TearDown can put them back; `channels_` is a member
        // and dies with the fixture.
        previousChannels_ = AppEnvironment::instance().channels();
        channels_.registerHandler(
            u"mivora/audio_player"_s, [this](const QString& method, const QVariantMap&, mivora::engine::Reply reply) {
                // Other methods of the audio channel are answered with success too but are not
                // counted, so `plays_` is the number of sounds started.
                if (method == u"play"_s)
                    ++plays_;
                reply.success();
            });
        AppEnvironment::instance().setChannels(&channels_);
        pushDashboard();
        // Both ids are needed by the helpers below: each patient and visit carries the category,
        // and `setClinic` updates the clinic's record by its id.
        category_ = firstId("PatientCategory");
        clinic_ = firstId("BusinessInfo");
        QCoro::waitFor(global().fetchInitData());
        ASSERT_TRUE(global().staffInfo());
        const std::string cabinLevel = cabinLevelId();
        ASSERT_FALSE(cabinLevel.empty());
        // Two cabin doctors are needed to tell a filtered queue from the full one: visits go to
        // the first unless a test names the other.
        doctor_ = added("AdminStaff",
            {{"staffName", "Dr. Asha Verma"}, {"staffContact", "9000000191"}, {"staffPassword", "cabin@191"},
                {"accessLevel", cabinLevel}});
        otherCabin_ = added("AdminStaff",
            {{"staffName", "Dr. Vikram Rao"}, {"staffContact", "9000000192"}, {"staffPassword", "cabin@192"},
                {"accessLevel", cabinLevel}});
        QCoro::waitFor(global().fetchRecords());
        // Exactly the two doctors added above must have reached the client; an empty list would
        // leave the cabin filter without a doctor's name for its title.
        ASSERT_EQ(global().doctorList().size(), 2u);
        quietNotices();
    }
    // Undoes SetUp so that the next test finds no dialog, page, clock or channel of this one. What
    // points into the fixture, namely the channels, the clock function and the timer source, must
    // be detached before its members are destroyed.
    void TearDown() override
    {
        // Answering one dialog may bring up another, so the request id is read again on each pass
        // until none is open.
        while (DialogService::instance().isOpen())
            DialogService::instance().answer(DialogService::instance().requestId(), false);
        const quint64 printPage = printPage_;
        Navigator::instance().reset();
        // Zero means that the test opened no print page.
        if (printPage != 0)
            ControllerRegistry::instance().disposePage(printPage);
        // Zero here means that there is no dashboard page left to dispose; the test that disposes
        // it early sets this itself.
        if (dashboardPage_ != 0)
            ControllerRegistry::instance().disposePage(dashboardPage_);
        ControllerRegistry::instance().find<DashboardController>().stopTimers();
        AppEnvironment::instance().setChannels(previousChannels_);
        // The installed function captures `this`, so it is replaced by an empty one while the
        // fixture still exists.
        date_time_handler::setClock({});
        mivora::TimerSource::install(nullptr);
        BannerService::instance().reset();
    }

    // ISO date counted from the machine's real date, not from `clock_`: `day(-2)` is the day
    // before yesterday, and `day(1)` stays tomorrow even after a test has moved its clock on by a
    // day.
    static std::string day(int offset)
    {
        return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString();
    }

    // Changes clinic settings on the server and then fetches them again, since the update goes
    // round the client and its copy would otherwise keep the old values. Notices queued by that
    // fetch are dropped, because their sound would be counted as a poll's beep.
    void setClinic(const Json& values)
    {
        ASSERT_EQ(
            api("common/updateOne", {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinic_}, {"useData", values}})
                .status,
            200);
        QCoro::waitFor(global().fetchInitData());
        quietNotices();
    }
    // A checked-out visit of a new patient; the patient's e-mail is "<name>@example.in" without spaces.
    std::string visit(const std::string& name, const Json& extra = Json::object())
    {
        const std::string patient = added("MemberInfo",
            {{"memberName", name}, {"memberFavourOf", "S/O"}, {"memberFavourName", "Father"}, {"regNo", "F-" + name},
                {"memberTehsil", "Jagraon"}, {"memberDistrict", "Ludhiana"}, {"patientCategory", category_},
                {"memberEmail", name + "@example.in"}, {"memberContact", "9800000001"}});
        patients_[name] = patient;
        Json data{{"patient", patient}, {"patientCategory", category_}, {"cabin", doctor_}, {"entryType", "repeat"},
            {"appointDate", day(0)}, {"appStatus", "CHECKOUT"}, {"cabinOut", "10:00"}, {"isPaymentDone", true},
            {"vialMedicine", "Placebo"}, {"vialDays", 7}};
        // Values in `extra` replace the defaults above: `{"cabinOut", "09:00"}` takes the place of
        // 10:00, while keys that are not named keep theirs. With no extras the visit is paid,
        // checked out, dated today and in the first doctor's cabin.
        data.update(extra);
        // The id is kept under the patient's name, so names must differ within a test; a second
        // visit of the same name would replace the first in the map.
        return visits_[name] = added("Appointment", data);
    }
    // Asks the server and not the controller's list, so it shows what was really stored, also for
    // visits that the queue does not list.
    bool pharmacyDone(const std::string& name)
    {
        return api("common/getOne", {{"useModel", "Appointment"}, {"useWhere", {{"_id", visits_[name]}}}})
            .data()["isPharmacyDone"]
            .get<bool>();
    }

    // Waits up to 10 s until the first tab has finished loading. Being idle is not enough, as a
    // tab that has not begun is idle too: either a page must have been fetched, which moves
    // `usePage` past 1, or the tab must know that there is no more data. A pending reset means
    // that another load is due.
    template <class C> static bool settled(C& controller)
    {
        const bool done = QTest::qWaitFor(
            [&] {
                return (controller.tab(0)->usePage() > 1 || !controller.tab(0)->moreData())
                    && !controller.tab(0)->isLoading() && !controller.tab(0)->pendingReset;
            },
            10000);
        // The short extra wait runs the event loop once more for work queued by the load; the
        // result is the one taken before it.
        QTest::qWait(50);
        return done;
    }
    // Patient names in the order of the rows, so a comparison checks both the choice and the
    // sorting of the visits.
    template <class C> static std::vector<std::string> names(const C& controller)
    {
        std::vector<std::string> out;
        for (const auto& row : controller.tab(0)->rows()->template records<mivora::Appointment>())
            out.push_back(row.patient.memberName);
        return out;
    }
    // Returns the queue's controller once its poll timer runs and its first load is over. Tests
    // count poll intervals from here, so advancing the clock before the timer is active would miss
    // a tick.
    ClinicPharmacyController& pharmacy()
    {
        auto& controller = ControllerRegistry::instance().find<ClinicPharmacyController>();
        EXPECT_TRUE(QTest::qWaitFor([&] { return controller.syncTimerActive(); }, 5000));
        EXPECT_TRUE(settled(controller));
        return controller;
    }
    // Requests the server saw since the log was last cleared, by operation.
    std::vector<Json> requests(const std::string& operation)
    {
        std::vector<Json> out;
        for (const Json& entry : client_->control({{"action", "requestLog"}})) {
            // Matching the end of the path lets callers give the operation without whatever
            // precedes it; an entry without a path counts as an empty string and is passed over.
            if (entry.value("path", std::string()).ends_with(operation))
                out.push_back(entry["body"]);
        }
        return out;
    }
    // The banner shown once its delay has passed on the test's clock (at most 4 s of it, short of a poll).
    QString banner()
    {
        // Each step moves the test's clock by 200 ms but waits just 50 ms of real time, so 20
        // steps cover 4 s in about one second. The loop ends at the first message, and an empty
        // result means that none came. An older message would be returned at once, so tests reset
        // the service first where that matters.
        for (int step = 0; step < 20 && BannerService::instance().message().isEmpty(); ++step) {
            clock_.advance(200ms);
            QTest::qWait(50);
        }
        return BannerService::instance().message();
    }
    void clearLog() { client_->control({{"action", "requestLog"}, {"clear", true}}); }
    // The start-up loads queue a notice of their own, whose dialog would play the same sound: drops it.
    static void quietNotices()
    {
        global().notices()->clear();
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        while (dashboard.noticeOpen())
            dashboard.acknowledgeNotice();
    }
    // One tick of the poll and the replies it starts.
    void tick(ClinicPharmacyController& controller)
    {
        // Notices go first, because the sound of their dialog would be added to `plays_` and look
        // like a beep of the poll.
        quietNotices();
        clock_.advance(clinic_pharmacy::pollInterval);
        // The advance fires the timer at once, but the reply travels in real time. The wait lets
        // it arrive and start a reload, which `settled` then sees through; without it the list
        // could look settled before the reload began.
        QTest::qWait(300);
        settled(controller);
    }
    // Waits for the confirmation, checks its text and answers it. It returns false if no dialog
    // opens within 5 s. The checks on the text do not end the function, so a wrong message is
    // reported and the dialog is still answered instead of blocking the rest of the test.
    static bool answerDialog(const QString& message, bool accept)
    {
        if (!QTest::qWaitFor([] { return DialogService::instance().isOpen(); }, 5000))
            return false;
        EXPECT_EQ(DialogService::instance().title(), u"Are you sure?"_s);
        EXPECT_EQ(DialogService::instance().message(), message);
        EXPECT_TRUE(DialogService::instance().destructive());
        DialogService::instance().answer(DialogService::instance().requestId(), accept);
        return true;
    }

    mivora::ManualTimerSource clock_;
    mivora::engine::Channels channels_;
    mivora::engine::Channels* previousChannels_ = nullptr;
    // Sounds played since SetUp. It is not set back between ticks, so tests compare running
    // totals.
    int plays_ = 0;
    quint64 printPage_ = 0;
    std::string category_, clinic_, doctor_, otherCabin_;
    // Ids of patients and visits by patient name, filled by `visit`.
    std::map<std::string, std::string> patients_, visits_;
};

TEST_F(PharmacyPrintTest, QueueListsWhatIsToBeHandedOutTopdLastAndHeedsPaymentFirst)
{
    // Bina has the earliest `cabinOut`, 09:00, yet is expected last because of the `topd` entry
    // type; Amar at 10:00 and Chetan at 11:00 keep the order of their times.
    visit("Amar", {{"cabinOut", "10:00"}});
    visit("Bina", {{"cabinOut", "09:00"}, {"entryType", "topd"}});
    visit("Chetan", {{"cabinOut", "11:00"}, {"isPaymentDone", false}, {"appointDate", day(-2)}});
    // Dev, Esha and Farid each miss one condition of the queue: already handed out, dated
    // tomorrow, and still in the cabin.
    visit("Dev", {{"isPharmacyDone", true}});
    visit("Esha", {{"appointDate", day(1)}});
    visit("Farid", {{"appStatus", "CABIN"}});
    // With payment first switched off, Chetan's unpaid visit is listed; it is also two days old,
    // which shows that earlier days are not left out.
    setClinic({{"medAfterPay", false}});
    auto& controller = pharmacy();
    EXPECT_EQ(controller.tab1Title(), u"Pharmacy @ All"_s);
    EXPECT_EQ(names(controller), (std::vector<std::string>{"Amar", "Chetan", "Bina"}));
    EXPECT_EQ(controller.earlierDate(QString::fromStdString(visits_["Chetan"])),
        date_time_handler::myNowDateForUser(QString::fromStdString(day(-2))));
    // A visit of today gives an empty text, so a date marks just the visits left over from another
    // day.
    EXPECT_TRUE(controller.earlierDate(QString::fromStdString(visits_["Amar"])).isEmpty());

    // The same visits under the other setting: Chetan drops out for want of payment, and the rest
    // keep their order.
    setClinic({{"medAfterPay", true}});
    controller.refresh();
    ASSERT_TRUE(settled(controller));
    EXPECT_EQ(names(controller), (std::vector<std::string>{"Amar", "Bina"}));
}

TEST_F(PharmacyPrintTest, PollBeepsOnceForANewEntryReloadsAndStaysQuietOtherwise)
{
    visit("Gita");
    setClinic({{"mutePharmacyNotify", false}});
    auto& controller = pharmacy();
    ASSERT_EQ(names(controller), (std::vector<std::string>{"Gita"}));
    clearLog();

    // The first tick comes 30 s after the screen was ready; the newest entry is listed: one small request only.
    quietNotices();
    // After 29 s nothing may be sent. The `tick` that follows brings the clock to 59 s, which
    // passes the 30 s mark once and stays short of the one at 60 s, so exactly one poll is
    // expected.
    clock_.advance(29s);
    QTest::qWait(200);
    EXPECT_TRUE(requests("common/getAll").empty());
    tick(controller);
    auto polls = requests("common/getAll");
    ASSERT_EQ(polls.size(), 1u);
    // The poll asks for a single visit, the one changed last, and a request count of one shows
    // that no list reload followed it.
    EXPECT_EQ(polls[0]["useLimit"], 1);
    EXPECT_EQ(polls[0]["useSort"], (Json{{"updatedAt", -1}}));
    EXPECT_EQ(plays_, 0);

    // A visit checked out meanwhile: one beep and the list reloads with it; later ticks stay quiet.
    visit("Hari", {{"cabinOut", "12:00"}});
    tick(controller);
    EXPECT_EQ(plays_, 1);
    EXPECT_EQ(names(controller), (std::vector<std::string>{"Gita", "Hari"}));
    // Hari is now in the list, so two more polls find nothing unknown and the count stays at 1.
    tick(controller);
    tick(controller);
    EXPECT_EQ(plays_, 1);

    // Cleared elsewhere: the newest remaining entry is listed, so no sound and no reload.
    ASSERT_EQ(
        api("common/updateOne",
            {{"useModel", "Appointment"}, {"useUpdateWhere", visits_["Hari"]}, {"useData", {{"isPharmacyDone", true}}}})
            .status,
        200);
    clearLog();
    tick(controller);
    // With Hari done, the poll's newest match is Gita, who is already listed. One request means a
    // poll without a reload.
    EXPECT_EQ(plays_, 1);
    EXPECT_EQ(requests("common/getAll").size(), 1u);

    // The payment of an unpaid visit makes it the newest entry of a paid-first queue.
    setClinic({{"medAfterPay", true}});
    visit("Indu", {{"isPaymentDone", false}});
    tick(controller);
    // Indu is unpaid and the queue now asks for payment first, so the poll must not report the
    // visit although it is new.
    EXPECT_EQ(plays_, 1);
    // The payment changes the visit, which makes it both eligible and the one changed last: the
    // next poll beeps, for a total of 2, and the reload also drops Hari.
    client_->setVisitState(visits_["Indu"], {{"isPaymentDone", true}}); // paid at the desk
    tick(controller);
    EXPECT_EQ(plays_, 2);
    EXPECT_EQ(names(controller), (std::vector<std::string>{"Gita", "Indu"}));
}

TEST_F(PharmacyPrintTest, MutedClinicReloadsWithoutSoundAndTheCabinFilterNarrowsThePoll)
{
    // Muted before the controller is fetched. Muting concerns the sound alone: Jaspal must still
    // appear through the reload.
    setClinic({{"mutePharmacyNotify", true}});
    auto& controller = pharmacy();
    EXPECT_TRUE(names(controller).empty());
    visit("Jaspal");
    tick(controller);
    EXPECT_EQ(plays_, 0);
    EXPECT_EQ(names(controller), (std::vector<std::string>{"Jaspal"}));

    // Another cabin's entry is not this cabin's news.
    setClinic({{"mutePharmacyNotify", false}});
    controller.filterHelper(QString::fromStdString(doctor_));
    ASSERT_TRUE(settled(controller));
    EXPECT_EQ(controller.tab1Title(), u"Pharmacy @ Dr. Asha Verma"_s);
    // Sound is on again here, so a beep would be heard if the poll looked beyond the chosen cabin.
    visit("Kiran", {{"cabin", otherCabin_}});
    clearLog();
    tick(controller);
    EXPECT_EQ(plays_, 0);
    const auto polls = requests("common/getAll");
    // One request is the poll itself; a reload would have made it two. The doctor's id in its
    // condition shows that the filter is applied by the server and not to the reply.
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_NE(polls[0]["useWhere"].dump().find(doctor_), std::string::npos);
}

TEST_F(PharmacyPrintTest, APollReplyAfterTheDashboardWasLeftTouchesNothing)
{
    visit("Lakhan");
    auto& controller = pharmacy();
    // Turns null when the controller is destroyed, so the test can watch for its end without
    // touching a dead object.
    QPointer<ClinicPharmacyController> alive(&controller);
    // Meena is not in the loaded list, so a reply that was still handled would beep and reload;
    // with no new visit the test would prove nothing.
    visit("Meena");
    // Holding the reply back for 800 ms leaves time to dispose the page between the request and
    // its answer.
    client_->control({{"action", "delay"}, {"operation", "common/getAll"}, {"ms", 800}});
    clearLog();
    clock_.advance(clinic_pharmacy::pollInterval);
    // The dashboard page leaves while the poll's reply is on its way.
    Navigator::instance().reset();
    ControllerRegistry::instance().disposePage(dashboardPage_);
    // Tells TearDown that this page is already disposed.
    dashboardPage_ = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 3000));
    // Longer than the 800 ms delay, so the reply has arrived by the time the counts are checked.
    QTest::qWait(1200);
    EXPECT_EQ(plays_, 0);
    EXPECT_EQ(requests("common/getAll").size(), 1u); // the poll only: no reload
    // The timer went with its controller.
    clock_.advance(clinic_pharmacy::pollInterval * 3);
    // Three more intervals have passed on the clock; the request count must still be the one from
    // before.
    QTest::qWait(300);
    EXPECT_EQ(requests("common/getAll").size(), 1u);
}

TEST_F(PharmacyPrintTest, AFailedPollShowsTheBannerAndTheNextTickTriesAgain)
{
    auto& controller = pharmacy();
    // Added after the first load, so the visit can reach the list just through a poll that
    // succeeds.
    visit("Nanak");
    // The failure hits one poll; the next tick is answered normally and finds Nanak.
    client_->control({{"action", "fail"}, {"operation", "common/getAll"}, {"status", 500}});
    tick(controller);
    EXPECT_EQ(plays_, 0);
    // Looking for the banner moves the clock by at most 4 s, too little to set off another poll
    // before the list is checked.
    EXPECT_FALSE(banner().isEmpty());
    EXPECT_TRUE(names(controller).empty());
    tick(controller);
    EXPECT_EQ(plays_, 1);
    EXPECT_EQ(names(controller), (std::vector<std::string>{"Nanak"}));
}

TEST_F(PharmacyPrintTest, ClearingOneVisitAndClearingAllAfterConfirmation)
{
    visit("Om");
    visit("Prem");
    visit("Rani", {{"cabin", otherCabin_}});
    // Still in the cabin, so this visit must be missing from the queue and must also be left alone
    // by the clearing of all.
    visit("Sohan", {{"appStatus", "CABIN"}});
    auto& controller = pharmacy();
    ASSERT_EQ(names(controller), (std::vector<std::string>{"Om", "Prem", "Rani"}));

    // "Cancel" sends nothing.
    clearLog();
    controller.clearVisit(QString::fromStdString(visits_["Om"]));
    ASSERT_TRUE(answerDialog(u"Proceed for Om"_s, false));
    // Gives a request sent by mistake time to reach the log before its absence is checked.
    QTest::qWait(200);
    EXPECT_TRUE(requests("common/updateOne").empty());

    controller.clearVisit(QString::fromStdString(visits_["Om"]));
    ASSERT_TRUE(answerDialog(u"Proceed for Om"_s, true));
    // Waiting for the request first matters: the list is still settled from before, so `settled`
    // alone could return ahead of the update and its reload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requests("common/updateOne").empty(); }, 5000));
    ASSERT_TRUE(settled(controller));
    EXPECT_TRUE(pharmacyDone("Om"));
    EXPECT_EQ(names(controller), (std::vector<std::string>{"Prem", "Rani"}));
    EXPECT_EQ(requests("common/updateOne")[0], clinic_pharmacy::clearOneBody(QString::fromStdString(visits_["Om"])));

    // With one cabin shown, "Clear All" still clears every cabin's queue.
    controller.filterHelper(QString::fromStdString(doctor_));
    ASSERT_TRUE(settled(controller));
    ASSERT_EQ(names(controller), (std::vector<std::string>{"Prem"}));
    clearLog();
    // Removes any message left from before, so that `banner` reads the one of this action.
    BannerService::instance().reset();
    controller.clearAll();
    ASSERT_TRUE(answerDialog(u"Proceed for all data"_s, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requests("custom/clearPharmacy").empty(); }, 5000));
    EXPECT_EQ(banner(), u"Pharmacy Cleared Successfully"_s);
    ASSERT_TRUE(settled(controller));
    EXPECT_TRUE(names(controller).empty());
    EXPECT_TRUE(pharmacyDone("Prem"));
    EXPECT_TRUE(pharmacyDone("Rani"));
    // Sohan's visit is not checked out, so the clearing must not mark it as handed out.
    EXPECT_FALSE(pharmacyDone("Sohan"));
    // No doctor's id in the condition, although the list on screen was narrowed to one: this is
    // why Rani, in the other cabin, is cleared as well.
    EXPECT_EQ(requests("custom/clearPharmacy")[0]["useWhere"].dump().find(doctor_), std::string::npos);
}

TEST_F(PharmacyPrintTest, PrintListShowsPaidVisitsOfTheRangeAndOpensTheirDocuments)
{
    visit("Tara", {{"isMedicinePrinted", true}});
    visit("Uday", {{"isPaymentDone", false}});
    visit("Veer", {{"appointDate", day(-3)}});
    visit("Wasim", {{"appStatus", "CABIN"}});
    // Yash meets every condition of the list but is then marked as deleted through `status` 0.
    const std::string gone = visit("Yash");
    ASSERT_EQ(
        api("common/updateOne",
            {{"useModel", "Appointment"}, {"useUpdateWhere", gone}, {"useData", {{"status", 0}}}, {"isDelete", true}})
            .status,
        200);
    auto& controller = ControllerRegistry::instance().find<ClinicPrintController>();
    ASSERT_TRUE(settled(controller));
    EXPECT_EQ(controller.tab1Title(), u"Print & Share"_s);
    // Uday is unpaid, Veer is from three days ago, Wasim is still in the cabin and Yash is
    // deleted, so Tara alone remains for today's range.
    EXPECT_EQ(names(controller), (std::vector<std::string>{"Tara"}));
    EXPECT_EQ(controller.tab(0)->query()["useSort"], "checkInNumber");
    EXPECT_EQ(controller.tab(0)->query()["useLimit"], 1000);

    // A picked range is inclusive of both ends; a visit of another day shows its date.
    controller.range()->pick(
        QDateTime(QDate::currentDate().addDays(-3), QTime(12, 0)), QDateTime(QDate::currentDate(), QTime(12, 0)));
    ASSERT_TRUE(settled(controller));
    // Widening the range brings in Veer and nobody else: the other three are left out for reasons
    // that have nothing to do with the date.
    EXPECT_EQ(names(controller), (std::vector<std::string>{"Tara", "Veer"}));
    EXPECT_EQ(controller.otherDay(QString::fromStdString(visits_["Veer"])),
        date_time_handler::myNowDateForUser(QString::fromStdString(day(-3))));

    // After midnight the first fetch puts the range back on the new day.
    clock_.setNow(clock_.now().addDays(1));
    controller.refresh();
    ASSERT_TRUE(settled(controller));
    // The picked range of four days is gone and both ends are on the new day. `day(1)` matches
    // because it counts from the real date, one day behind the test's clock.
    EXPECT_EQ(controller.fromDate(), QString::fromStdString(day(1)));
    EXPECT_EQ(controller.tillDate(), QString::fromStdString(day(1)));
    // Back to the day of the visits, and the refresh moves the range with it, so Tara's visit is
    // loaded again before it is opened.
    clock_.setNow(clock_.now().addDays(-1));
    controller.refresh();
    ASSERT_TRUE(settled(controller));

    // "Payment Receipt" pushes the print page with the visit's map.
    controller.openPrint(QString::fromStdString(visits_["Tara"]), u"paymentSlip"_s);
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/print"_s);
    printPage_ = Navigator::instance().currentPageId();
    const QVariantMap arguments = Navigator::instance().currentArguments().toMap();
    // `selectedId` holds the patient and `appId` the visit; swapping the two ids would ask for
    // another document.
    EXPECT_EQ(arguments,
        (QVariantMap{{u"selectedId"_s, QString::fromStdString(patients_["Tara"])},
            {u"selectedType"_s, u"paymentSlip"_s}, {u"useEmail"_s, u"Tara@example.in"_s},
            {u"useContact"_s, u"9800000001"_s}, {u"nowBalance"_s, 0},
            {u"appId"_s, QString::fromStdString(visits_["Tara"])}}));
}

// Adds the opening of the print page to the fixture above and reuses its visits, clock, request
// log and clean-up.
class PrintPageTest : public PharmacyPrintTest {
protected:
    // Pushes the page with its arguments before asking for its controller, and notes the page id
    // so that TearDown disposes it.
    PrintController* open(const QVariantMap& arguments)
    {
        Navigator::instance().push(u"/print"_s, arguments);
        printPage_ = Navigator::instance().currentPageId();
        auto* page = &ControllerRegistry::instance().find<PrintController>();
        return page;
    }
    // True as soon as loading ends, also after a failure, so tests check `hasPdf` separately.
    static bool loaded(PrintController* page)
    {
        return QTest::qWaitFor([page] { return !page->isPdfLoading(); }, 10000);
    }
    // The argument map for a visit made by `visit`, with the same e-mail and contact that it
    // stored. The name must have been added before, since an unknown one would give empty ids.
    QVariantMap slip(const std::string& name, const QString& type)
    {
        return print_page::slipArguments(type, QString::fromStdString(patients_[name]),
            QString::fromStdString(name + "@example.in"), u"9800000001"_s, QString::fromStdString(visits_[name]));
    }
};

TEST_F(PrintPageTest, ShowsTheServersPdfUnderTheDocumentsName)
{
    visit("Zora", {{"cabinPotency", "200"}});
    clearLog();
    PrintController* page = open(slip("Zora", u"paymentSlip"_s));
    EXPECT_EQ(page->pdfFileName(), u"paymentSlip.pdf"_s);
    ASSERT_TRUE(loaded(page));
    ASSERT_TRUE(page->hasPdf());
    EXPECT_TRUE(page->generatePdf().startsWith("%PDF"));
    // Opening the bytes in the preview shows that they form a readable one-page document, which
    // the `%PDF` prefix alone does not.
    PdfPreview preview;
    preview.setPdf(page->generatePdf());
    EXPECT_EQ(preview.pageCount(), 1);
    const auto sent = requests("share/getPdf");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], print_page::toJson(slip("Zora", u"paymentSlip"_s)));
}

TEST_F(PrintPageTest, WithoutArgumentsThePageClosesItself)
{
    Navigator::instance().push(u"/print"_s);
    printPage_ = Navigator::instance().currentPageId();
    auto& page = ControllerRegistry::instance().find<PrintController>();
    EXPECT_EQ(page.pdfFileName(), u"document.pdf"_s);
    // The page needs the event loop to leave, so its end is awaited and not checked right after
    // the push.
    EXPECT_TRUE(QTest::qWaitFor([] { return Navigator::instance().currentRoute() == u"/dashboard"_s; }, 3000));
    EXPECT_TRUE(requests("share/getPdf").empty());
}

TEST_F(PrintPageTest, EmailSendsTheConfirmedAddressAndKeepsTheOpeningMap)
{
    visit("Asha");
    PrintController* page = open(slip("Asha", u"medicineSlip"_s));
    ASSERT_TRUE(loaded(page));
    const QByteArray shown = page->generatePdf();
    clearLog();

    page->serverEmail();
    ASSERT_TRUE(page->emailForm());
    FormField* address = page->emailForm()->field(u"useEmail"_s);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->text(), u"Asha@example.in"_s);
    EXPECT_EQ(address->label(), u"Email"_s);
    struct Refused {
        QString typed;
        QString message;
    };
    // One value of blanks and one without an @ sign: each is refused with its own message, and the
    // form stays open so the address can be corrected.
    for (const Refused& r : {Refused{u"  "_s, u"This is Required"_s},
             Refused{u"asha at example"_s, u"This field requires a valid email address."_s}}) {
        address->edit(r.typed);
        EXPECT_FALSE(page->sendEmail());
        EXPECT_TRUE(page->emailForm());
        EXPECT_EQ(address->errorText(), r.message);
    }
    EXPECT_TRUE(requests("share/getPdf").empty());

    address->edit(u"family@example.in"_s);
    ASSERT_TRUE(page->sendEmail());
    EXPECT_FALSE(page->emailForm());
    // Sending goes through the same request as loading, so the page counts as loading from the
    // moment the form closes.
    EXPECT_TRUE(page->isPdfLoading());
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(banner(), u"Email Sent"_s);
    EXPECT_EQ(page->generatePdf(), shown);
    const Json outbox = client_->control({{"action", "outbox"}, {"dbName", server_test::kClinicDb}});
    ASSERT_FALSE(outbox.empty());
    EXPECT_EQ(outbox.back()["to"], "family@example.in");
    // The request is the opening map plus two keys. `useEmail` keeps the patient's stored address,
    // and the one typed travels apart as `useThisEmail`.
    Json expected = print_page::toJson(slip("Asha", u"medicineSlip"_s));
    expected["useThisEmail"] = "family@example.in";
    expected["sendEmail"] = true;
    ASSERT_EQ(requests("share/getPdf").size(), 1u);
    EXPECT_EQ(requests("share/getPdf")[0], expected);

    // A later reload asks for the plain document again.
    clearLog();
    page->layoutHelper();
    ASSERT_TRUE(loaded(page));
    ASSERT_EQ(requests("share/getPdf").size(), 1u);
    // The keys added for the e-mail must not stay in the page's map, or each reload would send the
    // message again.
    EXPECT_FALSE(requests("share/getPdf")[0].contains("sendEmail"));

    // "Cancel" sends nothing.
    page->serverEmail();
    page->closeEmail();
    EXPECT_FALSE(page->emailForm());
    QTest::qWait(100);
    // The log was not cleared after the reload, so the count of one is that reload and the
    // cancelled form added nothing.
    EXPECT_EQ(requests("share/getPdf").size(), 1u);
}

TEST_F(PrintPageTest, AfterAFailureThePageShowsWhatItHadOrARetryNeverAnEndlessSpinner)
{
    visit("Bhola");
    client_->control({{"action", "fail"}, {"operation", "share/getPdf"}, {"status", 500}});
    PrintController* page = open(slip("Bhola", u"medicineSlip"_s));
    ASSERT_TRUE(loaded(page));
    EXPECT_FALSE(page->hasPdf()); // the view offers "Retry"
    EXPECT_FALSE(banner().isEmpty());

    // The retry: the same call that reloads a shown page also fetches the document after a failed
    // first load.
    page->layoutHelper();
    ASSERT_TRUE(loaded(page));
    ASSERT_TRUE(page->hasPdf());
    const QByteArray shown = page->generatePdf();

    // Without the reset, the message of the first failure could be taken for the result of the
    // e-mail.
    BannerService::instance().reset();
    client_->control({{"action", "fail"}, {"operation", "share/getPdf"}, {"status", 500}});
    page->serverEmail();
    page->emailForm()->field(u"useEmail"_s)->edit(u"bhola@example.in"_s);
    ASSERT_TRUE(page->sendEmail());
    ASSERT_TRUE(loaded(page));
    EXPECT_TRUE(page->hasPdf());
    // A failed e-mail must leave the earlier document in place, byte for byte.
    EXPECT_EQ(page->generatePdf(), shown);
    EXPECT_NE(banner(), u"Email Sent"_s);
}

} // namespace
