// A demo member's session from the real entry offscreen, against a stand-in clinic server that holds the build's
// demo account: "Let's Try Demo!" signs in with the three demo settings, the notification tab ends quietly in
// its empty view, and the password sheet forgets what was typed whenever it closes.

#include "server_harness.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "storage_utils.h"

#include <mivora/engine.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using server_test::Json;
using view_test::findItem;
using view_test::findVisible;

class DemoSessionViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString master = QStringLiteral("91:") + QString::fromUtf8(build_settings::demoContact);
        QVERIFY(startServer({true, false,
            {QStringLiteral("--seed-clinic"), QStringLiteral("democlinic"), QStringLiteral("--seed-master"), master,
                QStringLiteral("--seed-owner"), QString::fromUtf8(build_settings::demoUser)},
            {}, QString::fromUtf8(build_settings::demoPassword)}));
        window_ = std::make_unique<QQuickWindow>();
        // No release note over the shell after the start-up loads.
        client_->acknowledgeVersion(
            client_->signIn(build_settings::demoUser, build_settings::demoPassword, "91", build_settings::demoContact));
        pointAtServer();
        // Signed out, the first-launch tour already seen.
        QVERIFY(writeStores());

        QString error;
        engine_ = view_test::startApp(*window_, error);
        QVERIFY2(engine_, qPrintable(error));
    }

    void cleanupTestCase()
    {
        engine_.reset();
        server_.reset();
    }

    void demoButtonSignsInWithTheBuildsDemoAccount()
    {
        Navigator::instance().replaceAll(QStringLiteral("/login"));
        QTRY_VERIFY(visible("loginPage"));
        QTRY_VERIFY(!visible("pageStack")->property("busy").toBool());
        clearLog();
        // The page stays until the reply, long enough to read the fields.
        client_->control({{"action", "delay"}, {"operation", "entry/signIn"}, {"ms", 800}});

        QTRY_VERIFY(visible("footerLeft")); // the page's transition may still be running
        click(visible("footerLeft"));
        // The three settings stand in the fields, as if typed.
        QCOMPARE(
            visible("masterContactInput")->property("text").toString(), QString::fromUtf8(build_settings::demoContact));
        QCOMPARE(
            visible("input_loginUserName")->property("text").toString(), QString::fromUtf8(build_settings::demoUser));
        QCOMPARE(visible("input_loginPassword")->property("text").toString(),
            QString::fromUtf8(build_settings::demoPassword));

        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), QStringLiteral("/dashboard"), 10000);
        const auto token = common_utils::getMyStorage("token");
        QVERIFY(token && token->is_string());
        const std::vector<Json> signIns = loggedBodies("entry/signIn");
        QCOMPARE(signIns.size(), size_t(1));
        QCOMPARE(signIns[0]["countryCode"], Json("91"));
        QCOMPARE(signIns[0]["regContact"], Json(build_settings::demoContact));
        QCOMPARE(signIns[0]["loginUserName"], Json(build_settings::demoUser));

        auto& global = ControllerRegistry::instance().find<GlobalController>();
        QTRY_VERIFY(visible("dashboardPage"));
        QVERIFY(view_test::dashboardLoaded(window_.get()));
        QTRY_VERIFY(!visible("dashboardProgress"));
        view_test::quietNotices();
        QVERIFY(global.staffInfo());
        QCOMPARE(QString::fromStdString(global.staffInfo()->staffContact), QString::fromUtf8(build_settings::demoUser));
        // The member QML sees carries no password key.
        QVERIFY(!global.staffInfoView().contains(QStringLiteral("staffPassword")));
        QTest::qWait(700);
        BannerService::instance().reset();
    }

    void notifyTabEndsQuietlyInItsEmptyView()
    {
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        click(visible("notifyButton"));
        QTRY_VERIFY(visible("notifyTabs"));
        QCOMPARE(dashboard.notifyTabCount(), 1);
        QVERIFY(settleOpenPopup());
        // The drawer's own first read has ended: a tap while it runs asks nothing more.
        QTRY_VERIFY(!dashboard.isLoadingSideBarTab1());
        clearLog();

        for (int tap = 1; tap <= 2; ++tap) {
            click(tabTitled(QStringLiteral("Notify 1")));
            // The tap's read has reached the server before its end is waited for.
            QTRY_COMPARE(getAllBodies().size(), size_t(tap));
            QTRY_VERIFY(!dashboard.isLoadingSideBarTab1());
            QQuickItem* empty = visible("notifyEmpty1");
            QVERIFY(empty);
            QCOMPARE(findVisible(empty, QStringLiteral("messageTitle"))->property("text").toString(),
                QStringLiteral("Content unavailable"));
            // No banner, not even after its show delay.
            QTest::qWait(static_cast<int>(BannerService::showDelay.count()) + 300);
            QVERIFY2(!BannerService::instance().visible(), qPrintable(BannerService::instance().message()));
            QCOMPARE(BannerService::instance().pendingCount(), 0);
            QCOMPARE(getAllBodies().size(), size_t(tap));
            QCOMPARE(getAllBodies().back(), Json::object());
        }
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY(!visible("notifyTabs"));
    }

    void passwordSheetForgetsWhatWasTypedWhenItCloses()
    {
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        // Cancel, Escape and a tap outside the sheet: each leaves nothing behind.
        for (int way = 0; way < 3; ++way) {
            QQuickItem* field = openSheet();
            QVERIFY(field);
            QCOMPARE(field->property("text").toString(), QString());
            const QString typed = QStringLiteral("secret%1x").arg(way);
            view_test::typeText(window_.get(), typed);
            QCOMPARE(field->property("text").toString(), typed);
            QCOMPARE(global.newPassword(), typed);

            if (way == 0)
                click(visible("changePasswordCancel"));
            else if (way == 1)
                QTest::keyClick(window_.get(), Qt::Key_Escape);
            else
                QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(window_->width() / 2, 20));
            QTRY_VERIFY(!visible("resetPasswordNew"));
            QCOMPARE(field->property("text").toString(), QString());
            QCOMPARE(global.newPassword(), QString());
        }

        // Reopened: empty, and undo brings nothing back.
        QQuickItem* field = openSheet();
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QString());
        QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->property("text").toString(), QString());

        // Too short: refused, the keyboard back on the field with its message, nothing sent.
        clearLog();
        view_test::typeText(window_.get(), QStringLiteral("abc"));
        click(visible("changePasswordUpdate"));
        QTRY_COMPARE(BannerService::instance().message(), QStringLiteral("Minimum 6 Characters Required"));
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("focusReason").toInt(), int(Qt::TabFocusReason));
        QCOMPARE(visible("resetPasswordError")->property("text").toString(),
            QStringLiteral("Minimum 6 Characters Required"));
        QVERIFY(loggedBodies("entry/changePassword").empty());
        BannerService::instance().reset();
        field->setProperty("text", QString());

        // A password the server takes closes the sheet too, and it is gone as well.
        clearLog();
        view_test::typeText(window_.get(), QStringLiteral("fresh@123"));
        click(visible("changePasswordUpdate"));
        QTRY_VERIFY_WITH_TIMEOUT(!visible("resetPasswordNew"), 5000);
        QCOMPARE(field->property("text").toString(), QString());
        QCOMPARE(global.newPassword(), QString());
        QTRY_COMPARE(BannerService::instance().message(), QStringLiteral("Password Changed"));
        BannerService::instance().reset();
        // The new password signs in.
        client_->signIn(build_settings::demoUser, "fresh@123", "91", build_settings::demoContact);
    }

