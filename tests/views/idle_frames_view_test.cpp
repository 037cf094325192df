// A screen at rest draws nothing: once a screen has settled (its page in place, its list loaded, the banners
// gone) the window renders no frame while nothing on it changes. An animation left running where nothing shows
// (a list growing a highlight it does not have, the looping picture of another tab's empty list) keeps the window
// drawing; frames are counted, so a slow machine only makes the rest longer.

#include "server_harness.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "list_controller.h"
#include "screen_choice.h"
#include "screen_table.h"
#include "view_fixture.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <atomic>

using namespace Qt::Literals::StringLiterals;

class IdleFramesViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        // Rows on every list: an empty list shows its looping picture, which is a change on screen.
        const std::string doctor = addCabinDoctor("Dr. Asha Verma", "9000000181", "cabin@181");
        QVERIFY(!doctor.empty());
        QCOMPARE(addVisitToday(doctor, "Harnam Singh"), 200);
        QCOMPARE(addVisitToday(doctor, "Kartar Kaur", {{"appStatus", "CABIN"}, {"cabinIn", "09:50"}}), 200);
        QCOMPARE(
            addVisitToday(doctor, "Baldev Raj",
                {{"appStatus", "CHECKOUT"}, {"cabinIn", "10:05"}, {"cabinOut", "10:20"}, {"isPharmacyDone", false}}),
            200);
        const QString error = launch(u"Cabin"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QObject::connect(
            window_.get(), &QQuickWindow::afterRendering, window_.get(), [this] { ++frames_; }, Qt::DirectConnection);
    }
    void cleanupTestCase() { stopApp(); }

    void restingScreenDrawsNoFrame_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("page");
        QTest::newRow("walkthrough") << u"/walkthrough"_s << u"walkthroughPage"_s;
        // The dashboard built anew after the walkthrough: its first screen is built between frames.
        QTest::newRow("home") << u"/home-page"_s << u"homePage"_s;
        QTest::newRow("register") << u"/register-enquiry"_s << u"registerEnquiryPage"_s;
        QTest::newRow("opd") << u"/clinic-opd"_s << u"clinicOpdPage"_s;
        QTest::newRow("cabin") << u"/cabin"_s << u"cabinPage"_s;
        QTest::newRow("payments") << u"/clinic-payment"_s << u"clinicPaymentPage"_s;
        QTest::newRow("pharmacy") << u"/clinic-pharmacy"_s << u"clinicPharmacyPage"_s;
    }
    void restingScreenDrawsNoFrame()
    {
        QFETCH(QString, route);
        QFETCH(QString, page);
        open(route);
        QTRY_VERIFY_WITH_TIMEOUT(visible(page), 10000);
        QVERIFY(settlePages());
        QVERIFY(settlePopups());
        QTRY_VERIFY_WITH_TIMEOUT(listLoaded(route), 20000);
        view_test::quietNotices();
        BannerService::instance().reset();
        QTRY_VERIFY2_WITH_TIMEOUT(!visible(u"messageAnimation"_s), "the screen shows no rows", 10000);
        // What the screen's last change asked for is built and drawn first: a stretch with no frame (a busy
        // machine draws it late).
        QVERIFY(settleBuilt());
        QVERIFY(QTest::qWaitFor(
            [this] {
                frames_ = 0;
                QTest::qWait(view_test::scaled(300));
                return frames_.load() == 0;
            },
            view_test::scaled(10000)));

        frames_ = 0;
        QTest::qWait(1000);
        QCOMPARE(frames_.load(), 0);
        // The window does draw when asked: the count is real.
        window_->update();
        QTRY_VERIFY(frames_ > 0);
    }

private:
    // The screen of `route`: a body of the dashboard chosen from its menu, any other page in place of the stack.
    void open(const QString& route)
    {
        const auto& table = screens::table();
        const auto row = std::find_if(
            table.begin(), table.end(), [&route](const screens::Screen& screen) { return screen.route == route; });
        QVERIFY2(row != table.end(), qPrintable(route));
        if (!row->onDashboard()) {
            Navigator::instance().replaceAll(route);
            return;
        }
        if (Navigator::instance().currentRoute() != u"/dashboard"_s) {
            Navigator::instance().replaceAll(u"/dashboard"_s);
            QTRY_VERIFY_WITH_TIMEOUT(visible(u"dashboardPage"_s), 10000);
        }
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        QVERIFY2(screens::chooseOnDashboard(dashboard, *row), qPrintable(route));
        QTRY_COMPARE_WITH_TIMEOUT(dashboard.bodyScreenId(), row->screenId, 10000);
    }

    // The selected tab of the screen's list, when it has one, has its rows or its failure.
    static bool listLoaded(const QString& route)
    {
        for (const screens::Screen& row : screens::table()) {
            if (row.route != route || !row.controller || !row.isBuilt())
                continue;
            if (!ControllerRegistry::instance().isLive(QString::fromLatin1(row.controller.name())))
                return false;
            auto* list = qobject_cast<ListController*>(row.controller.findIn(ControllerRegistry::instance()));
            TabState* tab = list ? list->tab(list->selectedTab()) : nullptr;
            return !tab || !tab->isLoading();
        }
        return true;
    }

    std::atomic<int> frames_ = 0;
};

MIVORA_VIEW_TEST_MAIN(IdleFramesViewTest)

#include "idle_frames_view_test.moc"
