// The road from the splash through the walkthrough to a signed-in dashboard: the real entry and QML offscreen,
// against the stand-in clinic server over HTTP, with the application's timers on a manual clock.

#include "server_harness.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "global_controller.h"
#include "storage_utils.h"
#include "timer_source.h"

#include <mivora/engine.h>

#include <cstdio>
#include <cstdlib>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;
using server_test::Json;
using view_test::findVisible;

// Drives one running application through its account pages by clicks and keys, and reads the
// outcome from the Navigator, the controllers, the banner service and the server's request log.
// QtTest runs the slots in the order they are declared, and the first four build on each other:
// each starts on the page the one before it left, from /splash through /walkthrough and /login to
// /dashboard. The last three set their own route first. Two kinds of time are in play:
// clock_.advance moves the application's timers, while qWait and the QTRY macros spend real time
// on frames, page loading and HTTP replies.
class AccountPagesViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        window_ = std::make_unique<QQuickWindow>();
        pointAtServer();
        // Installed before startApp, so that the splash's wait is already on the manual clock when
        // its page comes up.
        mivora::TimerSource::install(&clock_);

        QString error;
        engine_ = view_test::startApp(*window_, error);
        QVERIFY2(engine_, qPrintable(error));
    }

    void cleanupTestCase()
    {
        // The engine goes first, while the clock it was started with is still installed and the
        // server still stands. Only then is the timer source set back to null.
        engine_.reset();
        mivora::TimerSource::install(nullptr);
        server_.reset();
    }

    void splashWaitsThreeSecondsThenOpensTheWalkthrough()
    {
        QTRY_VERIFY(visible("splashPage"));
        QCOMPARE(visible("splashPoweredBy")->property("text").toString(), QStringLiteral("Pellary Works"));
        QTRY_COMPARE(visible("splashLogo")->property("status").toInt(), 1); // Image.Ready: the logo file was found
        QTest::qWait(300); // a few frames: the controller's ready hook starts the wait

        // 2900 ms is short of the three seconds, so the route must still be /splash; the next 200
        // ms bring the total to 3100 ms and cross the limit.
        clock_.advance(2900ms);
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/splash"));
        clock_.advance(200ms);
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/walkthrough"));
        QTRY_VERIFY(visible("walkthroughPage"));
        // Polled, since the controller may outlive the route change by a few turns of the event
        // loop.
        QTRY_VERIFY(!ControllerRegistry::instance().isLive(QStringLiteral("SplashController")));
    }

    void walkthroughLeadsToTheSignInPage()
    {
        QCOMPARE(visible("walkthroughCaption0")->property("text").toString(), QStringLiteral("Very User \nfriendly"));
        QTRY_COMPARE(visible("walkthroughImage0")->property("status").toInt(), 1);
        QVERIFY(!visible("getStarted"));
        // The keyboard starts on "Next": Enter turns the page as a click does.
        QTRY_VERIFY(visible("walkthroughNext")->hasActiveFocus());
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_COMPARE(walkthroughPage(), 1);
        click(visible("walkthroughNext"));
        QTRY_COMPARE(walkthroughPage(), 2);
        QTRY_VERIFY(!visible("walkthroughNext"));
        QQuickItem* getStarted = visible("getStarted");
        QVERIFY(getStarted);
        // The click goes to the inner rmButtonControl, found within the named item, and not to the
        // outer item.
        click(findVisible(getStarted, QStringLiteral("rmButtonControl")));
        QTRY_VERIFY(visible("loginPage"));
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/login"));
        QTRY_VERIFY(!ControllerRegistry::instance().isLive(QStringLiteral("WalkthroughController")));
        // The country shows India's code before any number is typed, without loading the numbering rules.
        QVERIFY(settlePages());
        QCOMPARE(visible("masterContactCountry")->property("text").toString(), QStringLiteral("IN +91"));
        // This has to stand before the first typed number: the next slot types one and then
        // expects the library to be mapped.
        QVERIFY(!phoneRulesLoaded());
    }

    void wrongPasswordShowsTheServersMessageAndKeepsThePage()
    {
        QVERIFY(settlePages());
        // The count of one sign-in further down is taken from here on.
        clearLog();
        fillSignIn(QStringLiteral("not-the-password"));
        QVERIFY(phoneRulesLoaded()); // the typed number was checked
        QTest::keyClick(window_.get(), Qt::Key_Return); // Enter in the password field signs in

        QTRY_COMPARE(buttonState(), QStringLiteral("fail"));
        // Manual time for the banner to come up; the message is read only after it.
        clock_.advance(500ms);
        auto& banners = BannerService::instance();
        QVERIFY(banners.visible());
        QCOMPARE(banners.message(), QStringLiteral("Invalid Credentials"));
        banners.hideVisible();
        QCOMPARE(signInCount(), 1);
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/login"));
        QVERIFY(!common_utils::getMyStorage("token").has_value());
        // The page keeps what was typed; the button is usable again 2 s later.
        QCOMPARE(
            visible("input_loginUserName")->property("text").toString(), QString::fromLatin1(server_test::kOwnerContact));
        // Together with the 500 ms above, 2.5 s of manual time have passed since the button showed
        // "fail".
        clock_.advance(2s);
        QCOMPARE(buttonState(), QStringLiteral("idle"));
        QVERIFY(visible("signInButton"));
        QVERIFY(findVisible(visible("signInButton"), QStringLiteral("rmButtonControl"))->isEnabled());
    }

    void doublePressSignsInOnceAndOpensTheDashboard()
    {
        // The failed attempt of the slot before is dropped from the log; left in, it would make
        // two sign-ins where exactly one is expected.
        clearLog();
        QQuickItem* password = visible("input_loginPassword");
        click(password);
        // The field still holds the wrong password, so it is selected whole and typing replaces
        // it.
        QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier);
        typeText(QString::fromLatin1(server_test::kOwnerPassword));

        // "Sign In", then the demo button and Enter while the first attempt waits for the server.
        client_->control({{"action", "delay"}, {"operation", "entry/signIn"}, {"ms", 800}});
        click(findVisible(visible("signInButton"), QStringLiteral("rmButtonControl")));
        QCOMPARE(buttonState(), QStringLiteral("loading"));
        // Real time, as the server's 800 ms delay is: after 150 ms about 650 ms remain in which
        // the next presses meet an attempt still under way.
        QTest::qWait(150);
        click(visible("footerLeft"));
        click(password);
        QTest::keyClick(window_.get(), Qt::Key_Return);

        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), QStringLiteral("/dashboard"), 10000);
        // A depth of one means the dashboard replaced the sign-in page and does not lie on top of
        // it.
        QCOMPARE(Navigator::instance().depth(), 1);
        QCOMPARE(buttonState(), QStringLiteral("success"));
        const auto token = common_utils::getMyStorage("token");
        QVERIFY(token && token->is_string());
        // Two dots separate three parts, the shape of a JWT.
        QCOMPARE(QString::fromStdString(token->get<std::string>()).count(QLatin1Char('.')), 2);
        QTRY_VERIFY(!visible("loginPage"));

        // One sign-in, with the body in the order the server reads it; the start-up loads follow it.
        QTest::qWait(300);
        const Json log = client_->control({{"action", "requestLog"}});
        std::vector<Json> signIns;
        for (const auto& entry : log) {
            if (entry["path"].get<std::string>().ends_with("entry/signIn"))
                signIns.push_back(entry["body"]);
        }
        QCOMPARE(signIns.size(), size_t(1));
        std::vector<std::string> keys;
        for (const auto& [key, value] : signIns[0].items())
            keys.push_back(key);
        // Compared as a sequence, so a reordered body fails just as a missing key does. The order
        // is not alphabetical: Json has to keep the keys as they were inserted for this to hold.
        const std::vector<std::string> expected{
            "deviceInfo", "loginType", "countryCode", "regContact", "loginUserName", "loginPassword"};
        QVERIFY(keys == expected);
        QCOMPARE(signIns[0]["countryCode"], Json("91"));
        QCOMPARE(signIns[0]["regContact"], Json(server_test::kMasterContact));
        QCOMPARE(signIns[0]["loginUserName"], Json(server_test::kOwnerContact));
        QCOMPARE(signIns[0]["loginType"], Json("Admin"));
        QVERIFY(signIns[0]["deviceInfo"].is_object());
        // The newest entry is some other request, which shows that loading went on after the
        // sign-in.
        QVERIFY(log.back()["path"].get<std::string>().find("entry/signIn") == std::string::npos);
    }

    void aSplashThatLeavesEarlyMovesNothing()
    {
        Navigator::instance().replaceAll(QStringLiteral("/splash"));
        QTRY_VERIFY(visible("splashPage"));
        // Real time for the splash to start its wait; without a wait pending, the check below
        // would prove nothing.
        QTest::qWait(300);
        Navigator::instance().replace(QStringLiteral("/login"));
        QTRY_VERIFY(!ControllerRegistry::instance().isLive(QStringLiteral("SplashController")));
        // Four seconds go past the splash's three: a wait left running would fire here and move
        // the route to /walkthrough.
        clock_.advance(4s);
        QTest::qWait(100);
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/login"));
    }

    void aFailedLaunchOnTheUpdatePageShowsAWarning()
    {
        BannerService::instance().reset();
        Navigator::instance().replaceAll(QStringLiteral("/app-update"));
        QTRY_VERIFY(visible("appUpdatePage"));
        QVERIFY(settlePages());
        // No browser channel is registered in this process: the launch fails.
        click(visible("updateNow"));
        // The failure arrives in real time, the banner in manual time, so the wait comes before
        // the advance.
        QTest::qWait(100);
        clock_.advance(500ms);
        auto& banners = BannerService::instance();
        QTRY_VERIFY(banners.visible());
        QVERIFY(banners.message().startsWith(QStringLiteral("Could not launch ")));
        QCOMPARE(banners.kind(), std::optional(BannerService::Kind::Warning));
        banners.hideVisible();
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/app-update"));
    }

    void leavingTheRecoveryCodePageLeavesTheButtonIdle()
    {
        // The state outlives the pages: the sign-in above left it at "success", so it is set to a
        // known start here.
        ControllerRegistry::instance().find<GlobalController>().setButtonState(QStringLiteral("idle"));
        Navigator::instance().replaceAll(
            QStringLiteral("/forget-otp"), QVariantMap{{QStringLiteral("verificationId"), QStringLiteral("v1")}});
        QTRY_VERIFY(visible("forgetOtpPage"));
        QVERIFY(settlePages());
        click(visible("otpCodeField"));
        typeText(QStringLiteral("123"));
        click(findVisible(visible("otpContinue"), QStringLiteral("rmButtonControl")));
        QCOMPARE(buttonState(), QStringLiteral("loading")); // fewer than 6 digits: the button waits
        Navigator::instance().replaceAll(QStringLiteral("/login"));
        QTRY_VERIFY(!ControllerRegistry::instance().isLive(QStringLiteral("ForgetOtpController")));
        QCOMPARE(buttonState(), QStringLiteral("idle"));
    }

private:
    // Gives -1 while the view is not shown, so a polling comparison goes on waiting and no null
    // item is read.
    int walkthroughPage()
    {
        QQuickItem* view = visible("walkthroughPages");
        return view ? view->property("currentIndex").toInt() : -1;
    }

    QString buttonState() { return ControllerRegistry::instance().find<GlobalController>().buttonState(); }

    // Whether the numbering rules' library is mapped into the process.
    static bool phoneRulesLoaded()
    {
        // Linux only: where this file cannot be opened the answer is false, which satisfies the
        // check for "not loaded" and fails the one for "loaded".
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libmivora_phone_numbers");
    }

    int signInCount() { return static_cast<int>(loggedBodies("entry/signIn").size()); }

    // As a member of this class it is destroyed before the base's engine_, which is why
    // cleanupTestCase releases the engine and uninstalls the clock itself.
    mivora::ManualTimerSource clock_;
};

MIVORA_VIEW_TEST_MAIN(AccountPagesViewTest)

#include "account_pages_view_test.moc"
