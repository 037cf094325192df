// The dashboard controller against the stand-in clinic server: menus of the signed-in member, the day-change
// check and the queued notices, with the clock in the test's hands.

#include "server_suite.h"

#include "app_config.h"
#include "app_environment.h"
#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "date_time_handler.h"
#include "global_controller.h"
#include "login_controls_controller.h"
#include "session_utils.h"
#include "storage_utils.h"
#include "timer_source.h"

#include <mivora/channels.h>

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

using server_test::Json;
using namespace std::chrono_literals;

namespace {

// Gives the operation name the tests compare with: the text after the last "_api/", so
// "clinic_api/common/getOne" becomes "common/getOne". A path without that marker comes back whole.
std::string tail(const std::string& path)
{
    // The 5 added to this position is the length of "_api/".
    const auto at = path.rfind("_api/");
    return at == std::string::npos ? path : path.substr(at + 5);
}

// The controllers come from the registry and outlive each test, so SetUp brings the dashboard to a
// known state and TearDown takes back whatever points into the fixture.
class DashboardControllerTest : public ServerSuite {
protected:
    void SetUp() override
    {
        // A failed sign-in ends SetUp here; the macro turns it into a fatal failure, and the test
        // body is then not run.
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        // Near real time: the sign-in token is checked against this clock.
        clock_.setNow(QDateTime(QDate::currentDate(), QTime(9, 0)));
        mivora::TimerSource::install(&clock_);
        // Timers and dates are read through two separate hooks. Both follow clock_, so one
        // advance() fires the due timers and moves the date with them.
        date_time_handler::setClock([this] { return clock_.now().toUTC(); });
        common_utils::setStyleStorage("showDesktopSideBar", true);
        previousChannels_ = AppEnvironment::instance().channels();
        // Stands in for the audio player: counts the "play" calls and answers every method with
        // success, so no caller is left waiting for a reply.
        channels_.registerHandler(QStringLiteral("mivora/audio_player"),
            [this](const QString& method, const QVariantMap&, mivora::engine::Reply reply) {
                if (method == QStringLiteral("play"))
                    ++plays_;
                reply.success();
            });
        AppEnvironment::instance().setChannels(&channels_);
        Navigator::instance().replaceAll(QStringLiteral("/dashboard"));
        QCoro::waitFor(global().fetchInitData());
        global().notices()->clear();
        // Acknowledge anything a previous test left on screen.
        while (dashboard().noticeOpen())
            dashboard().acknowledgeNotice();
        // Ten seconds is longer than the six-second delay of notices and the tour, so a timer
        // armed during the load runs out here and not inside the test.
        clock_.advance(10s);
        // Align the day-change check with the test clock.
        QCoro::waitFor(dashboard().syncTick());
        // Cleared after the load and the tick above, so that operations() shows only what the test
        // itself causes.
        client_->control({{"action", "requestLog"}, {"clear", true}});
        plays_ = 0;
    }
    void TearDown() override
    {
        // The queue goes first: acknowledging a notice while others wait would lead to the next
        // one being shown.
        global().notices()->clear();
        while (dashboard().noticeOpen())
            dashboard().acknowledgeNotice();
        // channels_ is a member of the fixture and is destroyed with it, so the application must
        // stop pointing at it before that.
        AppEnvironment::instance().setChannels(previousChannels_);
        // The controller outlives this test's clock: its timers must not.
        dashboard().stopTimers();
        // The installed clock captures this fixture and must not be called once the fixture is
        // gone.
        date_time_handler::setClock({});
        mivora::TimerSource::install(nullptr);
        BannerService::instance().reset();
    }

    GlobalController& global() { return ControllerRegistry::instance().find<GlobalController>(); }
    DashboardController& dashboard() { return ControllerRegistry::instance().find<DashboardController>(); }

    // The operations in the order the server logged them, so a test can compare the sequence as
    // well as the content.
    std::vector<std::string> operations()
    {
        std::vector<std::string> out;
        for (const auto& entry : client_->control({{"action", "requestLog"}}))
            out.push_back(tail(entry["path"].get<std::string>()));
        return out;
    }

