// The vial days of the prescription page as a doctor types them, from the real entry offscreen against a stand-in
// server holding the demo clinic: days past the range the server keeps are refused under the field at once, the
// fields below stay where they were, and Save sends nothing until the days are within it. MIVORA_SHOTS keeps
// pictures of the refusal in both themes.

#include "server_harness.h"
#include "view_fixture.h"
#include "view_shots.h"

#include "app_pages.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "prescription_controller.h"
#include "record_rows.h"

#include <mivora/engine.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {
constexpr const char* kDoctorContact = "9876543211"; // a cabin doctor of the demo clinic
} // namespace

class VialDaysViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString error = launchDemo(u"Cabin"_s, kDoctorContact, QString::fromUtf8(build_settings::demoPassword));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        view_test::quietNotices();
    }

    void daysPastTheRangeAreRefusedUnderTheFieldAndMoveNothing()
    {
        const QString name = openCabinQueue();
        QVERIFY(!name.isEmpty());
        click(visible(u"cabinRow_"_s + name));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"prescriptionPage"_s), 5000);
        auto& page = ControllerRegistry::instance().find<PrescriptionController>();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isPageLoading() && page.canSave() && !page.isPricing(), 10000);
        QVERIFY(settlePages());

        // The places of the fields below, from the top of the days' own cell: a scroll moves them all alike.
        const QStringList below{u"formCell_appNote"_s, u"formCell_visitDetails"_s};
        auto places = [&] {
            QList<qreal> ys;
            QQuickItem* daysCell = visible(u"formCell_vialDays"_s);
            for (const QString& cell : below) {
                QQuickItem* item = visible(cell);
                ys << (item && daysCell ? item->mapToItem(daysCell, QPointF(0, 0)).y() : -1);
            }
            return ys;
        };
        QQuickItem* days = visible(u"field_vialDays"_s);
        QVERIFY(days);
        focusOn(days);
        const QList<qreal> before = places();
        QVERIFY(!before.contains(-1));

        // Ten years of days are the most a visit keeps; a minus is not even taken.
        const int multiple = std::max(1, page.chargeDaysMultiple());
        const QString most = QString::number(3650 / multiple * multiple);
        for (const QString& typed : {u"5000"_s, u"3651"_s}) {
            QTest::keySequence(window_.get(), QKeySequence::SelectAll);
            typeText(typed);
            QCOMPARE(page.form()->field(u"vialDays"_s)->text(), typed);
            QTRY_COMPARE(errorText(u"vialDays"_s), u"Invalid Number"_s);
            QCOMPARE(places(), before);
        }
        QTest::keySequence(window_.get(), QKeySequence::SelectAll);
        typeText(u"-7"_s);
        QCOMPARE(page.form()->field(u"vialDays"_s)->text(), u"7"_s);
        QTest::keySequence(window_.get(), QKeySequence::SelectAll);
        typeText(u"5000"_s);
        QTRY_COMPARE(errorText(u"vialDays"_s), u"Invalid Number"_s);
        view_test::saveShots(*window_, u"vial_days_refused"_s);
        QCOMPARE(places(), before);

        // Save sends nothing: the page stays with the days typed and the keyboard on their field.
        clearLog();
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTest::qWait(400);
        QVERIFY(visible(u"prescriptionPage"_s));
        QVERIFY(loggedBodies("custom/savePrescription").empty());
        QCOMPARE(text(u"field_vialDays"_s), u"5000"_s);

        // Within the range the message goes, and nothing below has moved.
        focusOn(visible(u"field_vialDays"_s));
        QTest::keySequence(window_.get(), QKeySequence::SelectAll);
        typeText(most);
        QTRY_COMPARE(errorText(u"vialDays"_s), QString());
        QCOMPARE(places(), before);
    }

    void cleanupTestCase()
    {
        engine_.reset();
        window_.reset();
        server_.reset();
    }
};

MIVORA_VIEW_TEST_MAIN(VialDaysViewTest)

#include "vial_days_view_test.moc"
