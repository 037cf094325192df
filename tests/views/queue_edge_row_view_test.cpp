// The last row a queue shows only in part, at 1920x1080, opens on a click on its shown part as a person clicks
// (press, a moment, release), in the cabin, payment and pharmacy queues; and Shift+Tab from a queue's last row,
// reached by End, goes up row by row. From the real entry against the stand-in clinic.

#include "server_harness.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "dialog_service.h"
#include "global_controller.h"
#include "storage_utils.h"

#include <QDate>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kVisits = 14;

// Names whose first three letters differ: the file numbers made from them never repeat.
std::string patientName(int i, char kind)
{
    return std::string{char('A' + i), kind} + "s Patient";
}
} // namespace

class QueueEdgeRowViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        doctor_ = addCabinDoctor("Dr. Edge Row", "9000000191", "cabin@191");
        QVERIFY(!doctor_.empty());
        // Waiting in the cabin, and checked out but not paid (payments and pharmacy).
        for (int i = 0; i < kVisits; ++i) {
            QCOMPARE(
                addVisitToday(doctor_, patientName(i, 'w'), {{"appStatus", "CHECKIN"}, {"checkIn", "09:40"}}), 200);
            QCOMPARE(addVisitToday(doctor_, patientName(i, 'o'),
                         {{"appStatus", "CHECKOUT"}, {"cabinIn", "10:05"}, {"cabinOut", "10:20"},
                             {"vialMedicine", "Placebo"}, {"vialDays", 14}}),
                200);
            // Paid as well: the print list's.
            QCOMPARE(addVisitToday(doctor_, patientName(i, 'p'),
                         {{"appStatus", "CHECKOUT"}, {"cabinIn", "10:25"}, {"cabinOut", "10:40"},
                             {"isPaymentDone", true}, {"vialMedicine", "Placebo"}, {"vialDays", 14}}),
                200);
        }
        const QString error = launch(u"Cabin"_s, {1920, 1080});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        window_->requestActivate();
    }

    void cleanupTestCase() { stopApp(); }

    void init()
    {
        QVERIFY(backToFirstPage());
        BannerService::instance().reset();
    }

    // End on a queue, then Shift+Tab: the keyboard goes to the row above the last and on up, and Tab back down,
    // whatever order the list made its rows in. (Before the cabin's case, which signs the doctor in.)
    void shiftTabFromTheLastRowGoesUpRowByRow_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("page");
        QTest::newRow("payments") << u"topTab3"_s << u"clinicPaymentPage"_s;
        QTest::newRow("pharmacy") << u"topTab4"_s << u"clinicPharmacyPage"_s;
        QTest::newRow("print") << u"sideRow_Print & Share"_s << u"clinicPrintPage"_s;
    }
    void shiftTabFromTheLastRowGoesUpRowByRow()
    {
        QFETCH(QString, opener);
        QFETCH(QString, page);
        QVERIFY(openScreen(opener, page));
        QQuickItem* list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = visible(u"rowsTab1"_s)) && list->property("count").toInt() >= kVisits, 10000);
        QVERIFY(settlePages());
        QTest::qWait(300);
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QVERIFY(tabTo(rowAt(list, 0), 80));
        QTest::keyClick(window_.get(), Qt::Key_End);
        const int last = list->property("count").toInt() - 1;
        QTRY_COMPARE_WITH_TIMEOUT(focusedRow(list), last, 10000);
        QVERIFY(settlePages());
        // Row by row up (a row's controls, where it has any, on the way), and back down by Tab.
        int row = last;
        for (int step = 0; step < 12 && row > last - 3; ++step) {
            QTest::keyClick(window_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
            QTest::qWait(50);
            const int now = focusedRow(list);
            QVERIFY2(now == row || now == row - 1, qPrintable(u"Shift+Tab from row %1 to %2"_s.arg(row).arg(now)));
            row = now;
        }
        QCOMPARE(row, last - 3);
        for (int step = 0; step < 12 && row < last; ++step) {
            QTest::keyClick(window_.get(), Qt::Key_Tab);
            QTest::qWait(50);
            const int now = focusedRow(list);
            QVERIFY2(now == row || now == row + 1, qPrintable(u"Tab from row %1 to %2"_s.arg(row).arg(now)));
            row = now;
        }
        QCOMPARE(row, last);
    }

    void partlyShownLastRowOpensOnAClick_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("opens");
        QTest::newRow("payments") << u"topTab3"_s << u"clinicPaymentPage"_s << u"paymentRow_"_s << u"commonAreaPage"_s;
        QTest::newRow("pharmacy") << u"topTab4"_s << u"clinicPharmacyPage"_s << u"pharmacyRow_"_s
                                  << u"confirmMessage"_s;
        QTest::newRow("cabin") << u"sideRow_Cabin"_s << u"cabinPage"_s << u"cabinRow_"_s << u"prescriptionPage"_s;
    }
    void partlyShownLastRowOpensOnAClick()
    {
        QFETCH(QString, opener);
        QFETCH(QString, page);
        QFETCH(QString, rows);
        QFETCH(QString, opens);
        if (page == u"cabinPage"_s) {
            // The doctor opens waiting visits; the owner's clicks in the cabin open nothing.
            QVERIFY(signIn("9000000191", "cabin@191"));
            common_utils::setMyStorage("token", token_);
            auto& global = ControllerRegistry::instance().find<GlobalController>();
            global.startInitData();
            QTRY_VERIFY_WITH_TIMEOUT(!global.isInitLoading(), 10000);
        }
        QVERIFY(openScreen(opener, page));
        QQuickItem* list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = visible(u"rowsTab1"_s)) && list->property("count").toInt() >= kVisits, 10000);
        QVERIFY(settlePages());
        QTest::qWait(300);

        // The list's last row, scrolled so that only a strip of it shows at the list's bottom.
        const int last = list->property("count").toInt() - 1;
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, last), Q_ARG(int, 2 /* ListView.End */));
        QTest::qWait(100);
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, last));
        QVERIFY(row);
        const QRectF frame = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        const qreal top = row->mapToScene(QPointF(0, 0)).y();
        list->setProperty("contentY", list->property("contentY").toReal() + top - (frame.bottom() - 40));
        QTest::qWait(100);
        const QRectF shown = row->mapRectToScene(QRectF(0, 0, row->width(), row->height())) & frame;
        QVERIFY2(
            shown.height() >= 20 && shown.height() < row->height() - 20, qPrintable(QString::number(shown.height())));
        const QString name = row->objectName();

        const QPoint at = shown.center().toPoint();
        QTest::mousePress(window_.get(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(150);
        QTest::mouseRelease(window_.get(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY2_WITH_TIMEOUT(visible(opens), qPrintable(name + u" did not open"_s), 5000);
        if (opens == u"confirmMessage"_s) {
            QTest::keyClick(window_.get(), Qt::Key_Escape);
            QTRY_VERIFY(!DialogService::instance().isOpen());
            QVERIFY(settlePopups());
        }
    }

private:
    static QQuickItem* rowAt(QQuickItem* list, int index)
    {
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
        return row;
    }
    // The index of the list's row that holds the keyboard, -1 for none.
    int focusedRow(QQuickItem* list) const
    {
        QQuickItem* focused = window_->activeFocusItem();
        const int count = list->property("count").toInt();
        for (int index = 0; focused && index < count; ++index) {
            QQuickItem* row = rowAt(list, index);
            if (row && (row == focused || row->isAncestorOf(focused)))
                return index;
        }
        return -1;
    }

    std::string doctor_;
};

MIVORA_VIEW_TEST_MAIN(QueueEdgeRowViewTest)

#include "queue_edge_row_view_test.moc"
