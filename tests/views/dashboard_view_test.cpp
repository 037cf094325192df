// The dashboard of a signed-in member, from the real entry offscreen, against the stand-in clinic server.

#include "server_harness.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "dialog_service.h"
#include "global_controller.h"
#include "theme.h"

#include <mivora/engine.h>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using view_test::findItem;
// The side menu exists twice (beside the body and in the drawer): the lookups that act take the visible one.
using view_test::findVisible;

namespace {
using view_test::home;

} // namespace

class DashboardViewTest : public QObject {
    Q_OBJECT
private slots:
    void signedInMemberSeesTheShell()
    {
        server_test::ServerProcess server;
        QVERIFY(server.running());
        server_test::HttpClient client(server.baseUrl());
        const std::string token = client.signIn(server_test::kOwnerContact, server_test::kOwnerPassword);
        const bool figuresServed = client.api("custom/dashboardData", server_test::Json::object(), token).status == 200;
        // No release note over the shell 6 s after start (a loaded machine takes that long to get there).
        client.acknowledgeVersion(token);
        qputenv("MIVORA_API_BASE", server.baseUrl().toUtf8());
        qputenv("MIVORA_MEDIA_BASE", server.baseUrl().toUtf8());

        QVERIFY(view_test::writeSignedInStores(token, true));
        const QString documents = home->filePath(QStringLiteral("Documents"));

        QQuickWindow window;
        QString error;
        const std::unique_ptr<mivora::engine::Engine> engine = view_test::startApp(window, error);
        QVERIFY2(engine, qPrintable(error));
        QVERIFY(engine->rootItem());
        // Drawers and dialogs live in the window's overlay, beside the root item.
        QQuickItem* root = window.contentItem();

        Navigator::instance().replaceAll(QStringLiteral("/dashboard"));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(root, QStringLiteral("dashboardPage")), 5000);
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        QVERIFY(view_test::dashboardLoaded(&window));
        QTRY_VERIFY(!findVisible(root, QStringLiteral("dashboardProgress")));
        // The side menu's rows are made once its list is laid out, those beyond its view between frames.
        QVERIFY(view_test::settleBuilt(&window));
        view_test::quietNotices();

        // The menus the owner's level allows: five enabled top tabs and the whole side tree beside the body.
        for (int i = 0; i < 5; ++i) {
            QQuickItem* tab = findVisible(root, QStringLiteral("topTab%1").arg(i));
            QVERIFY2(tab, qPrintable(QString::number(i)));
        }
        QVERIFY(!findVisible(root, QStringLiteral("topTab5")));
        QVERIFY(findVisible(root, QStringLiteral("desktopSideMenu")));
        for (const char* title : {"Cabin", "Notes", "Master", "Chronic Series", "Login Controls"})
            QVERIFY2(findVisible(root, QStringLiteral("sideRow_") + QString::fromUtf8(title)), title);

        // The home figures, once the server offers them; until then the page survives a failed request.
        QTRY_VERIFY_WITH_TIMEOUT(findVisible(root, QStringLiteral("homePage")), 5000);
        if (figuresServed) {
            QTRY_VERIFY_WITH_TIMEOUT(findVisible(root, QStringLiteral("homeFigures")), 10000);
            QVERIFY(findVisible(root, QStringLiteral("figureCard_Total Patients")));
            QVERIFY(findVisible(root, QStringLiteral("figureCard_Whatsapp Balance")));
            QVERIFY(findVisible(root, QStringLiteral("visitsPanel")));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(findVisible(root, QStringLiteral("homeNoFigures")), 10000);
        }

        qInfo() << "figures served:" << figuresServed;
        // A failed figures request leaves its banner over the top of the window.
        QTest::qWait(700);
        BannerService::instance().reset();

        // A side screen shows in the body; the top menu brings Home back. The drawn line under the top tabs marks
        // the top screen shown, and none while a side screen has the body.
        const auto underlined = [&] {
            const QImage frame = window.grabWindow().convertToFormat(QImage::Format_RGB32);
            const QColor primary = Theme::instance().colors()->primary();
            QList<int> marked;
            for (int i = 0; i < 5; ++i) {
                QQuickItem* tab = findVisible(root, QStringLiteral("topTab%1").arg(i));
                const QRect line = tab->mapRectToScene(QRectF(0, tab->height() - 3, tab->width(), 3))
                                       .toAlignedRect()
                                       .intersected(frame.rect());
                int drawn = 0;
                for (int y = line.top(); y <= line.bottom(); ++y) {
                    for (int x = line.left(); x <= line.right(); ++x)
                        drawn += QColor(frame.pixel(x, y)) == primary ? 1 : 0;
                }
                if (drawn > line.width())
                    marked << i;
            }
            return marked;
        };
        view_test::click(&window, findVisible(root, QStringLiteral("topTab2")));
        QTRY_COMPARE(underlined(), QList<int>{2});
        view_test::click(&window, findVisible(root, QStringLiteral("sideRow_Materia Medica")));
        QTRY_VERIFY(findVisible(root, QStringLiteral("materiaMedicaPage")));
        QCOMPARE(dashboard.activeSideTitle(), QStringLiteral("Materia Medica"));
        QTRY_COMPARE(underlined(), QList<int>{});
        view_test::click(&window, findVisible(root, QStringLiteral("topTab0")));
        QTRY_VERIFY(findVisible(root, QStringLiteral("homePage")));
        QTRY_COMPARE(underlined(), QList<int>{0});
        BannerService::instance().reset();

