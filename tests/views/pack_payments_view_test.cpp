// "Calendar & Payment" from the real entry, signed in to a stand-in clinic without a calendar: the year created
// and a day made a day off with the keyboard alone, a payment method added and changed with the mouse, and the
// search. With MIVORA_SHOTS set to a folder, the screen is saved there as PNGs in both themes at 1366x768 and
// 1920x1080.

#include "server_harness.h"
#include "view_shots.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "date_time_handler.h"
#include "global_controller.h"
#include "pack_payments_controller.h"
#include "theme.h"

#include <mivora/engine.h>

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using view_test::findItem;
using view_test::findVisible;
using view_test::findVisibleIn;

class PackPaymentsViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        const QString error = launch(u"Calendar & Payment"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() { stopApp(); }

    // With the keyboard alone: the side menu's "Calendar & Payment", "+", a type for each weekday, Ctrl+S; the
    // year's days from today are listed with their types.
    void aYearIsCreatedWithTheKeyboard()
    {
        window_->requestActivate();
        QVERIFY(tabUntil(u"sideRow_Calendar & Payment"_s, 80));
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"packPaymentsPage"_s), 5000);
        QTRY_COMPARE(text(u"tabButton1"_s), u"Calendar"_s);
        QCOMPARE(text(u"tabButton2"_s), u"Payment Methods"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isLoadingTab1(), 10000);
        QVERIFY(!visible(u"searchTab1"_s)); // the calendar has no search row
        QCOMPARE(controller().tab1Data()->count(), 0);

        QVERIFY(tabUntil(u"addNewButton"_s, 40));
        QTest::keyClick(window_.get(), Qt::Key_Space);
        QVERIFY(openedForm(u"New Calendar Info"_s));
        const QString year = QString::number(QDate::currentDate().year());
        QTRY_COMPARE(visible(u"field_entryYear"_s)->property("text").toString(), year);
        QVERIFY(visible(u"field_entryYear"_s)->property("readOnly").toBool());
        QVERIFY(!visible(u"commonAreaDelete"_s));
        view_test::saveShots(*window_, u"calendar_form"_s);

        // Saving before every weekday has its type names the first one left.
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(visible(u"fieldError_Monday"_s));
        QVERIFY(visible(u"commonAreaPage"_s));

        // FULL DAY for the working days, HALF DAY on Saturday, OFF DAY on Sunday: Tab to the choice, Space.
        const QStringList choices{
            u"FULL DAY"_s, u"FULL DAY"_s, u"FULL DAY"_s, u"FULL DAY"_s, u"FULL DAY"_s, u"HALF DAY"_s, u"OFF DAY"_s};
        for (qsizetype i = 0; i < pack_payments::weekdays.size(); ++i)
            QVERIFY(chooseByKeys(pack_payments::weekdays[i], choices[i]));
        QTRY_VERIFY(!visible(u"fieldError_Monday"_s));
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(BannerService::instance().message() == u"Calendar Saved Successfully"_s, 5000);

        const QString today = date_time_handler::myTodayDate();
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"calendarRow_"_s + today), 10000);
        QCOMPARE(textIn(u"calendarRow_"_s + today, u"dayDate"_s), date_time_handler::myNowDateForUser(today));
        QCOMPARE(textIn(u"calendarRow_"_s + today, u"dayWeekday"_s), date_time_handler::myNowOnlyDayForUser(today));
        const int weekday = QDate::currentDate().dayOfWeek();
        QCOMPARE(textIn(u"calendarRow_"_s + today, u"dayBadgeText"_s),
            weekday == 7       ? u"OFF"_s
                : weekday == 6 ? u"HALF"_s
                               : u"FULL"_s);
        // A day before today is never listed.
        QVERIFY(!findItem(root(), u"calendarRow_"_s + QDate::currentDate().addDays(-1).toString(Qt::ISODate)));
        BannerService::instance().reset();
        view_test::saveShots(*window_, u"calendar"_s);
    }

    // With the keyboard: Tab to today's row, Space opens it, OFF DAY, Ctrl+S: the badge says "OFF", and the
    // shared calendar that the bill checks holds the change.
    void aDayBecomesADayOffWithTheKeyboard()
    {
        const QString today = date_time_handler::myTodayDate();
        QVERIFY(tabUntil(u"calendarRow_"_s + today, 40));
        QTest::keyClick(window_.get(), Qt::Key_Space);
        QVERIFY(openedForm(u"Edit Calendar Info"_s));
        QCOMPARE(
            visible(u"field_entryYear"_s)->property("text").toString(), date_time_handler::myNowDateForUser(today));
        QVERIFY(chooseByKeys(u"entryStatus"_s, u"OFF DAY"_s));
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(textIn(u"calendarRow_"_s + today, u"dayBadgeText"_s), u"OFF"_s, 10000);
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        QTRY_VERIFY_WITH_TIMEOUT(!global.clinicCalendar().empty()
                && global.clinicCalendar().front().entryDate == today.toStdString()
                && global.clinicCalendar().front().entryStatus == "OFF",
            10000);
        BannerService::instance().reset();
    }

    // With the mouse: the payment methods tab, a method added, its row, the search, and its edit form.
    void aPaymentMethodIsAddedFoundAndChanged()
    {
        click(visible(u"tabButton2"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"methodRow_Cash"_s), 10000);
        QVERIFY(visible(u"searchTab2"_s));
        click(visible(u"addNewButton"_s));
        QVERIFY(openedForm(u"New Payment Method"_s));
        QVERIFY(!visible(u"commonAreaDelete"_s));
        click(visible(u"field_methodName"_s));
        typeText(u"UPI (Bank)"_s);
        click(visible(u"field_remarks"_s));
        typeText(u"Online"_s);
        click(visible(u"commonAreaSave"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"methodRow_UPI (Bank)"_s), 10000);
        QCOMPARE(textIn(u"methodRow_UPI (Bank)"_s, u"methodRemarks"_s), u"Online"_s);
        BannerService::instance().reset();
        view_test::saveShots(*window_, u"methods"_s);

        // The search (sent with Enter) takes the brackets as they are typed.
        click(visible(u"searchTab2"_s));
        typeText(u"(bank"_s);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"methodRow_Cash"_s) && visible(u"methodRow_UPI (Bank)"_s), 10000);
        QTRY_COMPARE(controller().tab2Data()->count(), 1);

        click(findVisibleIn(root(), u"methodRow_UPI (Bank)"_s, u"listTrailingIcon"_s));
        QVERIFY(openedForm(u"Edit Payment Method"_s));
        QVERIFY(visible(u"commonAreaDelete"_s));
        QCOMPARE(visible(u"field_methodName"_s)->property("text").toString(), u"UPI (Bank)"_s);
        view_test::saveShots(*window_, u"method_form"_s);
        Navigator::instance().back();
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s) && visible(u"packPaymentsPage"_s), 5000);
    }

private:
    PackPaymentsController& controller() { return ControllerRegistry::instance().find<PackPaymentsController>(); }

    // In the radio group of field `name`: Tab to the choice showing `label`, Space, and it is chosen.
    bool chooseByKeys(const QString& name, const QString& label)
    {
        if (!tabUntil(u"field_"_s + name, 12))
            return false;
        for (int i = 0; i < 3; ++i) {
            QQuickItem* focused = window_->activeFocusItem();
            if (focused && focused->property("text").toString() == label) {
                QTest::keyClick(window_.get(), Qt::Key_Space);
                return QTest::qWaitFor([focused] { return focused->property("checked").toBool(); }, 1000);
            }
            QTest::keyClick(window_.get(), Qt::Key_Tab);
        }
        qWarning("no choice %s in %s", qPrintable(label), qPrintable(name));
        return false;
    }
};

MIVORA_VIEW_TEST_MAIN(PackPaymentsViewTest)

#include "pack_payments_view_test.moc"
