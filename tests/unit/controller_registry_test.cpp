/*
 * Checks how long controllers live: the registry builds them on demand, ties each to a page or
 * dialog of the navigator, and disposes them once that page has really gone. The test controllers
 * write their steps to one shared log, from which the tests read the order of building and
 * closing. Registry and navigator are shared instances, so the fixture resets both around each
 * test. Leaving a page is only half of a disposal: the view must also report that it has settled,
 * and the deferred deletions must be delivered. Shorter tests cover the route table, the manual
 * clock and the list model.
 */
#include "app_pages.h"
#include "controller_registry.h"
#include "splash_controller.h"
#include "timer_source.h"
#include "variant_list_model.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Shared by the test controllers and cleared in SetUp, so its entries can be compared by position
// within one test.
QStringList lifecycle;

class ProfileController : public Controller {
    Q_OBJECT
public:
    ProfileController() { lifecycle << QStringLiteral("profile built"); }
    void onInit() override
    {
        lifecycle << QStringLiteral("profile init");
        Controller::onInit();
    }
    void onClose() override
    {
        lifecycle << QStringLiteral("profile closed");
        Controller::onClose();
    }
    // Zero in a new object. Tests set it to 5 to tell a kept controller from a fresh one.
    int rows = 0;
};

// Needs the profile: building it builds the profile first when none is live.
class LedgerController : public Controller {
    Q_OBJECT
public:
    // The lookup sits in the initialiser list, so the profile is built and initialised before the
    // body below writes its own entry.
    LedgerController()
        : profile(&ControllerRegistry::instance().find<ProfileController>())
    {
        lifecycle << QStringLiteral("ledger built");
    }
    void onClose() override
    {
        lifecycle << QStringLiteral("ledger closed");
        Controller::onClose();
    }
    // A plain pointer that does not keep the profile alive. It holds good through onClose()
    // because the ledger is closed before the profile.
    ProfileController* profile;
};

class PermanentController : public Controller {
    Q_OBJECT
};

class RegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        lifecycle.clear();
        auto& registry = ControllerRegistry::instance();
        registry.clear();
        Navigator::instance().reset();
        Navigator::instance().attachView(QStringLiteral("/splash"));
        // Registering builds nothing. The first log entry appears when a test looks the type up.
        registry.registerLazy<ProfileController>();
        registry.registerLazy<LedgerController>();
    }
    void TearDown() override
    {
        ControllerRegistry::instance().clear();
        Navigator::instance().reset();
    }
    // The view finished its transitions.
    static void settle()
    {
        Navigator::instance().viewSettled();
        // deleteLater() only posts an event, and no event loop runs in these tests. Without this
        // call a closed controller would still exist when a test checks that it is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(RegistryTest, ControllerBelongsToThePageOnTopAndLeavesWithIt)
{
    auto& registry = ControllerRegistry::instance();
    auto& navigator = Navigator::instance();
    // The second argument becomes the arguments() of the controller that is looked up while this
    // page is on top.
    navigator.push(QStringLiteral("/member-profile"), QStringLiteral("patient-7"));
    auto& profile = registry.find<ProfileController>();
    EXPECT_EQ(profile.arguments(), QVariant(QStringLiteral("patient-7")));
    EXPECT_EQ(&registry.find<ProfileController>(), &profile); // one live instance
    profile.rows = 5;

    // A page pushed on top does not take the profile with it.
    navigator.push(QStringLiteral("/member-accounts"));
    navigator.back();
    settle();
    EXPECT_TRUE(registry.isLive(QStringLiteral("ProfileController")));

    // Leaving the profile page disposes it after the view settled; the next lookup builds a fresh one.
    navigator.back();
    // back() alone disposes nothing, since the page may still be on screen during its exit
    // transition.
    EXPECT_TRUE(registry.isLive(QStringLiteral("ProfileController")));
    // After this call the reference taken above refers to a deleted object, so the checks that
    // follow ask the registry by name.
    settle();
    EXPECT_FALSE(registry.isLive(QStringLiteral("ProfileController")));
    EXPECT_TRUE(lifecycle.contains(QStringLiteral("profile closed")));
    navigator.push(QStringLiteral("/member-profile"));
    EXPECT_EQ(registry.find<ProfileController>().rows, 0);
}

TEST_F(RegistryTest, DependentControllerBuildsWhatItNeedsFirstAndBothLeaveWithThePage)
{
    auto& registry = ControllerRegistry::instance();
    Navigator::instance().push(QStringLiteral("/member-accounts"));
    auto& ledger = registry.find<LedgerController>();
    EXPECT_EQ(ledger.profile, &registry.find<ProfileController>());
    // The ledger's lookup starts first but finishes last: its initialiser asks for the profile,
    // which is built and initialised, and only then does the ledger log itself. The extra lookup
    // in the check above finds the live profile and adds no entry.
    EXPECT_EQ(lifecycle,
        (QStringList{QStringLiteral("profile built"), QStringLiteral("profile init"), QStringLiteral("ledger built")}));
    Navigator::instance().replaceAll(QStringLiteral("/splash"));
    settle();
    EXPECT_FALSE(registry.isLive(QStringLiteral("LedgerController")));
    EXPECT_FALSE(registry.isLive(QStringLiteral("ProfileController")));
    // The one that needed the other goes first.
    EXPECT_EQ(lifecycle.mid(3), (QStringList{QStringLiteral("ledger closed"), QStringLiteral("profile closed")}));
}

TEST_F(RegistryTest, APageThatLeftKeepsItsControllerWhileTheNextPageGetsAFreshOne)
{
    auto& registry = ControllerRegistry::instance();
    auto& navigator = Navigator::instance();
    navigator.push(QStringLiteral("/member-profile"));
    // A QPointer turns null when its object is deleted, so the test can see the disposal without
    // touching freed memory.
    QPointer<ProfileController> leaving(&registry.find<ProfileController>());
    leaving->rows = 5;

    // The old page is still in its exit transition when the new one asks for the same type.
    navigator.replaceAll(QStringLiteral("/member-profile"));
    auto& fresh = registry.find<ProfileController>();
    // Both objects are alive here, so different addresses prove that there are two controllers.
    // After a deletion an address could be used again.
    EXPECT_NE(&fresh, leaving.data());
    EXPECT_EQ(fresh.rows, 0);
    ASSERT_TRUE(leaving);
    EXPECT_FALSE(leaving->isClosed());

    settle();
    EXPECT_FALSE(leaving);
    // One entry, not two: the old page's controller closed, while the new one of the same type was
    // left alone.
    EXPECT_EQ(lifecycle.count(QStringLiteral("profile closed")), 1);
    EXPECT_EQ(&registry.find<ProfileController>(), &fresh);
    EXPECT_FALSE(fresh.isClosed());
}

TEST_F(RegistryTest, PermanentControllersStayAndDialogsCountAsPages)
{
    auto& registry = ControllerRegistry::instance();
    auto* permanent = new PermanentController;
    registry.registerPermanent(permanent);
    const quint64 dialog = Navigator::instance().openDialog();
    // Looked up while the dialog is open, so the controller belongs to the dialog and not to the
    // page beneath it.
    registry.find<ProfileController>();
    Navigator::instance().closeDialog(dialog);
    // A dialog needs no viewSettled() call. Closing it is enough, and only the deferred deletion
    // has to be delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(registry.isLive(QStringLiteral("ProfileController")));

    Navigator::instance().replaceAll(QStringLiteral("/login"));
    settle();
    EXPECT_EQ(&registry.find<PermanentController>(), permanent);
}

// Every page of a route is built with a controller of its own, handed over with the page: two start-up sign-outs
// in a row, a route pushed over itself, and the page below getting its own back once the one above has gone.
TEST_F(RegistryTest, EachPageOfARouteIsHandedItsOwnController)
{
    auto& registry = ControllerRegistry::instance();
    auto& navigator = Navigator::instance();
    mivora::ManualTimerSource clock;
    // Installed before the first splash controller is built, so that timers taken from this source
    // fire only on advance(), which this test never calls.
    mivora::TimerSource::install(&clock);
    registry.registerLazy<SplashController>();
    QSignalSpy pushed(&navigator, &Navigator::pushRequested);
    QSignalSpy replaced(&navigator, &Navigator::replaceAllRequested);
    // Both signals carry the page's controller as their second argument, hence index 1.
    const auto handed = [](const QSignalSpy& spy, qsizetype i) { return spy.at(i).at(1).value<Controller*>(); };

    navigator.showInitialPage();
    navigator.replaceAll(QStringLiteral("/splash"));
    navigator.replaceAll(QStringLiteral("/splash"));
    // The initial page arrives as a push and the two sign-outs as replacements, which gives three
    // pages of the same route.
    ASSERT_EQ(pushed.size(), 1);
    ASSERT_EQ(replaced.size(), 2);
    QPointer<Controller> first(handed(pushed, 0));
    QPointer<Controller> second(handed(replaced, 0));
    QPointer<Controller> third(handed(replaced, 1));
    ASSERT_TRUE(first && second && third);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_NE(first, third);
    // While the two older pages are still leaving, a lookup by type must find the controller of
    // the page on top.
    EXPECT_EQ(&registry.find<SplashController>(), third.data());
    settle();
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->isClosed());

    navigator.push(QStringLiteral("/splash"));
    ASSERT_EQ(pushed.size(), 2);
    QPointer<Controller> above(handed(pushed, 1));
    EXPECT_NE(above, third);
    navigator.back();
    settle();
    EXPECT_FALSE(above);
    ASSERT_TRUE(third);
    // With the upper page gone, the lookup returns to the controller the lower page has had since
    // its start, and builds no new one.
    EXPECT_EQ(&registry.find<SplashController>(), third.data());
    // The clock is a local object, so it is taken out before it goes out of scope.
    mivora::TimerSource::install(nullptr);
}

