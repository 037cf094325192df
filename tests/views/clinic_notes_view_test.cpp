// "Notes" and "Chronic Series" from the real entry offscreen, signed in to the stand-in clinic server, used as
// the front office would: a note written with the keyboard alone and found again by the search, its date badge
// showing today; a series defined through the form, a range typed backwards refused under its end field, and a
// series the server draws from shown as active without an edit button. With MIVORA_SHOTS set to a folder, the
// screens and their forms are saved there as PNGs in both themes at 1366x768 and 1920x1080.

#include "server_harness.h"
#include "view_shots.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "date_time_handler.h"
#include "global_controller.h"

#include <mivora/engine.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using view_test::findVisible;
using view_test::findVisibleIn;

class ClinicNotesViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        QCOMPARE(api("common/insertOne",
                     {{"useModel", "GeneralNote"},
                         {"useData", {{"noteTitle", "Courier"}, {"noteBody", "Parcels leave at 4 pm"}}}})
                     .status,
            200);
        const QString error = launch(u"Notes"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        window_->requestActivate();
    }

    void init() { QVERIFY(backToFirstPage()); }

    // From the side menu with the keyboard alone: the "+" opens the form at its title, Tab moves to the
    // description, Enter starts its second line, Ctrl+S saves; the note is listed with today in its badge.
    void aNoteIsWrittenWithTheKeyboard()
    {
        QVERIFY(openScreen(u"sideRow_Notes"_s, u"generalNotesPage"_s, u"noteRow_Courier"_s));
        QCOMPARE(text(u"tabButton1"_s), u"Notes"_s);
        QCOMPARE(textIn(u"noteRow_Courier"_s, u"noteBody"_s), u"Parcels leave at 4 pm"_s);
        QVERIFY(visible(u"searchTab1"_s));
        QVERIFY(!visible(u"filterTab1"_s));
        view_test::saveShots(*window_, u"clinic_notes"_s);

        QVERIFY(tabUntil(u"addNewButton"_s, 80));
        QTest::keyClick(window_.get(), Qt::Key_Space);
        QVERIFY(openedForm(u"New Note Info"_s));
        QVERIFY(!visible(u"commonAreaDelete"_s));
        QTRY_COMPARE(focusedName(), u"field_noteTitle"_s);
        typeText(u"Stock reorder"_s);
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QTRY_COMPARE(focusedName(), u"field_noteBody"_s);
        typeText(u"Rhus Tox 30"_s);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        typeText(u"Sac Lac No. 40"_s);
        QVERIFY(visible(u"commonAreaPage"_s)); // Enter wrote a line, it did not save
        view_test::saveShots(*window_, u"clinic_note_form"_s);
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s) && visible(u"generalNotesPage"_s), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"noteRow_Stock reorder"_s), 10000);
        QCOMPARE(textIn(u"noteRow_Stock reorder"_s, u"noteBody"_s), u"Rhus Tox 30\nSac Lac No. 40"_s);
        const QDate today = QDate::currentDate();
        QCOMPARE(textIn(u"noteRow_Stock reorder"_s, u"noteBadgeDay"_s), today.toString(u"dd"_s));
        QCOMPARE(textIn(u"noteRow_Stock reorder"_s, u"noteBadgeMonthYear"_s),
            QLocale(QLocale::English, QLocale::UnitedStates).toString(today, u"MMM"_s) + u" - "_s
                + QString::number(today.year()));
    }

    // The search row finds a note by a word of its description, whatever its case; emptied, all come back.
    void theSearchFindsANoteByItsText()
    {
        click(visible(u"sideRow_Notes"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"noteRow_Courier"_s), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"noteRow_Stock reorder"_s), 10000);
        click(visible(u"searchTab1"_s));
        typeText(u"SAC LAC"_s);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"noteRow_Courier"_s), 10000);
        QTRY_VERIFY(visible(u"noteRow_Stock reorder"_s));
        QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window_.get(), Qt::Key_Backspace);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"noteRow_Courier"_s), 10000);
        QVERIFY(visible(u"noteRow_Stock reorder"_s));
    }

    // "Chronic Series" under Master: a series typed backwards is refused under its end field, put right and saved;
    // it waits ("NEXT") with its edit button. Once the server draws a number from it, it is active without one.
    void aSeriesIsDefinedThroughItsForm()
    {
        QVERIFY(openScreen(u"sideRow_Chronic Series"_s, u"chronicSeriesPage"_s));
        QCOMPARE(text(u"tabButton1"_s), u"Chronic Series"_s);
        QVERIFY(!visible(u"searchTab1"_s));
        click(visible(u"addNewButton"_s));
        QVERIFY(openedForm(u"New Chronic Series"_s));
        QVERIFY(!visible(u"commonAreaDelete"_s));
        QTRY_COMPARE(focusedName(), u"field_useSeries"_s);
        typeText(u"C-2027"_s);
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QTRY_COMPARE(focusedName(), u"field_limitFrom"_s);
        typeText(u"500"_s);
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QTRY_COMPARE(focusedName(), u"field_limitTill"_s);
        typeText(u"1"_s);
        click(visible(u"commonAreaSave"_s));
        QTRY_COMPARE(text(u"fieldError_limitTill"_s), u"Series End Lies Below Its Start"_s);
        QVERIFY(visible(u"commonAreaPage"_s));
        view_test::saveShots(*window_, u"chronic_series_form"_s);

        QTRY_COMPARE(focusedName(), u"field_limitTill"_s);
        QTest::keyClick(window_.get(), Qt::Key_A, Qt::ControlModifier);
        typeText(u"1000"_s);
        QTRY_COMPARE(text(u"fieldError_limitTill"_s), QString());
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s) && visible(u"chronicSeriesPage"_s), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"seriesRow_C-2027"_s), 10000);
        QCOMPARE(textIn(u"seriesRow_C-2027"_s, u"seriesRange"_s), u"500 to 1000"_s);
        QCOMPARE(textIn(u"seriesRow_C-2027"_s, u"statusLabelText"_s), u"NEXT"_s);
        QVERIFY(findVisibleIn(root(), u"seriesRow_C-2027"_s, u"listTrailingIcon"_s));

        // The server draws the series' first number for a chronic patient.
        const Json clinic = api("common/getOne", {{"useModel", "BusinessInfo"}}).data();
        QCOMPARE(api("common/updateOne",
                     {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinic["_id"]},
                         {"useData", {{"useChronicSeries", true}}}})
                     .status,
            200);
        const std::string category = api("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"];
        const auto patient = api("common/insertOne",
            {{"useModel", "MemberInfo"}, {"useData", {{"memberName", "Series"}, {"patientCategory", category}}}});
        QCOMPARE(patient.status, 200);
        QCOMPARE(api("custom/convertToChronic", {{"memberId", patient.data()["_id"]}}).status, 200);
        // Choosing the screen again from the menu reloads it.
        click(visible(u"sideRow_Chronic Series"_s));
        QTRY_COMPARE_WITH_TIMEOUT(textIn(u"seriesRow_C-2027"_s, u"statusLabelText"_s), u"Active @ 500"_s, 10000);
        QVERIFY(!findVisibleIn(root(), u"seriesRow_C-2027"_s, u"listTrailingIcon"_s));
        view_test::saveShots(*window_, u"chronic_series"_s);
    }
};

MIVORA_VIEW_TEST_MAIN(ClinicNotesViewTest)

#include "clinic_notes_view_test.moc"