    // Lets the replies of requests started by timers arrive.
    void settle() { QTest::qWait(300); }

    // Moves only through setNow() and advance(). Server replies still need real time, which is why
    // tests call settle() after advancing it.
    mivora::ManualTimerSource clock_;
    mivora::engine::Channels channels_;
    mivora::engine::Channels* previousChannels_ = nullptr;
    int plays_ = 0;
};

QStringList L(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* text : texts)
        out << QString::fromUtf8(text);
    return out;
}

// Keeps the order of the screens, so comparing the result also checks their order in the menu.
QStringList titles(const std::vector<common_models::ConnectedScreen>& screens)
{
    QStringList out;
    for (const auto& screen : screens)
        out << screen.title;
    return out;
}

// The expected lists hold for the owner's sign-in made in SetUp and depend on the order of the
// entries.
TEST_F(DashboardControllerTest, OwnerGetsEveryMenuEntryAndHomeIsMarkedOpened)
{
    auto& d = dashboard();
    EXPECT_FALSE(d.isMenuLoading());
    EXPECT_EQ(titles(d.topScreens()), L({"Home", "Register/Enquiry", "Clinic OPD", "Payments", "Pharmacy"}));
    EXPECT_EQ(titles(d.sideScreens()),
        L({"Cabin", "Print & Share", "OPD Register", "Patient Enquiry", "Materia Medica", "Notes", "Master"}));
    EXPECT_EQ(titles(d.sideScreens().back().subScreens),
        L({"Chronic Series", "Medicine & Patient", "Calendar & Payment", "Login Controls"}));
    EXPECT_TRUE(d.topScreens().front().wasOpened);
    for (std::size_t i = 1; i < d.topScreens().size(); ++i)
        EXPECT_FALSE(d.topScreens()[i].wasOpened);
    EXPECT_EQ(d.topIcons().size(), 5);
    // Counts the top level only: the four screens under "Master" are not among the seven.
    EXPECT_EQ(d.sideMenuTree().size(), 7);
}

TEST_F(DashboardControllerTest, ChoosingScreensMovesTheBodyAndRefreshesOnlyOpenedOnes)
{
    auto& d = dashboard();
    // Indexes start at zero, so 2 is "Clinic OPD", after "Home" and "Register/Enquiry".
    d.topBottomSelected(2);
    EXPECT_EQ(d.selectedTopIndex(), 2);
    EXPECT_EQ(d.bodyScreenId(), QStringLiteral("clinicOpd"));
    EXPECT_EQ(d.bodyView(), AppPages::pageFor(QStringLiteral("/clinic-opd")).toString());
    // "Master" only groups other screens, so choosing it leaves the body where it was.
    d.globalRoutingControls(QStringLiteral("Master"));
    EXPECT_EQ(d.bodyScreenId(), QStringLiteral("clinicOpd"));
    d.globalRoutingControls(QStringLiteral("Login Controls"));
    EXPECT_EQ(d.activeSideTitle(), QStringLiteral("Login Controls"));
    // A side screen takes over the body without moving the selection in the top menu; choosing a
    // top screen later clears the side title.
    EXPECT_EQ(d.selectedTopIndex(), 2);
    // Home was marked opened by the build: choosing it refreshes the figures at once.
    d.topBottomSelected(0);
    EXPECT_TRUE(d.activeSideTitle().isEmpty());
    EXPECT_EQ(d.bodyScreenId(), QStringLiteral("home"));
    settle();
    const auto seen = operations();
    // Looks for the one operation instead of comparing the whole log, since other requests may
    // stand beside it.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "custom/dashboardData"), seen.end());
    d.logOutHelper();
    EXPECT_EQ(d.selectedTopIndex(), 0);
}

