// "OPD Register" from the real entry, signed in to a demo stand-in clinic: the screen from the side menu, a month
// of payments with their count and total in the filter drawer, "Download Excel" writing the sheet, and a payment's
// form reached with the keyboard alone. With MIVORA_SHOTS set to a folder, the screen is saved there as PNGs in
// both themes at 1366x768 and 1920x1080.

#include "server_harness.h"
#include "view_shots.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "date_time_handler.h"
#include "global_controller.h"
#include "opd_register_controller.h"
#include "spreadsheet_export.h"
#include "theme.h"

#include <mivora/engine.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using view_test::findItem;
using view_test::findVisible;

class OpdRegisterViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer(view_test::demoClinic()));
        QVERIFY(signInToDemo());
        QVERIFY(downloads_.isValid());
        api_utils::setDownloadsFolder(downloads_.path());

        const QString error = launch(u"OPD Register"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase()
    {
        api_utils::setDownloadsFolder({});
        stopApp();
    }

    // The side menu opens the register on today's payments of all cabins.
    void screenOpensOnTodayForAllCabins()
    {
        QVERIFY(openScreen(u"sideRow_OPD Register"_s, u"opdRegisterPage"_s));
        QTRY_COMPARE(text(u"tabButton1"_s), u"OPD Register @ All"_s);
        auto& controller = this->controller();
        QTRY_VERIFY_WITH_TIMEOUT(!controller.isLoadingTab1(), 10000);
        QCOMPARE(controller.range()->fromDate(), date_time_handler::myTodayDate());
        QVERIFY(!visible(u"searchTab1"_s)); // the register has no search row
        QVERIFY(visible(u"filterFloatingButton"_s));
    }

    // A month of the demo clinic: the rows, the drawer's count and total, and the sheet written.
    void aMonthListsAndExports()
    {
        auto& controller = this->controller();
        const QDate today = QDate::currentDate();
        QElapsedTimer listing;
        listing.start();
        controller.range()->pick(QDateTime(today.addDays(-30), QTime(12, 0)), QDateTime(today, QTime(12, 0)));
        QTRY_VERIFY_WITH_TIMEOUT(controller.tab1Data()->count() > 0 && !controller.isLoadingTab1(), 30000);
        const qint64 listMs = listing.elapsed();
        const int rows = controller.tab1Data()->count();
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"paymentRow_0"_s), 10000);

        // The drawer shows what the list holds.
        click(visible(u"filterFloatingButton"_s));
        QTRY_VERIFY(visible(u"filtersHeading"_s));
        QCOMPARE(text(u"registerCount"_s), u"Total Count : "_s + QString::number(rows));
        QVERIFY(text(u"registerTotal"_s).startsWith(u"Total : ₹"_s));
        QCOMPARE(findVisible(root(), u"filter1Shift"_s)->property("displayText").toString(), u"All"_s);
        QCOMPARE(findVisible(root(), u"filter1Cabin"_s)->property("displayText").toString(), u"All"_s);
        view_test::saveShots(*window_, u"register"_s);

        QElapsedTimer exporting;
        exporting.start();
        click(visible(u"downloadExcel"_s));
        QTRY_VERIFY_WITH_TIMEOUT(BannerService::instance().message().startsWith(u"File Saved : "_s), 30000);
        const qint64 exportMs = exporting.elapsed();
        const QString path = BannerService::instance().message().mid(13);
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        QVERIFY(QFileInfo(path).fileName().startsWith(controller.sheetBaseName()));
        qInfo("register of %d payments: listed in %lld ms, exported in %lld ms (as the banner came, with its 500 ms "
              "delay)",
            rows, listMs, exportMs);
        QElapsedTimer direct;
        direct.start();
        const auto written = QCoro::waitFor(controller.saveSheet());
        qInfo("the sheet alone written in %lld ms", direct.elapsed());
        QVERIFY(written.has_value());

        QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(40, window_->height() / 2));
        QTRY_VERIFY(!visible(u"filtersHeading"_s));
    }

    // With the keyboard alone: Tab reaches a payment's amount, Space opens its form, the form's back closes it.
    void keyboardReachesAPaymentsForm()
    {
        QQuickItem* amount = findVisible(visible(u"paymentRow_0"_s), u"paymentAmount"_s);
        QVERIFY(pressByKeys(amount, Qt::Key_Space));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 5000);
        QTRY_COMPARE(text(u"commonAreaTitle"_s), u"Edit Payment Info"_s);
        QVERIFY(visible(u"field_transAmount"_s));
        view_test::saveShots(*window_, u"form"_s);
        QVERIFY(settlePages());
        Navigator::instance().back();
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s) && visible(u"opdRegisterPage"_s), 5000);
    }

private:
    OpdRegisterController& controller() { return ControllerRegistry::instance().find<OpdRegisterController>(); }

    QTemporaryDir downloads_;
};

MIVORA_VIEW_TEST_MAIN(OpdRegisterViewTest)

#include "opd_register_view_test.moc"