// With a view, a page's controllers are disposed only after the view has destroyed the page item, however late.
TEST_F(RegistryTest, APageItemThatOutlivesTheTransitionKeepsItsControllerUntilItIsGone)
{
    auto& registry = ControllerRegistry::instance();
    auto& navigator = Navigator::instance();
    navigator.push(QStringLiteral("/member-profile"));
    auto* page = new QObject;
    // Gives the navigator the item that shows the current page. From then on the end of the item
    // decides when the page's controllers may go, not the end of the transition.
    navigator.pageBuilt(page);
    QPointer<ProfileController> profile(&registry.find<ProfileController>());

    navigator.replaceAll(QStringLiteral("/login"));
    navigator.pageBuilt(new QObject(page)); // the next page, gone with the test
    // The view reports that it is idle while the old item still exists. Even after all pending
    // events have run, the profile must remain open.
    navigator.viewIdle();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(profile);
    EXPECT_FALSE(profile->isClosed());

    page->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(profile); // closed on the turn after the page went
    // Disposal takes two passes. This one runs the queued close, and the next delivers the
    // deletion that the close has posted, which processEvents() does not do here.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(profile);
    EXPECT_EQ(lifecycle.count(QStringLiteral("profile closed")), 1);
}

// A page below the top asks for a controller (the dashboard's body under a form page): it belongs to that page
// and stays when the page above leaves.
TEST_F(RegistryTest, AControllerAskedForAPageBelowBelongsToThatPage)
{
    auto& registry = ControllerRegistry::instance();
    auto& navigator = Navigator::instance();
    navigator.push(QStringLiteral("/dashboard"));
    // Read while the dashboard is on top. The id goes on naming that page once another covers it.
    const quint64 below = navigator.currentPageId();
    navigator.push(QStringLiteral("/commonArea"));
    // Names the type by string and the page by id, so the controller is built for the dashboard
    // although another page is on top.
    QPointer<Controller> profile(registry.forPage("ProfileController", below));
    EXPECT_EQ(navigator.pageIdOf(QStringLiteral("/dashboard")), below);
    navigator.back();
    settle();
    ASSERT_TRUE(profile);
    EXPECT_EQ(registry.forPage("ProfileController", below), profile.data());
    navigator.replaceAll(QStringLiteral("/splash"));
    settle();
    EXPECT_FALSE(profile);
    // Zero is the id given for a route that has no page.
    EXPECT_EQ(navigator.pageIdOf(QStringLiteral("/dashboard")), 0u);
}