TEST_F(DashboardControllerTest, ChoosingAnOpenedScreenAgainRefreshesItsSelectedTabFromTheFirstPage)
{
    auto& d = dashboard();
    // The first choice only shows the screen.
    d.globalRoutingControls(QStringLiteral("Login Controls"));
    settle();
    EXPECT_TRUE(operations().empty());

    auto& screen = ControllerRegistry::instance().find<LoginControlsController>();
    screen.setSelectedTab(1);
    settle();
    // Drops whatever the tab change sent, so the single request counted below belongs to the
    // second choice of the screen.
    client_->control({{"action", "requestLog"}, {"clear", true}});
    d.globalRoutingControls(QStringLiteral("Login Controls"));
    settle();
    const Json log = client_->control({{"action", "requestLog"}});
    // Must stop the test on a wrong count, because the lines below read log[0].
    ASSERT_EQ(log.size(), 1u) << log.dump();
    EXPECT_EQ(tail(log[0]["path"].get<std::string>()), "common/getAll");
    // The model shows that tab 1 was refreshed and not the first tab; page 1 shows that the list
    // starts over.
    EXPECT_EQ(log[0]["body"]["useModel"], "AccessLevel");
    EXPECT_EQ(log[0]["body"]["usePage"], 1);
}

TEST_F(DashboardControllerTest, RepeatedBuildsLeaveOneDayChangeTimer)
{
    auto& d = dashboard();
    ASSERT_TRUE(d.syncTimerActive());
    // syncTimerActive() would be true with four timers running as well; only an unchanged count of
    // pending timers shows that builds do not pile them up.
    const int pending = clock_.pendingCount();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(d.prepareMenu());
    EXPECT_EQ(clock_.pendingCount(), pending);
    EXPECT_TRUE(d.syncTimerActive());
}

