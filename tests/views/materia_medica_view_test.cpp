// "Materia Medica" from the real entry offscreen, signed in to the stand-in clinic server: the described cabin
// medicines, a description edited from its row (the medicine picked and its description filled about half a
// second after the form rises, the keyboard in the description), and a first description written for another
// medicine with the keyboard alone. With MIVORA_SHOTS set to a folder, the screen and its form are saved there as
// PNGs in both themes at 1366x768 and 1920x1080.

#include "server_harness.h"
#include "view_fixture.h"
#include "view_shots.h"

#include "app_pages.h"
#include "banner_service.h"
#include "controller_registry.h"
#include "global_controller.h"
#include "materia_medica_controller.h"
#include "theme.h"

#include <mivora/engine.h>

#include <QDir>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using view_test::findItem;
using view_test::findVisible;
using view_test::findVisibleIn;

class MateriaMedicaViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        for (const auto& [type, name, abbreviation, remarks] :
            {std::tuple{"CABIN MEDICINE", "Arnica Montana", "Arn", "After falls and blows; bruised soreness."},
                std::tuple{"CABIN MEDICINE", "Belladonna", "Bell", ""}, std::tuple{"CABIN POSOLOGY", "Hs", "", ""}}) {
            const auto reply = api("common/insertOne",
                {{"useModel", "MedicineInfo"},
                    {"useData",
                        {{"valueType", type}, {"valueName", name}, {"cabinDataAbbreviation", abbreviation},
                            {"materiaRemarks", remarks}}}});
            QCOMPARE(reply.status, 200);
        }
        const QString error = launch(u"Materia Medica"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        window_->requestActivate();
    }

    void init() { QVERIFY(backToFirstPage()); }

    // From the side menu: only the described cabin medicine is listed, with its description.
    void describedMedicinesAreListed()
    {
        QVERIFY(openScreen(u"sideRow_Materia Medica"_s, u"materiaMedicaPage"_s, u"materiaRow_Arnica Montana"_s));
        QCOMPARE(text(u"tabButton1"_s), u"Materia Medica"_s);
        QCOMPARE(
            textIn(u"materiaRow_Arnica Montana"_s, u"materiaRemarks"_s), u"After falls and blows; bruised soreness."_s);
        QVERIFY(!visible(u"materiaRow_Belladonna"_s));
        QVERIFY(!visible(u"materiaRow_Hs"_s));
        QVERIFY(!visible(u"searchTab1"_s));
        QVERIFY(!visible(u"filterTab1"_s));
        view_test::saveShots(*window_, u"materia_medica"_s);
    }

    // The row's edit button: the form opens with the medicine picked and its description filled, the keyboard
    // going to the description about half a second later; the change is saved with Ctrl+S.
    void editingFromARowFillsTheDescription()
    {
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"materiaRow_Arnica Montana"_s), 10000);
        click(findVisibleIn(root(), u"materiaRow_Arnica Montana"_s, u"listTrailingIcon"_s));
        QVERIFY(openedForm(u"Edit Materia Info"_s));
        QVERIFY(!visible(u"commonAreaDelete"_s));
        QTRY_COMPARE_WITH_TIMEOUT(text(u"dropDownField"_s), u"Arnica Montana"_s, 3000);
        QTRY_COMPARE(descriptionText(), u"After falls and blows; bruised soreness."_s);
        QTRY_COMPARE(focusedName(), u"field_materiaRemarks"_s);
        view_test::saveShots(*window_, u"materia_form"_s);
        QTest::keyClick(window_.get(), Qt::Key_End, Qt::ControlModifier);
        typeText(u" Shock."_s);
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s) && visible(u"materiaMedicaPage"_s), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(textIn(u"materiaRow_Arnica Montana"_s, u"materiaRemarks"_s),
            u"After falls and blows; bruised soreness. Shock."_s, 10000);
    }

    // Saved at once from the first field (the medicine's drop-down): the form closes and the description stays.
    void savedAtOnceFromTheMedicineKeepsTheDescription()
    {
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"materiaRow_Arnica Montana"_s), 10000);
        const QString before = textIn(u"materiaRow_Arnica Montana"_s, u"materiaRemarks"_s);
        QVERIFY(!before.isEmpty());
        click(findVisibleIn(root(), u"materiaRow_Arnica Montana"_s, u"listTrailingIcon"_s));
        QVERIFY(openedForm(u"Edit Materia Info"_s));
        QCOMPARE(text(u"dropDownField"_s), u"Arnica Montana"_s);
        QCOMPARE(descriptionText(), before);
        QTRY_COMPARE(focusedName(), u"dropDownField"_s);
        // The last case's success may still show, and the same words again would not show anew.
        BannerService::instance().reset();
        const view_test::BannersShown banners;
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s) && visible(u"materiaMedicaPage"_s), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(banners.contains(u"success"_s), qPrintable(banners.said()), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(textIn(u"materiaRow_Arnica Montana"_s, u"materiaRemarks"_s), before, 10000);
    }

    // "+" from the keyboard: pick a medicine by typing in the pick list and write its first description; Save.
    void aFirstDescriptionWithTheKeyboard()
    {
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"materiaRow_Arnica Montana"_s), 10000);
        QVERIFY(tabUntil(u"addNewButton"_s, 80));
        QTest::keyClick(window_.get(), Qt::Key_Space);
        QVERIFY(openedForm(u"New Materia Info"_s));
        QTRY_COMPARE(focusedName(), u"dropDownField"_s);
        QTest::keyClick(window_.get(), Qt::Key_Space);
        QTRY_COMPARE(focusedName(), u"dropDownSearch"_s);
        typeText(u"bell"_s);
        QTest::keyClick(window_.get(), Qt::Key_Return);
        QTRY_COMPARE(text(u"dropDownField"_s), u"Belladonna"_s);
        // Not among the listed rows: its description is read first, then the keyboard moves on to it.
        QTRY_COMPARE_WITH_TIMEOUT(focusedName(), u"field_materiaRemarks"_s, 5000);
        QCOMPARE(descriptionText(), QString());
        typeText(u"Sudden high fever"_s);
        QVERIFY(settlePopups());
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s) && visible(u"materiaMedicaPage"_s), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"materiaRow_Belladonna"_s), 10000);
        QCOMPARE(textIn(u"materiaRow_Belladonna"_s, u"materiaRemarks"_s), u"Sudden high fever"_s);
    }

    // Save without a medicine: the banner says so and the form stays.
    void savingWithoutAMedicineSaysSo()
    {
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"addNewButton"_s), 10000);
        BannerService::instance().reset();
        click(visible(u"addNewButton"_s));
        QVERIFY(openedForm(u"New Materia Info"_s));
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), u"Medicine Not Selected"_s, 3000);
        QCOMPARE(BannerService::instance().kindName(), u"error"_s);
        QVERIFY(visible(u"commonAreaPage"_s));
        QTRY_VERIFY(!ControllerRegistry::instance().find<GlobalController>().isSaving());
        BannerService::instance().reset();
    }

private:
    static MateriaMedicaController& controller()
    {
        return ControllerRegistry::instance().find<MateriaMedicaController>();
    }

    // The description field's text as shown.
    QString descriptionText() const { return text(u"field_materiaRemarks"_s); }
};

MIVORA_VIEW_TEST_MAIN(MateriaMedicaViewTest)

#include "materia_medica_view_test.moc"