TEST(RoutesTest, EveryRouteHasAPageAndUnknownNamesGiveTheSplash)
{
    // A fixed count, so adding or removing a route means changing this number too.
    EXPECT_EQ(AppPages::routes().size(), 34u);
    for (const auto& route : AppPages::routes()) {
        EXPECT_TRUE(AppPages::pageFor(route.path).toString().startsWith(QStringLiteral("qrc:/Mivora/")));
        EXPECT_FALSE(AppPages::isPlaceholder(route.path)) << route.path.toStdString();
    }
    EXPECT_EQ(AppPages::pageFor(QStringLiteral("/no-such-page")), AppPages::pageFor(QStringLiteral("/splash")));
    EXPECT_EQ(AppPages::pageFor(QStringLiteral("/splash")).fileName(), QStringLiteral("SplashView.qml"));
}

TEST(ManualTimerSourceTest, FiresInDueOrderAndSkipsStoppedOrOrphanedTimers)
{
    mivora::ManualTimerSource clock;
    QStringList fired;
    auto late = clock.singleShot(10s, nullptr, [&] { fired << QStringLiteral("10s"); });
    auto early = clock.singleShot(5s, nullptr, [&] { fired << QStringLiteral("5s"); });
    auto stopped = clock.singleShot(1s, nullptr, [&] { fired << QStringLiteral("stopped"); });
    auto repeat = clock.periodic(4s, nullptr, [&] { fired << QStringLiteral("tick"); });
    auto* context = new QObject;
    // Tied to a context object that is deleted before the timer is due at 2 s, which must cancel
    // the callback.
    auto orphan = clock.singleShot(2s, context, [&] { fired << QStringLiteral("orphan"); });
    delete context;
    stopped.stop();
    // Nine seconds cover ticks at 4 s and 8 s with the 5 s timer between them. The timers stopped
    // or orphaned beforehand leave no entry.
    clock.advance(9s);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("tick"), QStringLiteral("5s"), QStringLiteral("tick")}));
    // Reaches exactly 10 s, so a timer due at the very end of the step still fires. The next tick
    // would come at 12 s.
    clock.advance(1s);
    EXPECT_EQ(fired.last(), QStringLiteral("10s"));
}

TEST(ManualTimerSourceTest, AHandleMayOutliveItsClock)
{
    auto clock = std::make_unique<mivora::ManualTimerSource>();
    mivora::TimerHandle handle = clock->singleShot(1s, nullptr, [] {});
    // Destroys the clock while the handle is still in scope, which is why the clock is held by a
    // unique_ptr.
    clock.reset();
    handle.stop(); // must not reach into the clock that is gone
    EXPECT_FALSE(handle.active());
}

TEST(VariantListModelTest, PassesTheModelTesterThroughRebuildsAndAppends)
{
    VariantListModel model(dropDownRoles());
    // Attached before the first change, because the tester follows the model's signals and checks
    // each step. In Fatal mode a broken rule aborts the run. The rows go from none to two, three,
    // none and one.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows({dropDownItem(QStringLiteral("a"), QStringLiteral("A")),
        dropDownItem(QStringLiteral("b"), QStringLiteral("B"))});
    model.append(dropDownItem(QStringLiteral("c"), QStringLiteral("C")));
    model.setRows({});
    model.append(dropDownItem(QStringLiteral("d"), QStringLiteral("D")));
    EXPECT_EQ(model.count(), 1);
    // This role holds the label, the second argument of dropDownItem(), while "value" in the next
    // check finds the first.
    EXPECT_EQ(model.data(model.index(0), Qt::UserRole + 1), QVariant(QStringLiteral("D")));
    EXPECT_EQ(model.indexOf(QStringLiteral("value"), QStringLiteral("d")), 0);
}

} // namespace

#include "controller_registry_test.moc"
