// "Clinic OPD" and "Cabin" from the real entry offscreen, signed in to the stand-in clinic server as a doctor:
// the OPD rows with their tokens, a check-in by tapping a row and confirming, a row with the doctor that does
// not react; the cabin tabs each with its own rows, a case visit opened on the prescription page and the
// cabin times of a prescribed visit.

#include "server_harness.h"

#include "app_pages.h"
#include "banner_service.h"
#include "cabin_controller.h"
#include "clinic_opd_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "dialog_service.h"
#include "global_controller.h"
#include "session_actions.h"
#include "view_fixture.h"

#include <mivora/engine.h>

#include <QDate>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {
using view_test::findItem;
using view_test::findVisible;
using view_test::findVisibleIn;

} // namespace

class OpdCabinViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        const std::string doctor = addCabinDoctor("Dr. Asha Verma", "9000000181", "cabin@181");
        QVERIFY(!doctor.empty());
        auto visit = [&](const std::string& name, const Json& extra) { return addVisitToday(doctor, name, extra); };
        QCOMPARE(visit("Kartar Kaur", {{"appStatus", "CHECKIN"}, {"checkIn", "09:40"}}), 200); // token 1
        QCOMPARE(visit("Harnam Singh", {}), 200);
        QCOMPARE(visit("Pal Singh", {{"appStatus", "CABIN"}, {"cabinIn", "09:50"}}), 200); // token 2
        QCOMPARE(visit("Qadir Khan", {{"appStatus", "CHECKIN"}, {"entryType", "case"}}), 200); // token 3
        QCOMPARE(visit("Tarsem Lal", {{"appStatus", "CHECKOUT"}, {"cabinIn", "10:05"}, {"cabinOut", "10:20"}}), 200);

        QVERIFY(signIn("9000000181", "cabin@181"));
        const QString error = launch(u"Cabin"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void init() { view_test::quietNotices(); }

    // The OPD list: rows of today with their tokens first; tapping the waiting patient checks them in.
    void opdChecksAPatientIn()
    {
        QVERIFY(openScreen(u"topTab2"_s, u"clinicOpdPage"_s, u"opdRow_Harnam Singh"_s));
        QTRY_COMPARE(text(u"tabButton1"_s), u"OPD @ All"_s);
        QCOMPARE(textIn(u"opdRow_Kartar Kaur"_s, u"visitToken"_s), u"1"_s);
        QVERIFY(textIn(u"opdRow_Kartar Kaur"_s, u"visitTimes"_s).endsWith(u" | 09:30/09:40"_s));
        QVERIFY(textIn(u"opdRow_Harnam Singh"_s, u"visitTimes"_s).endsWith(u" | 09:30/NA"_s));
        QCOMPARE(textIn(u"opdRow_Harnam Singh"_s, u"visitRelation"_s), u"S/O Gurdial"_s);
        QCOMPARE(textIn(u"opdRow_Harnam Singh"_s, u"visitLine"_s), u"Dr. Asha Verma"_s);
        QVERIFY(!findVisibleIn(root(), u"opdRow_Harnam Singh"_s, u"visitToken"_s));
        QVERIFY(rowAbove(u"opdRow_Pal Singh"_s, u"opdRow_Harnam Singh"_s));

        // The patient with the doctor: a tap asks nothing.
        click(visible(u"opdRow_Pal Singh"_s));
        QTest::qWait(300);
        QVERIFY(!DialogService::instance().isOpen() && !visible(u"confirmAction"_s));

        click(visible(u"opdRow_Harnam Singh"_s));
        QTRY_VERIFY(visible(u"confirmAction"_s));
        QCOMPARE(text(u"confirmMessage"_s), u"Proceed for Harnam Singh"_s);
        QCOMPARE(text(u"confirmAction"_s), u"Check-In"_s);
        click(visible(u"confirmAction"_s));
        QTRY_COMPARE_WITH_TIMEOUT(textIn(u"opdRow_Harnam Singh"_s, u"visitToken"_s), u"4"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            BannerService::instance().message() == u"Appointment Info Updated Successfully"_s, 5000);
        QVERIFY(rowAbove(u"opdRow_Qadir Khan"_s, u"opdRow_Harnam Singh"_s));
        BannerService::instance().reset();
    }

    // The cabin queue: each tab its own rows; the doctor opens the case visit and sees the prescribed times.
    void cabinOpensACaseVisit()
    {
        QVERIFY(openScreen(u"sideRow_Cabin"_s, u"cabinPage"_s, u"cabinRow_Kartar Kaur"_s));
        QVERIFY(visible(u"cabinRow_Pal Singh"_s));
        QVERIFY(visible(u"cabinRow_Harnam Singh"_s)); // checked in just now
        QVERIFY(!visible(u"cabinRow_Qadir Khan"_s));
        QCOMPARE(text(u"tabButton2"_s), u"Case Appointments"_s);
        QVERIFY(visible(u"filterFloatingButton"_s));

        click(visible(u"tabButton2"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"cabinRow_Qadir Khan"_s), 10000);
        QVERIFY(!visible(u"cabinRow_Kartar Kaur"_s));
        // Opened with the keyboard: the row takes the focus, Space presses it.
        QQuickItem* qadir = visible(u"cabinRow_Qadir Khan"_s);
        qadir->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window_.get(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), u"/prescription"_s, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"prescriptionPage"_s), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(text(u"patientName"_s), u"Qadir Khan"_s, 10000);
        QCOMPARE(text(u"entryTitle"_s), u"Cabin Case Prescription"_s);
        QCOMPARE(Navigator::instance().currentArguments().toMap().value(u"entryType"_s).toString(), u"Cabin Case"_s);
        QVERIFY(settlePages());
        // The keyboard goes on to the page's first field, its cursor showing.
        QTRY_COMPARE(focusedName(), u"rubricsHelp"_s);
        QTRY_VERIFY(visible(u"rubricsHelp"_s)->property("cursorVisible").toBool());
        QVERIFY(openScreen(u"prescriptionBack"_s, u"cabinPage"_s));
        QVERIFY(settlePages());

        click(visible(u"tabButton3"_s));
        auto& cabin = ControllerRegistry::instance().find<CabinController>();
        QTRY_COMPARE(cabin.selectedTab(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!cabin.isLoadingTab3() && cabin.tab3Data()->count() == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"cabinRow_Tarsem Lal"_s), 10000);
        QCOMPARE(textIn(u"cabinRow_Tarsem Lal"_s, u"visitLine"_s), u"Cabin : 10:05 to 10:20"_s);
        QVERIFY(!visible(u"cabinRow_Qadir Khan"_s));
    }

    // A row of the cabin's queue that stops being a stop while it has the keyboard (the session ends) keeps it
    // without a word. The last case: the session ends.
    void aQueueRowKeepsTheKeyboardQuietlyAsTheSessionEnds()
    {
        QTest::failOnWarning(QRegularExpression(u"activeFocusOnTab"_s));
        QVERIFY(openScreen(u"sideRow_Cabin"_s, u"cabinPage"_s));
        click(visible(u"tabButton1"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"cabinRow_Harnam Singh"_s), 10000);
        QVERIFY(settlePages());
        QQuickItem* row = visible(u"cabinRow_Harnam Singh"_s);
        QVERIFY(row);
        row->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(row->hasActiveFocus());
        // The session ends where every sign-out ends it (a refused token's as well), the row with the keyboard.
        dynamic_utils::localLogoutAction();
        QVERIFY(!ControllerRegistry::instance().find<CabinController>().canOpenVisit());
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"splashPage"_s) || visible(u"loginPage"_s), 10000);
    }

    void cleanupTestCase() { stopApp(); }

private:
    // Both rows are shown and the first stands above the second.
    bool rowAbove(const QString& upper, const QString& lower) const
    {
        QQuickItem* a = visible(upper);
        QQuickItem* b = visible(lower);
        return a && b && a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    }
};

MIVORA_VIEW_TEST_MAIN(OpdCabinViewTest)
#include "opd_cabin_view_test.moc"
