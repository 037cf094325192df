// "Medicine & Patient" from the real entry offscreen, signed in to the stand-in clinic server: the values of a
// type with the drawer's type filter, a new value added with the keyboard alone, and a category row with its
// limits and hours opened for editing. With MIVORA_SHOTS set to a folder, the screen and its forms are saved
// there as PNGs in both themes at 1366x768 and 1920x1080.

#include "server_harness.h"
#include "view_shots.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "global_controller.h"
#include "medicine_patient_controller.h"
#include "theme.h"
#include "variant_list_model.h"

#include <mivora/engine.h>

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using view_test::findItem;
using view_test::findVisible;
using view_test::findVisibleIn;

class MedicinePatientViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        for (const auto& [type, name, abbreviation] :
            {std::tuple{"CABIN MEDICINE", "Arnica Montana", "Arn"}, std::tuple{"CABIN MEDICINE", "Belladonna", "Bell"},
                std::tuple{"VIAL REPETITION", "Twice Daily", ""}}) {
            const auto reply = api("common/insertOne",
                {{"useModel", "MedicineInfo"},
                    {"useData", {{"valueType", type}, {"valueName", name}, {"cabinDataAbbreviation", abbreviation}}}});
            QCOMPARE(reply.status, 200);
        }
        const auto category = api("common/insertOne",
            {{"useModel", "PatientCategory"},
                {"useData",
                    {{"categoryName", "Senior Citizen"}, {"fullDayLimit", 20}, {"fullDayStart", "10:00"},
                        {"fullDayEnd", "13:00"}, {"halfDayLimit", 10}, {"halfDayStart", "10:00"},
                        {"halfDayEnd", "12:00"}}}});
        QCOMPARE(category.status, 200);
        const QString error = launch(u"Medicine & Patient"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        window_->requestActivate();
    }

    void init() { QVERIFY(backToFirstPage()); }

    // From the side menu: the cabin medicines first, then the drawer's type filter.
    void valuesOfOneTypeAndTheTypeFilter()
    {
        QVERIFY(openScreen(u"sideRow_Medicine & Patient"_s, u"medicinePatientPage"_s, u"valueRow_Arnica Montana"_s));
        QTRY_COMPARE(text(u"tabButton1"_s), u"Medicine Info @ CABIN MEDICINE"_s);
        QCOMPARE(text(u"tabButton2"_s), u"Patient Category"_s);
        QVERIFY(visible(u"valueRow_Belladonna"_s));
        QVERIFY(!visible(u"valueRow_Twice Daily"_s));
        QCOMPARE(textIn(u"valueRow_Arnica Montana"_s, u"valueAbbreviation"_s), u"Arn"_s);
        QCOMPARE(textIn(u"valueRow_Arnica Montana"_s, u"valueType"_s), u"CABIN MEDICINE"_s);
        QVERIFY(findVisibleIn(root(), u"valueRow_Arnica Montana"_s, u"listTrailingIcon"_s));
        QVERIFY(visible(u"searchTab1"_s));
        view_test::saveShots(*window_, u"medicine_values"_s);

        click(visible(u"filterTab1"_s));
        QTRY_VERIFY(visible(u"filtersHeading"_s));
        QQuickItem* filter = visible(u"filter1MedicineType"_s);
        QVERIFY(filter);
        QCOMPARE(filter->property("count").toInt(), 4);
        QCOMPARE(filter->property("displayText").toString(), u"CABIN MEDICINE"_s);
        click(filter);
        QTRY_VERIFY(visibleButton(u"VIAL REPETITION"_s));
        click(visibleButton(u"VIAL REPETITION"_s));
        QTRY_COMPARE(text(u"tabButton1"_s), u"Medicine Info @ VIAL REPETITION"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"valueRow_Twice Daily"_s) && !visible(u"valueRow_Arnica Montana"_s), 10000);
        QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(window_->width() - 40, window_->height() / 2));
        QTRY_VERIFY(!visible(u"filtersHeading"_s));
        controller().filterHelper(u"CABIN MEDICINE"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"valueRow_Arnica Montana"_s), 10000);
    }

    // A new cabin medicine from the keyboard: "+", the type, the name and Ctrl+S; the prescription form's list
    // of cabin medicines has it at once.
    void aNewValueWithTheKeyboardReachesTheLookupLists()
    {
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"valueRow_Arnica Montana"_s), 10000);
        QVERIFY(tabUntil(u"addNewButton"_s, 80));
        QTest::keyClick(window_.get(), Qt::Key_Space);
        QVERIFY(openedForm(u"New Medicine Info"_s));
        QTRY_COMPARE(focusedName(), u"field_valueType"_s);
        QTest::keyClick(window_.get(), Qt::Key_Down); // the first type: cabin medicine
        QTRY_COMPARE(visible(u"field_valueType"_s)->property("displayText").toString(), u"CABIN MEDICINE"_s);
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QTRY_COMPARE(focusedName(), u"field_valueName"_s);
        typeText(u"Calendula"_s);
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        typeText(u"Calen"_s);
        view_test::saveShots(*window_, u"medicine_value_form"_s);
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s) && visible(u"medicinePatientPage"_s), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"valueRow_Calendula"_s), 10000);
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        QTRY_VERIFY_WITH_TIMEOUT(global.cabinMedicineOptions()->indexOf(u"mainValue"_s, u"Calendula"_s) >= 0, 10000);
    }

    // The category tab: a row shows its limits and hours; its edit button opens them in the form.
    void categoryRowsAndTheirForm()
    {
        click(visible(u"tabButton2"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"categoryRow_Senior Citizen"_s), 10000);
        QCOMPARE(
            textIn(u"categoryRow_Senior Citizen"_s, u"categoryFullDay"_s), u"Full : 20 Patients | 10:00 to 13:00"_s);
        QCOMPARE(
            textIn(u"categoryRow_Senior Citizen"_s, u"categoryHalfDay"_s), u"Half : 10 Patients | 10:00 to 12:00"_s);
        QVERIFY(!visible(u"filterTab2"_s));
        view_test::saveShots(*window_, u"patient_categories"_s);

        click(findVisibleIn(root(), u"categoryRow_Senior Citizen"_s, u"listTrailingIcon"_s));
        QVERIFY(openedForm(u"Edit Patient Category"_s));
        QCOMPARE(visible(u"field_categoryName"_s)->property("text").toString(), u"Senior Citizen"_s);
        QCOMPARE(visible(u"field_fullDayLimit"_s)->property("text").toString(), u"20"_s);
        QVERIFY(visible(u"commonAreaDelete"_s));
        view_test::saveShots(*window_, u"patient_category_form"_s);
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QTRY_VERIFY(!visible(u"commonAreaPage"_s));
        click(visible(u"tabButton1"_s));
    }

private:
    static MedicinePatientController& controller()
    {
        return ControllerRegistry::instance().find<MedicinePatientController>();
    }
};

MIVORA_VIEW_TEST_MAIN(MedicinePatientViewTest)

#include "medicine_patient_view_test.moc"