TEST_F(DashboardControllerTest, DayChangeTickReloadsOnlyWhenTheDateChanged)
{
    auto& d = dashboard();
    ASSERT_TRUE(d.prepareMenu()); // ticks at 13:00, 17:00, 21:00 and 01:00 of the next day
    const QString before = d.syncDate();
    // Starting a little after 09:00, three intervals of four hours reach about 21:00, still the
    // same day.
    for (int tick = 0; tick < 3; ++tick) {
        clock_.advance(std::chrono::seconds(DashboardController::syncInterval));
        settle();
        EXPECT_TRUE(operations().empty()) << "a tick on the same day sends nothing";
        EXPECT_EQ(d.syncDate(), before);
    }
    // The fourth interval passes midnight, so this tick finds another date and reloads.
    clock_.advance(std::chrono::seconds(DashboardController::syncInterval));
    settle();
    // Compared in full: a second reload or an extra request would fail here too.
    EXPECT_EQ(operations(), (std::vector<std::string>{"common/getOne", "common/getSoftwareVersion"}));
    EXPECT_EQ(d.syncDate(), clock_.now().date().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_NE(d.syncDate(), before);
}

TEST_F(DashboardControllerTest, DayChangeTickSendsNothingWhileSignedOut)
{
    auto& d = dashboard();
    ASSERT_TRUE(d.prepareMenu());
    const QString before = d.syncDate();
    // With an empty queue nothing would be armed anyway, so the last check needs a waiting notice
    // to mean something.
    global().notices()->append({{QStringLiteral("message"), QStringLiteral("Queued")}});
    common_utils::setMyStorage("token", "");
    // Four ticks pass midnight as in the test above, so the silence comes from being signed out
    // and not from an unchanged date.
    for (int tick = 0; tick < 4; ++tick) {
        clock_.advance(std::chrono::seconds(DashboardController::syncInterval));
        settle();
    }
    EXPECT_TRUE(operations().empty());
    // The stored date stays behind although the day has changed: a signed-out tick does not count
    // the change as handled.
    EXPECT_EQ(d.syncDate(), before);
    EXPECT_FALSE(d.noticePending()) << "no notice is armed for a signed-out tick";
}

TEST_F(DashboardControllerTest, NoticesShowOneAtATimeEachWithTheSound)
{
    auto& d = dashboard();
    auto* notices = global().notices();
    d.showWarningPop();
    EXPECT_FALSE(d.noticePending()) << "an empty queue arms nothing";

    // The repeated text checks that equal notices are kept apart: "First" has to show twice.
    for (const char* text : {"First", "Second", "First"})
        notices->append({{QStringLiteral("message"), QString::fromLatin1(text)}});
    d.showWarningPop();
    d.acknowledgeNotice(); // nothing shown yet: nothing to acknowledge
    EXPECT_EQ(notices->count(), 3);
    // The two steps bracket the six-second delay: closed at 5.9 s, open at 6.1 s.
    clock_.advance(5900ms);
    EXPECT_FALSE(d.noticeOpen());
    clock_.advance(200ms);
    QTest::qWait(50);
    ASSERT_TRUE(d.noticeOpen());
    EXPECT_EQ(d.noticeMessage(), QStringLiteral("First"));
    EXPECT_EQ(plays_, 1);

    // Triggers while one is open (a later tick) never stack a second dialog.
    d.showWarningPop();
    // Brings a real day-change tick while the notice is open, besides the direct call above.
    clock_.advance(std::chrono::seconds(DashboardController::syncInterval));
    QTest::qWait(50);
    EXPECT_EQ(d.noticeMessage(), QStringLiteral("First"));
    EXPECT_EQ(plays_, 1);

    const QStringList expected{QStringLiteral("Second"), QStringLiteral("First")};
    for (const QString& next : expected) {
        d.acknowledgeNotice();
        EXPECT_FALSE(d.noticeOpen());
        // The six seconds count anew from each acknowledgement, so the next notice does not follow
        // at once.
        clock_.advance(6s);
        QTest::qWait(50);
        ASSERT_TRUE(d.noticeOpen());
        EXPECT_EQ(d.noticeMessage(), next);
    }
    // One sound for each of the three notices, and none for the triggers that came while one was
    // open.
    EXPECT_EQ(plays_, 3);
    d.acknowledgeNotice();
    EXPECT_EQ(notices->count(), 0);
    clock_.advance(10s);
    EXPECT_FALSE(d.noticeOpen());
}

TEST_F(DashboardControllerTest, QueueEmptiedWhileArmedShowsNothing)
{
    auto& d = dashboard();
    global().notices()->append({{QStringLiteral("message"), QStringLiteral("Gone")}});
    d.showWarningPop();
    global().notices()->clear();
    // Seven seconds is past the delay, so a notice still due would be open by now.
    clock_.advance(7s);
    EXPECT_FALSE(d.noticeOpen());
    EXPECT_EQ(plays_, 0);
}

TEST_F(DashboardControllerTest, SideBarToggleIsStored)
{
    auto& d = dashboard();
    // SetUp stored true, so the first toggle has to give false.
    ASSERT_TRUE(d.showDesktopSideBar());
    d.changeValue();
    EXPECT_FALSE(d.showDesktopSideBar());
    // The choice is written by the toggle itself; the build below then has to read it and not fall
    // back to showing the bar.
    EXPECT_EQ(common_utils::getStyleStorage("showDesktopSideBar"), Json(false));
    ASSERT_TRUE(d.prepareMenu());
    EXPECT_FALSE(d.showDesktopSideBar()) << "the next build reads the stored choice";
    d.changeValue();
    EXPECT_TRUE(d.showDesktopSideBar());
    EXPECT_EQ(common_utils::getStyleStorage("showDesktopSideBar"), Json(true));
}

TEST_F(DashboardControllerTest, FirstLaunchTourRunsOnceSixSecondsAfterTheMenuShows)
{
    auto& d = dashboard();
    common_utils::setStyleStorage("isFirstLaunch", true);
    d.sideMenuShown();
    // The flag is used up when the menu shows, not when the tour opens six seconds later.
    EXPECT_FALSE(common_utils::styleFlag("isFirstLaunch"));
    clock_.advance(5900ms);
    EXPECT_FALSE(d.tourVisible());
    clock_.advance(200ms);
    EXPECT_TRUE(d.tourVisible());
    d.finishTour();
    // Showing the menu again finds the flag cleared, so waiting past the delay opens no second
    // tour.
    d.sideMenuShown();
    clock_.advance(7s);
    EXPECT_FALSE(d.tourVisible());
}

} // namespace