        // The menu button hides the side menu on a wide window and brings it back.
        view_test::click(&window, findVisible(root, QStringLiteral("menuButton")));
        QTRY_VERIFY(!findVisible(root, QStringLiteral("desktopSideMenu")));
        view_test::click(&window, findVisible(root, QStringLiteral("menuButton")));
        QTRY_VERIFY(findVisible(root, QStringLiteral("desktopSideMenu")));

        // The theme button redraws at once.
        QVERIFY(Theme::instance().dark());
        view_test::click(&window, findVisible(root, QStringLiteral("themeButton")));
        QTRY_VERIFY(!Theme::instance().dark());

        // The settings drawer: profile, the administrator's options, the version.
        view_test::click(&window, findVisible(root, QStringLiteral("settingsButton")));
        QTRY_VERIFY(findVisible(root, QStringLiteral("rightSideBar")));
        QTRY_VERIFY(findVisible(root, QStringLiteral("logoutOption")));
        QVERIFY(findVisible(root, QStringLiteral("changePasswordOption")));
        QCOMPARE(findVisible(root, QStringLiteral("profileName"))->property("text").toString(),
            QString::fromStdString(global.staffInfo()->staffName));

        // Sign-out asks first; "Cancel" keeps the member signed in, "Logout" ends at the splash page.
        view_test::click(&window, findVisible(root, QStringLiteral("logoutOption")));
        QTRY_VERIFY(DialogService::instance().isOpen());
        QVERIFY(view_test::settleOpenPopup(&window));
        QTRY_VERIFY(findVisible(root, QStringLiteral("confirmCancel")));
        view_test::click(&window, findVisible(root, QStringLiteral("confirmCancel")));
        QTRY_VERIFY(!DialogService::instance().isOpen());
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/dashboard"));

        // The home figures are on their way when the sign-out is confirmed, the sign-out answers a little later,
        // and Home is chosen again meanwhile: nothing but the sign-out goes out with the ending token, and the
        // late figures show nothing.
        view_test::click(&window, findVisible(root, QStringLiteral("topTab0")));
        QTest::qWait(700);
        view_test::quietNotices();
        BannerService::instance().reset();
        view_test::clearLog(client);
        client.control({{"action", "delay"}, {"operation", "custom/dashboardData"}, {"ms", 1500}});
        client.control({{"action", "delay"}, {"operation", "entry/logOut"}, {"ms", 800}});
        view_test::click(&window, findVisible(root, QStringLiteral("topTab0")));
        dashboard.logout();
        QTRY_VERIFY(DialogService::instance().isOpen());
        QVERIFY(view_test::settleOpenPopup(&window)); // the dialog's enter transition
        QTRY_VERIFY(findVisible(root, QStringLiteral("confirmAction")));
        view_test::click(&window, findVisible(root, QStringLiteral("confirmAction")));
        QTRY_VERIFY(!DialogService::instance().isOpen());
        if (QQuickItem* home = findVisible(root, QStringLiteral("topTab0")))
            view_test::click(&window, home);
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), QStringLiteral("/splash"), 5000);
        QFile store(documents + QStringLiteral("/mivSuiteStore01.gs"));
        QTRY_VERIFY(!dashboard.isActive(QStringLiteral("Cabin")));
        QVERIFY(!global.staffInfo());
        QTest::qWait(static_cast<int>(BannerService::showDelay.count()) + 1500);
        QVERIFY2(!BannerService::instance().visible(), qPrintable(BannerService::instance().message()));
        QCOMPARE(BannerService::instance().pendingCount(), 0);
        std::vector<std::string> operations;
        for (const auto& entry : client.control({{"action", "requestLog"}})) {
            QVERIFY2(entry["status"] != 401, entry["path"].get<std::string>().c_str());
            operations.push_back(entry["path"].get<std::string>());
        }
        const auto count = [&operations](const char* operation) {
            return std::count_if(operations.begin(), operations.end(),
                [operation](const std::string& path) { return path.ends_with(operation); });
        };
        // The figures asked for before the sign-out, and the sign-out; the second load never went out.
        if (figuresServed)
            QCOMPARE(count("custom/dashboardData"), 1);
        QCOMPARE(count("entry/logOut"), 1);
    }
};

MIVORA_VIEW_TEST_MAIN(DashboardViewTest)

#include "dashboard_view_test.moc"
