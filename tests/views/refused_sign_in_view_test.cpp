// A start with a stored sign-in the server no longer takes, then a sign-in and the two ways of leaving the
// dashboard: the real entry and QML offscreen, against the stand-in clinic server over HTTP, with the
// application's real timers.

#include "server_harness.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "dialog_service.h"
#include "global_controller.h"
#include "storage_utils.h"

#include <mivora/engine.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using server_test::Json;
using view_test::findVisible;

class RefusedSignInViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        window_ = std::make_unique<QQuickWindow>();
        pointAtServer();
    }

    void cleanupTestCase()
    {
        engine_.reset();
        server_.reset();
    }

    void refusedStoredTokenEndsOnTheSignInPage()
    {
        // Signed in once, then that sign-in was ended from elsewhere.
        const std::string token = client_->signIn(server_test::kOwnerContact, server_test::kOwnerPassword);
        QVERIFY(!token.empty());
        // No release note over the dashboard later on.
        client_->acknowledgeVersion(token);
        QCOMPARE(client_->api("entry/logOut", Json::object(), token).status, 200);
        QCOMPARE(client_->api("common/getOne", {{"useModel", "BusinessInfo"}}, token).status, 401);
        QVERIFY(view_test::writeSignedInStores(token, true));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("TypeError")));

        QString error;
        engine_ = view_test::startApp(*window_, error);
        QVERIFY2(engine_, qPrintable(error));

        // The start-up loads are refused: the sign-in is forgotten and the splash shows again.
        QTRY_VERIFY_WITH_TIMEOUT(!common_utils::getMyStorage("token").has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(BannerService::instance().visible(), 5000);
        QCOMPARE(BannerService::instance().message(), QStringLiteral("Invalid Login!"));
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/splash"));

        // The splash moves on by itself to the sign-in road and leaves no controller behind.
        QTRY_VERIFY_WITH_TIMEOUT(visible("walkthroughPage"), 10000);
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/walkthrough"));
        QTRY_VERIFY(!ControllerRegistry::instance().isLive(QStringLiteral("SplashController")));
        QVERIFY(!visible("splashPage"));
        // Nothing of the ended session waits to be retried behind "Invalid Login!".
        QCOMPARE(BannerService::instance().waitingCount() + BannerService::instance().pendingCount(), 0);
        QVERIFY(BannerService::instance().kind() != BannerService::Kind::Retry);
        BannerService::instance().reset();

        for (int i = 0; i < 2; ++i)
            click(visible("walkthroughNext"));
        QTRY_VERIFY(visible("getStarted"));
        click(findVisible(visible("getStarted"), QStringLiteral("rmButtonControl")));
        QTRY_VERIFY(visible("loginPage"));
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/login"));
    }

    // The dashboard's pages bind their controllers to the last frame: neither "Reload Application" nor the
    // sign-out leaves a view reading a controller that is gone.
    void leavingTheDashboardLeavesNoViewOnAGoneController()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("TypeError")));
        QVERIFY(settlePages());
        fillSignIn(QString::fromLatin1(server_test::kOwnerPassword));
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), QStringLiteral("/dashboard"), 10000);
        waitForTheHomePage();

        // "Reload Application" from a list screen: through the splash back to the dashboard, on Home.
        QTRY_VERIFY(visible("sideRow_Login Controls"));
        QVERIFY(openScreen(QStringLiteral("sideRow_Login Controls"), QStringLiteral("loginControlsPage")));
        QTRY_VERIFY(ControllerRegistry::instance().isLive(QStringLiteral("LoginControlsController")));
        dashboard().reloadApplication();
        confirm();
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), QStringLiteral("/splash"), 5000);
        QTRY_VERIFY(visible("splashPage"));
        QTRY_VERIFY(!visible("homePage"));
        QTRY_VERIFY(!ControllerRegistry::instance().isLive(QStringLiteral("LoginControlsController")));
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), QStringLiteral("/dashboard"), 10000);
        waitForTheHomePage();

        // The sign-out: the splash, then the walkthrough.
        dashboard().logout();
        confirm();
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), QStringLiteral("/splash"), 10000);
        QTRY_VERIFY(!visible("homePage"));
        QTRY_VERIFY(!ControllerRegistry::instance().isLive(QStringLiteral("HomePageController")));
        QTRY_VERIFY_WITH_TIMEOUT(visible("walkthroughPage"), 10000);
        QVERIFY(!common_utils::getMyStorage("token").has_value());
    }

private:
    DashboardController& dashboard() { return ControllerRegistry::instance().find<DashboardController>(); }

    void waitForTheHomePage()
    {
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        QTRY_VERIFY_WITH_TIMEOUT(!global.isInitLoading() && !global.isUserLoading(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visible("homePage"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!global.isRecordsLoading(), 10000);
        view_test::quietNotices();
        QVERIFY(settlePages());
        BannerService::instance().reset();
    }
};

MIVORA_VIEW_TEST_MAIN(RefusedSignInViewTest)

#include "refused_sign_in_view_test.moc"
