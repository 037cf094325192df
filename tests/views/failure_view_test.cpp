// A failed load is not an empty list: "Login Controls" from the real entry offscreen while the stand-in clinic
// server is stopped, then started again on the same port and data, then answering the list with an error.

#include "server_harness.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "login_controls_controller.h"
#include "view_fixture.h"

#include <mivora/engine.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using view_test::findItem;
using view_test::findVisible;

class FailureViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(data_.isValid());
        QVERIFY(startServer(serverOptions(true)));
        QVERIFY(signIn());
        const QString error = launch(u"Login Controls"_s, {1280, 720});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() { stopApp(); }

    // With the server stopped the screen's lists fail: the failure view stands where the rows would be, also
    // once the banner has gone, and the staff form does not open with no levels to offer.
    void aFailedLoadShowsTheFailureViewNotTheEmptyOne()
    {
        const quint16 port = server_->port();
        server_.reset();
        QVERIFY(port != 0);
        port_ = port;

        click(visible(u"sideRow_Login Controls"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"loginControlsPage"_s), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(controller().tab1State()->failed() && !controller().isLoadingTab1(), 10000);
        QTRY_VERIFY(visible(u"offlineView"_s));
        QVERIFY(!visible(u"emptyView"_s));
        QCOMPARE(textIn(u"offlineView"_s, u"messageTitle"_s), u"Network Error"_s);
        QCOMPARE(textIn(u"offlineView"_s, u"messageText"_s), u"Internet not found !!"_s);
        BannerService::instance().reset(); // the banner gone, the failure still shows
        QTest::qWait(100);
        QVERIFY(visible(u"offlineView"_s));
        QVERIFY(controller().tab2State()->failed());

        click(visible(u"addNewButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(controller().tab2State()->failed() && !controller().isLoadingTab2(), 10000);
        QTest::qWait(300);
        QVERIFY2(!visible(u"commonAreaPage"_s), "the staff form opened with no levels to offer");
    }

    // The server back: choosing the tab again loads the rows; the staff form loads the levels it lacks.
    void choosingTheTabAgainRetries()
    {
        QVERIFY(startServer(serverOptions(false)));
        QCOMPARE(server_->port(), port_);
        BannerService::instance().reset();

        click(visible(u"tabButton1"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1() && controller().tab1Data()->count() > 0, 10000);
        QVERIFY(!controller().tab1State()->failed());
        QTRY_VERIFY(!visible(u"offlineView"_s));
        QVERIFY(!visible(u"emptyView"_s));

        QVERIFY(controller().tab2State()->failed());
        click(visible(u"addNewButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 10000);
        QQuickItem* levels = findVisible(root(), u"field_accessLevel"_s);
        QVERIFY(levels);
        QTRY_VERIFY(levels->property("count").toInt() >= 2); // Administrator and Cabin at least
        QVERIFY(!controller().tab2State()->failed());
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s), 5000);
    }

    // A list that loaded and has no rows keeps the empty view.
    void anEmptyListStaysTheEmptyView()
    {
        QQuickItem* search = visible(u"searchTab1"_s);
        QVERIFY(search);
        click(search);
        typeText(u"nobody here"_s);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1() && controller().tab1Data()->count() == 0, 10000);
        QTRY_VERIFY(visible(u"emptyView"_s));
        QVERIFY(!visible(u"offlineView"_s));
        QVERIFY(!controller().tab1State()->failed());
    }

    // A server that answers, but with an error, is no fault of the network: the list says "Loading Failed" with
    // the banner's text; choosing the tab again loads it.
    void anAnswerThatFailsIsToldWithTheBannersText()
    {
        client_->control({{"action", "fail"}, {"operation", "common/getAll"}, {"status", 500},
            {"message", "ServerError: The Records Are Busy"}});
        click(visible(u"tabButton1"_s));
        QTRY_VERIFY_WITH_TIMEOUT(controller().tab1State()->failed() && !controller().isLoadingTab1(), 10000);
        QTRY_VERIFY(visible(u"offlineView"_s));
        QCOMPARE(textIn(u"offlineView"_s, u"messageTitle"_s), u"Loading Failed"_s);
        QCOMPARE(textIn(u"offlineView"_s, u"messageText"_s), u"The Records Are Busy"_s);
        QTRY_COMPARE(BannerService::instance().message(), u"The Records Are Busy"_s);
        QVERIFY(!visible(u"emptyView"_s));

        click(visible(u"tabButton1"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1() && !controller().tab1State()->failed(), 10000);
        QTRY_VERIFY(!visible(u"offlineView"_s));
    }

private:
    // The server on the test's data folder, seeded or not, on the port of the one before it when there was one.
    server_test::ServerProcess::Options serverOptions(bool seed) const
    {
        server_test::ServerProcess::Options options;
        options.dataFolder = data_.path();
        options.seedClinic = seed;
        if (port_ != 0)
            options.extraArguments = {u"--port"_s, QString::number(port_)};
        return options;
    }

    static LoginControlsController& controller()
    {
        return ControllerRegistry::instance().find<LoginControlsController>();
    }
    void click(QQuickItem* item)
    {
        QVERIFY(settlePages());
        view_test::click(window_.get(), item);
    }

    QTemporaryDir data_;
    quint16 port_ = 0;
};

MIVORA_VIEW_TEST_MAIN(FailureViewTest)

#include "failure_view_test.moc"
