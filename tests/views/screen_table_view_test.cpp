// The screen table walked through the real entry and QML offscreen, signed in against the stand-in clinic
// server: every route opens its own page with its own title and controller, and every screen of the dashboard's
// menus opens in the dashboard's body the same way.

#include "server_harness.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "screen_table.h"
#include "timer_source.h"

#include <mivora/engine.h>

#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using view_test::findItem;
using view_test::findVisible;
using namespace Qt::StringLiterals;

namespace {

// Warnings of the application's QML (a page that could not be built, a missing controller, a binding that
// failed) while the walk runs.
QStringList qmlWarnings;
QtMessageHandler previousHandler = nullptr;

void collectQmlWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(QStringLiteral("qrc:/Mivora/")))
        qmlWarnings << message;
    previousHandler(type, context, message);
}

// The file a page item was built from.
QUrl sourceOf(QQuickItem* item)
{
    QQmlContext* context = item ? qmlContext(item) : nullptr;
    return context ? context->baseUrl() : QUrl();
}

} // namespace

class ScreenTableViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        client_->acknowledgeVersion(token_);
        window_ = std::make_unique<QQuickWindow>();
        pointAtServer();
        QVERIFY(view_test::writeSignedInStores(token_, false));
        // Timers wait for this clock: the splash's wait, the notices and the release note stay put.
        mivora::TimerSource::install(&clock_);

        QString error;
        engine_ = view_test::startApp(*window_, error);
        QVERIFY2(engine_, qPrintable(error));
        stack_ = findItem(window_->contentItem(), QStringLiteral("pageStack"));
        QVERIFY(stack_);
        previousHandler = qInstallMessageHandler(collectQmlWarnings);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        engine_.reset();
        mivora::TimerSource::install(nullptr);
        server_.reset();
    }

    void init() { qmlWarnings.clear(); }

    void everyRowsControllerIsRegistered()
    {
        const auto& registry = ControllerRegistry::instance();
        for (const screens::Screen& row : screens::table()) {
            if (row.controller)
                QVERIFY2(registry.isRegistered(row.controller.name()), row.controller.meta->className());
        }
    }

    void everyRouteOpensItsOwnPage()
    {
        QCOMPARE(AppPages::routes().size(), std::size_t(34));
        int built = 0;
        for (const AppPages::Route& route : AppPages::routes()) {
            const screens::Screen& row = screens::rowOf(route.path);
            const QByteArray label = route.path.toUtf8();
            Navigator::instance().replaceAll(route.path);
            QTRY_VERIFY2(settledOn(row.pageUrl()), label.constData());
            QQuickItem* page = currentPage();
            QCOMPARE(page->property("title").toString(), row.title);
            checkPage(page, row, label);
            if (row.isBuilt())
                ++built;
            QVERIFY2(qmlWarnings.isEmpty(), qPrintable(route.path + u": "_s + qmlWarnings.join(u'\n')));
            BannerService::instance().reset();
        }
        // The pages that exist today are found by their files, without a list that names them.
        QVERIFY(built >= 14);
    }

    void aRouteTheTableLacksOpensTheSplash()
    {
        Navigator::instance().replaceAll(QStringLiteral("/no-such-screen"));
        QTRY_VERIFY(settledOn(QUrl(QStringLiteral("qrc:/Mivora/SplashView.qml"))));
        QCOMPARE(currentPage()->property("title").toString(), QStringLiteral("Splash"));
    }

    void everyDashboardScreenOpensInTheBody()
    {
        Navigator::instance().replaceAll(QStringLiteral("/dashboard"));
        QTRY_VERIFY(settledOn(QUrl(QStringLiteral("qrc:/Mivora/DashboardView.qml"))));
        QVERIFY(view_test::dashboardLoaded(window_.get(), false));
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        QQuickItem* root = window_->contentItem();
        QQuickItem* body = nullptr;
        QTRY_VERIFY((body = findVisible(root, QStringLiteral("dashboardBody"))));

        int top = 0;
        int shown = 0;
        for (const screens::Screen& row : screens::table()) {
            if (!row.onDashboard() || row.route.isEmpty())
                continue;
            const QByteArray label = row.screenId.toUtf8();
            // A person picks the screen from its menu: its tab in the top bar, else its row of the side menu.
            QQuickItem* choice = row.placement == u"Top"_s ? findVisible(root, QStringLiteral("topTab%1").arg(top++))
                                                           : findVisible(root, QStringLiteral("sideRow_") + row.title);
            QVERIFY2(choice, label.constData());
            view_test::click(window_.get(), choice);
            QTRY_COMPARE(dashboard.bodyScreenId(), row.screenId);
            QQuickItem* page = nullptr;
            QTRY_VERIFY2((page = bodyPage(body)) && sourceOf(page) == row.pageUrl(), label.constData());
            QCOMPARE(page->property("title").toString(), row.title);
            checkPage(page, row, label);
            QVERIFY2(qmlWarnings.isEmpty(), qPrintable(row.screenId + u": "_s + qmlWarnings.join(u'\n')));
            BannerService::instance().reset();
            ++shown;
        }
        // Five top screens, six side screens and the four under "Master".
        QCOMPARE(shown, 15);
        QCOMPARE(top, 5);
    }

private:
    QQuickItem* currentPage() const { return stack_->property("currentItem").value<QQuickItem*>(); }

    bool settledOn(const QUrl& page) const
    {
        QQuickItem* current = currentPage();
        return current && !stack_->property("busy").toBool() && sourceOf(current) == page;
    }

    static QQuickItem* bodyPage(QQuickItem* body) { return body->property("item").value<QQuickItem*>(); }

    // What a person sees of a page and the controller it was handed: a placeholder shows the screen's title; a
    // built page has the controller of its row's type, live in the registry.
    static void checkPage(QQuickItem* page, const screens::Screen& row, const QByteArray& label)
    {
        if (!row.isBuilt()) {
            QCOMPARE(sourceOf(page), screens::placeholderUrl());
            QQuickItem* title = findVisible(page, QStringLiteral("placeholderTitle"));
            QVERIFY2(title, label.constData());
            QCOMPARE(title->property("text").toString(), row.title);
            return;
        }
        QCOMPARE(sourceOf(page), QUrl(u"qrc:/Mivora/"_s + row.page + u".qml"_s));
        if (!row.controller) {
            QVERIFY2(!page->property("controller").isValid(), label.constData());
            return;
        }
        auto* controller = page->property("controller").value<QObject*>();
        QVERIFY2(controller, label.constData());
        QVERIFY2(controller->metaObject()->inherits(row.controller.meta), label.constData());
        QVERIFY2(ControllerRegistry::instance().isLive(QString::fromLatin1(row.controller.name())), label.constData());
    }

    mivora::ManualTimerSource clock_;
    QQuickItem* stack_ = nullptr;
};

MIVORA_VIEW_TEST_MAIN(ScreenTableViewTest)

#include "screen_table_view_test.moc"
