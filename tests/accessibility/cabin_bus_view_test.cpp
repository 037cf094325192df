// The doctor's prescription saved with Ctrl+S while a screen reader listens (see bus_view_test.h): the first
// waiting visit of the cabin opened, its medicine picked from the searching pop-up, the potency typed and the
// posology chosen from its drop-down (from the open list, or by Down on the closed box), then Ctrl+S. The
// prescription page, with its pickers, lists and dialogs, is torn down after the save, and the program lives.

#include "bus_view_test.h"

#include "build_settings.h"
#include "cabin_controller.h"
#include "controller_registry.h"
#include "form_model.h"
#include "prescription_controller.h"

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr const char* kDoctorContact = "9876543211"; // a cabin doctor of the demo clinic
} // namespace

class CabinBusViewTest : public view_test::BusViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString listening = listen();
        QVERIFY2(listening.isEmpty(), qPrintable(listening));
        const QString error = launchDemo(u"Cabin"_s, kDoctorContact, QString::fromUtf8(build_settings::demoPassword));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void init() { QVERIFY(backToFirstPage()); }

    void cleanupTestCase()
    {
        stopApp();
        stopListening();
    }

    void prescriptionSavedByCtrlS_data()
    {
        QTest::addColumn<bool>("fromOpenList");
        QTest::newRow("posology from its open list") << true;
        QTest::newRow("posology by Down on the closed box") << false;
    }

    void prescriptionSavedByCtrlS()
    {
        QFETCH(bool, fromOpenList);
        const QString name = openCabinQueue();
        QVERIFY(!name.isEmpty());
        QVERIFY(keyboardInWindow());
        QQuickItem* row = visible(u"cabinRow_"_s + name);
        QVERIFY(row);
        row->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(keyUntil(Qt::Key_Return, [&] { return visible(u"prescriptionPage"_s) != nullptr; }));
        auto& prescription = ControllerRegistry::instance().find<PrescriptionController>();
        QTRY_VERIFY_WITH_TIMEOUT(!prescription.isPageLoading() && prescription.canSave(), view_test::scaled(10000));
        QVERIFY(settlePages());
        const QPointer<QQuickItem> page = visible(u"prescriptionPage"_s);
        FormModel* form = prescription.form();
        QVERIFY(form);

        // The medicine: the picker opened by Space, "Arn" searched, the first match taken by Down and Return.
        QQuickItem* picker = view_test::findVisibleIn(root(), u"field_cabinMedicine"_s, u"dropDownField"_s);
        QVERIFY(picker);
        picker->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(keyUntil(Qt::Key_Space, [&] { return focusedName() == u"dropDownSearch"_s; }));
        QVERIFY(typeInto(u"dropDownSearch"_s, u"Arn"_s));
        QVERIFY(keyUntil(Qt::Key_Down, [&] { return true; }));
        QVERIFY(keyUntil(Qt::Key_Return, [&] { return !form->field(u"cabinMedicine"_s)->text().isEmpty(); }));

        QQuickItem* potency = visible(u"field_cabinPotency"_s);
        QVERIFY(potency);
        potency->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(typeInto(u"field_cabinPotency"_s, u"200"_s));

        // The posology: Tab to it, then chosen.
        FormField* posology = form->field(u"cabinPosology"_s);
        const int before = posology->choiceIndex();
        QVERIFY(keyUntil(Qt::Key_Tab, [&] { return focusedName() == u"field_cabinPosology"_s; }));
        QQuickItem* box = visible(u"field_cabinPosology"_s);
        QVERIFY(box);
        if (fromOpenList) {
            auto* list = box->property("popup").value<QObject*>();
            QVERIFY(list);
            QVERIFY(keyUntil(Qt::Key_Space, [&] { return list->property("opened").toBool(); }));
            QVERIFY(keyUntil(Qt::Key_Down, [&] { return box->property("highlightedIndex").toInt() != before; }));
            QVERIFY(keyUntil(Qt::Key_Return, [&] { return !list->property("visible").toBool(); }));
        } else {
            QVERIFY(keyUntil(Qt::Key_Down, [&] { return posology->choiceIndex() != before; }));
        }
        QTRY_VERIFY_WITH_TIMEOUT(posology->choiceIndex() >= 0, view_test::scaled(5000));

        const QString saved = saveByCtrlS(u"Prescription Saved Successfully"_s);
        QVERIFY2(saved.isEmpty(), qPrintable(saved));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"cabinPage"_s), view_test::scaled(10000));
        QVERIFY(outlives(page, u"cabinPage"_s));
        const auto stored = loggedBodies("custom/savePrescription");
        QVERIFY(!stored.empty());
        QCOMPARE(QString::fromStdString(stored.back().value("cabinPotency", std::string())), u"200"_s);
    }

    // The gear's forms, with their drop-downs and pickers, opened from its menu and saved with Ctrl+S.
    void settingsFormSavedByCtrlS_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("clinic info") << u"clinicInfoOption"_s;
        QTest::newRow("software presets") << u"softwarePresetOption"_s;
    }

    void settingsFormSavedByCtrlS()
    {
        QFETCH(QString, option);
        QVERIFY(chooseSetting(option));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), view_test::scaled(10000));
        QVERIFY(settlePages());
        const QPointer<QQuickItem> page = visible(u"commonAreaPage"_s);
        QVERIFY(keyboardInWindow());
        const QString saved = formSavedByCtrlS(page);
        QVERIFY2(saved.isEmpty(), qPrintable(saved));
        QVERIFY(outlives(page, u"dashboardPage"_s));
    }

    // The password sheet opened from the gear's menu and closed by Escape.
    void passwordSheetClosed()
    {
        QVERIFY(chooseSetting(u"changePasswordOption"_s));
        QVERIFY(settleOpenPopup());
        QVERIFY(keyboardInWindow());
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QVERIFY(settlePopups());
        QVERIFY(visible(u"dashboardPage"_s));
    }

    // Signed out from the gear's menu while a row of the queue has the keyboard: the dashboard, with its lists,
    // menus and dialogs, is torn down and the program lives. The last case.
    void signedOutFromTheQueue()
    {
        const QString name = openCabinQueue();
        QVERIFY(!name.isEmpty());
        const QPointer<QQuickItem> dashboard = visible(u"dashboardPage"_s);
        QVERIFY(dashboard);
        visible(u"cabinRow_"_s + name)->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(chooseSetting(u"logoutOption"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"confirmAction"_s), view_test::scaled(5000));
        click(visible(u"confirmAction"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"loginPage"_s) || visible(u"walkthroughNext"_s), view_test::scaled(10000));
        QVERIFY(outlives(dashboard, visible(u"loginPage"_s) ? u"loginPage"_s : u"walkthroughNext"_s));
    }
};

MIVORA_VIEW_TEST_MAIN(CabinBusViewTest)

#include "cabin_bus_view_test.moc"