private:
    // The visible tab button with this title.
    QQuickItem* tabTitled(const QString& title)
    {
        QQuickItem* bar = visible("notifyTabs");
        return bar ? findTitled(bar, title) : nullptr;
    }
    static QQuickItem* findTitled(QQuickItem* parent, const QString& title)
    {
        for (QQuickItem* child : parent->childItems()) {
            if (!child->isVisible())
                continue;
            if (child->inherits("QQuickTabButton") && child->property("text").toString() == title)
                return child;
            if (QQuickItem* found = findTitled(child, title))
                return found;
        }
        return nullptr;
    }

    // Settings drawer, "Change Password": the sheet's field, focused.
    QQuickItem* openSheet()
    {
        click(visible("settingsButton"));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(visible("changePasswordOption"), 3000); }();
        [&] { QVERIFY(settleOpenPopup()); }();
        click(visible("changePasswordOption"));
        QQuickItem* field = nullptr;
        [&] { QTRY_VERIFY(field = visible("resetPasswordNew")); }();
        [&] { QTRY_VERIFY(field && field->hasActiveFocus()); }();
        [&] { QVERIFY(settleOpenPopup()); }();
        return field;
    }

    std::vector<Json> getAllBodies() { return loggedBodies("common/getAll"); }

    static bool writeStores()
    {
        const QString documents = view_test::home->filePath(QStringLiteral("Documents"));
        if (!QDir().mkpath(documents))
            return false;
        QFile main(documents + QStringLiteral("/mivSuiteStore01.gs"));
        QFile style(documents + QStringLiteral("/mivoStyleStore.gs"));
        const QByteArray styleText
            = R"({"isDarkMode":true,"isSecondLanguage":false,"showDesktopSideBar":true,"isFirstLaunch":false})";
        return main.open(QIODevice::WriteOnly) && main.write("{}") == 2 && style.open(QIODevice::WriteOnly)
            && style.write(styleText) == styleText.size();
    }
};

MIVORA_VIEW_TEST_MAIN(DemoSessionViewTest)

#include "demo_session_view_test.moc"
