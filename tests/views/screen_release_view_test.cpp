// Screens that are left let go of what they hold: the real entry offscreen, signed in against the stand-in
// clinic server. A screen of the dashboard's body that another one replaces lets go of its page and keeps its
// controller, which belongs to the dashboard page; a page pushed over the dashboard and left again takes its
// controller and page with it; going round the screens again and again leaves as many controllers and items as
// the first round did. Once the screens are still, what the left ones kept is given back, and they open again
// whole.

#include "server_harness.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "memory_release.h"
#include "screen_choice.h"
#include "screen_table.h"

#include <mivora/engine.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using view_test::findVisible;
using namespace Qt::StringLiterals;

namespace {

int countItems(QQuickItem* item)
{
    int count = 1;
    for (QQuickItem* child : item->childItems())
        count += countItems(child);
    return count;
}

// Live controllers of the screen table's rows.
QStringList liveControllers()
{
    QStringList out;
    for (const screens::Screen& row : screens::table()) {
        const QString name = QString::fromLatin1(row.controller.name());
        if (row.controller && ControllerRegistry::instance().isLive(name))
            out << name;
    }
    return out;
}

} // namespace

class ScreenReleaseViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        server_ = std::make_unique<server_test::ServerProcess>();
        QVERIFY(server_->running());
        server_test::HttpClient client(server_->baseUrl());
        const std::string token = client.signIn(server_test::kOwnerContact, server_test::kOwnerPassword);
        client.acknowledgeVersion(token);
        QString error;
        engine_ = view_test::startSignedIn(window_, server_->baseUrl(), token, u"Notes"_s, error, {1366, 768});
        QVERIFY2(engine_, qPrintable(error));
    }

    void cleanupTestCase()
    {
        engine_.reset();
        server_.reset();
    }

    // The body's screen is replaced by another one from the side menu: the first one's page and rows are
    // destroyed, its controller stays; choosing it again shows a new page over the same controller, refreshed.
    void aScreenLeftInTheBodyLetsGoOfItsPageAndKeepsItsController()
    {
        click(u"sideRow_Login Controls"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"loginControlsPage"_s), 5000);
        QPointer<QQuickItem> page = visible(u"loginControlsPage"_s);
        QPointer<QObject> controller = page->property("controller").value<QObject*>();
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"staffRow_Owner"_s), 10000);
        QPointer<QQuickItem> row = visible(u"staffRow_Owner"_s);

        click(u"sideRow_Notes"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"generalNotesPage"_s), 5000);
        QTRY_VERIFY(!page);
        QTRY_VERIFY(!row);
        QTest::qWait(300);
        QVERIFY(controller);
        QVERIFY(ControllerRegistry::instance().isLive(u"LoginControlsController"_s));
        QVERIFY(ControllerRegistry::instance().isLive(u"GeneralNotesController"_s));

        click(u"sideRow_Login Controls"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"loginControlsPage"_s), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"staffRow_Owner"_s), 10000);
        QCOMPARE(visible(u"loginControlsPage"_s)->property("controller").value<QObject*>(), controller.data());
        QVERIFY(ControllerRegistry::instance().isLive(u"GeneralNotesController"_s));
    }

    // A screen chosen again while it is on show keeps its controller (the dashboard refreshes it).
    void choosingTheScreenOnShowKeepsItsController()
    {
        click(u"sideRow_Notes"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"generalNotesPage"_s), 5000);
        QPointer<QObject> controller = visible(u"generalNotesPage"_s)->property("controller").value<QObject*>();
        QVERIFY(controller);
        click(u"sideRow_Notes"_s);
        QTest::qWait(300);
        QVERIFY(controller);
        QCOMPARE(visible(u"generalNotesPage"_s)->property("controller").value<QObject*>(), controller.data());
    }

    // A page pushed over the dashboard and left again: its page and controller are destroyed once it is gone.
    void aPushedPageThatIsLeftLetsGoOfItsController()
    {
        Navigator::instance().push(u"/chronic-series"_s);
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance().currentRoute() == u"/chronic-series"_s && idle(), 5000);
        QPointer<QQuickItem> page = currentPage();
        QVERIFY(page);
        QPointer<QObject> controller = page->property("controller").value<QObject*>();
        QVERIFY(controller);
        Navigator::instance().back();
        QTRY_VERIFY(!page);
        QTRY_VERIFY(!controller);
        QVERIFY(!ControllerRegistry::instance().isLive(u"ChronicSeriesController"_s));
    }

    // Round after round over the dashboard's screens and a pushed page: the live controllers, the registry's
    // objects and the window's items come back to what the first round left.
    void goingRoundTheScreensAgainLeavesTheCountsFlat()
    {
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        // The dashboard's own and those of the screens of its body stay live; the pushed page's goes.
        QStringList expected;
        for (const screens::Screen& row : screens::table()) {
            if (row.controller
                && (row.route == u"/dashboard"_s || (row.onDashboard() && !row.route.isEmpty() && row.isBuilt())))
                expected << QString::fromLatin1(row.controller.name());
        }
        QStringList firstControllers;
        int firstHeld = -1;
        int firstItems = -1;
        for (int round = 0; round < 3; ++round) {
            for (const screens::Screen& row : screens::table()) {
                if (!row.onDashboard() || row.route.isEmpty())
                    continue;
                QVERIFY2(screens::chooseOnDashboard(dashboard, row), qPrintable(row.route));
                QTRY_COMPARE(dashboard.bodyScreenId(), row.screenId);
                QTest::qWait(50);
            }
            Navigator::instance().push(u"/app-update"_s);
            QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance().currentRoute() == u"/app-update"_s && idle(), 5000);
            Navigator::instance().back();
            QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance().currentRoute() == u"/dashboard"_s && idle(), 5000);
            QTRY_VERIFY(!ControllerRegistry::instance().isLive(u"AppUpdateController"_s));
            for (const QString& name : expected)
                QVERIFY2(liveControllers().contains(name), qPrintable(name));
            QTest::qWait(300);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            BannerService::instance().reset();

            const QStringList controllers = liveControllers();
            const int held = static_cast<int>(ControllerRegistry::instance().children().size());
            // Counted once nothing is being built and the count holds (a slow run's rows may still be coming).
            int items = -1;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const int before = items;
                    QTest::qWait(200);
                    if (!view_test::settleBuilt(&window_))
                        return false;
                    items = countItems(window_.contentItem());
                    return items == before;
                },
                view_test::scaled(10000)));
            if (round == 0) {
                firstControllers = controllers;
                firstHeld = held;
                firstItems = items;
                continue;
            }
            QCOMPARE(controllers, firstControllers);
            QCOMPARE(held, firstHeld);
            QCOMPARE(items, firstItems);
        }
    }

    // Screens left one after another give back what they kept once, when the screens have been still for the
    // quiet time after the last leave; the screen opens again afterwards, rows and all.
    void whenTheScreensAreStillWhatTheLeftOnesKeptIsGivenBackOnce()
    {
        QQmlEngine* qml = qmlEngine(stack());
        QVERIFY(qml);
        auto* memory = qml->findChild<MemoryRelease*>();
        QVERIFY(memory);
        click(u"sideRow_Notes"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"generalNotesPage"_s), 5000);
        QSignalSpy released(memory, &MemoryRelease::released);
        QElapsedTimer sinceLastLeave;
        for (const QString& name : {u"Login Controls"_s, u"Notes"_s, u"Login Controls"_s}) {
            sinceLastLeave.start();
            click(u"sideRow_"_s + name);
            QTest::qWait(500);
        }
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"staffRow_Owner"_s), 10000);
        // The release draws nothing: a still screen stays without frames after it. (The counting ends with `scope`.)
        int framesAfter = 0;
        QObject scope;
        connect(&window_, &QQuickWindow::frameSwapped, &scope, [&] { ++framesAfter; });
        connect(memory, &MemoryRelease::released, &scope, [&] { framesAfter = 0; });
        QVERIFY(released.wait(view_test::scaled(int(MemoryRelease::quietTime.count()) + 5000)));
        // Not counted from the first leave (that would be a second sooner); a coarse timer may fire a little early.
        QVERIFY(sinceLastLeave.elapsed() >= MemoryRelease::quietTime.count() * 9 / 10);
        QVERIFY(!released.wait(1000));
        QCOMPARE(released.count(), 1);
        QCOMPARE(framesAfter, 0);

        click(u"sideRow_Notes"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"generalNotesPage"_s), 5000);
        Navigator::instance().push(u"/chronic-series"_s);
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance().currentRoute() == u"/chronic-series"_s && idle(), 5000);
        Navigator::instance().back();
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance().currentRoute() == u"/dashboard"_s && idle(), 5000);
        QVERIFY(released.wait(view_test::scaled(int(MemoryRelease::quietTime.count()) + 5000)));
        click(u"sideRow_Login Controls"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"loginControlsPage"_s), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"staffRow_Owner"_s), 10000);
    }

private:
    QQuickItem* visible(const QString& name) { return findVisible(window_.contentItem(), name); }
    void click(const QString& name)
    {
        QQuickItem* target = nullptr;
        QVERIFY2(QTest::qWaitFor([&] { return (target = visible(name)) != nullptr; }, view_test::scaled(5000)),
            qPrintable(name));
        view_test::click(&window_, target);
    }
    QQuickItem* stack() { return view_test::findItem(window_.contentItem(), u"pageStack"_s); }
    QQuickItem* currentPage() { return stack()->property("currentItem").value<QQuickItem*>(); }
    bool idle() { return !stack()->property("busy").toBool(); }

    std::unique_ptr<server_test::ServerProcess> server_;
    QQuickWindow window_;
    std::unique_ptr<mivora::engine::Engine> engine_;
};

MIVORA_VIEW_TEST_MAIN(ScreenReleaseViewTest)

#include "screen_release_view_test.moc"
