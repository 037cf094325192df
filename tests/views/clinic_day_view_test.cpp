// A clinic day by keyboard alone, in a real window of the real entry against the demo stand-in clinic: the front
// desk signs in, registers a patient and checks them in; the doctor prescribes and saves; the owner bills the
// visit, dispenses it, prints its slip and downloads the register. After every key the test asks where the
// focus is and whether a person sees it: the item inside the window and every area that clips it, showing its
// focus ring (or, in a text field, its cursor).

#include "keyboard_walk.h"
#include "server_harness.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "clinic_opd_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "pdf_preview.h"
#include "prescription_controller.h"
#include "snack_bar_service.h"
#include "storage_utils.h"
#include "view_shots.h"

#include <mivora/engine.h>
#include <mivora/plugin_registrar.h>
#include <mivora/plugins/printing.h>

#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using view_test::findVisible;

namespace {
constexpr const char* kFrontDesk = "9876543220";
constexpr const char* kPatient = "Walkin Devi";

// What QML said during the day: its warnings (a failed binding, a TypeError, a binding loop) and the scripts'
// own console warnings, each once.
QStringList qmlWarnings;
QtMessageHandler previousHandler = nullptr;

bool isQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return false;
    const QLatin1StringView category(context.category ? context.category : "");
    return category == "qml"_L1 || category == "js"_L1 || category.startsWith("qt.qml"_L1)
        || message.contains(u".qml:"_s) || message.contains(u"Binding loop"_s) || message.contains(u"TypeError"_s)
        || message.contains(u"ReferenceError"_s);
}

void recordQmlWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (isQmlWarning(type, context, message) && !qmlWarnings.contains(message))
        qmlWarnings << message;
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

class ClinicDayViewTest : public view_test::KeyboardWalk {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        previousHandler = qInstallMessageHandler(recordQmlWarnings);
        QVERIFY(startServer(view_test::demoClinic(QString::fromUtf8(build_settings::demoPassword))));
        // The owner acknowledges the release, so that no release note comes over the screens.
        QVERIFY(signInToDemo());
        client_->acknowledgeVersion(token_);
        pointAtServer();
        window_ = std::make_unique<QQuickWindow>();
        QString error;
        engine_ = view_test::startApp(*window_, error);
        QVERIFY2(engine_, qPrintable(error));
        // The first launch's tour has a test of its own; on a slow run it would come in the middle of the day.
        common_utils::setStyleStorage("isFirstLaunch", false);
        window_->resize(1366, 768);
        window_->requestActivate();
        QVERIFY(folder_.isValid());
        registrar_ = std::make_unique<mivora::engine::PluginRegistrar>(engine_->channels(), folder_.path());
        RegisterPrintingPlugin(registrar_.get());
        // The recorder hears the application's engine: a script error of a component made here is caught (and
        // forgotten: it is the test's own).
        QQmlComponent probe(qmlEngine(engine_->rootItem()));
        probe.setData("import QtQuick\nItem { Component.onCompleted: { const none = null; none.actionName } }",
            QUrl(u"qrc:/probe/Probe.qml"_s));
        const std::unique_ptr<QObject> made(probe.create());
        QTRY_VERIFY(qmlWarnings.join(u'\n').contains(u"TypeError"_s));
        qmlWarnings.clear();
        Navigator::instance().replaceAll(u"/login"_s);
        QTRY_VERIFY(visible(u"loginPage"_s));
        QVERIFY(settlePages());
    }

    void cleanupTestCase()
    {
        registrar_.reset();
        stopApp();
        qInstallMessageHandler(previousHandler);
    }

    // Front desk: signs in, "Add New" on the register, the form filled and saved with keys.
    void frontDeskRegistersAPatient()
    {
        signInByKeys(QString::fromLatin1(kFrontDesk));
        if (QTest::currentTestFailed())
            return;
        goByMenu(u"registerEnquiryPage"_s);
        if (QTest::currentTestFailed())
            return;
        // "Add New" comes right after the list's tabs.
        QVERIFY(tabWalk(u"tabButton1"_s, 80));
        QVERIFY(tabWalk(u"addNewButton"_s, 4));
        press(Qt::Key_Space);
        QVERIFY(openedForm(u"New Patient Info"_s));
        // The form starts on its first field, the photo's button.
        QTRY_COMPARE(focusedName(), u"uploadImageButton"_s);
        shot(u"register_form"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        QVERIFY(tabWalk(u"field_memberName"_s, 2));
        typeText(QString::fromLatin1(kPatient));
        QVERIFY(tabWalk(u"field_memberFavourName"_s, 4));
        typeText(u"Ram Lal"_s);
        QVERIFY(tabWalk(u"field_memberContact"_s, 4));
        typeText(u"9812345678"_s);
        QVERIFY(tabWalk(u"fieldAction_memberDob"_s, 6));
        press(Qt::Key_Space);
        QTRY_COMPARE(focusedName(), u"fieldPromptNumber"_s);
        typeText(u"40"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY(!visible(u"fieldPromptNumber"_s));
        // Back on the button that asked.
        QTRY_COMPARE(focusedName(), u"fieldAction_memberDob"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        // The village and the district are typed; a suggestion list that opens lets Tab go on.
        QVERIFY(tabWalk(u"field_memberTehsilHelp"_s, 4));
        typeText(u"Khanna"_s);
        QVERIFY(tabWalk(u"field_memberDistrictHelp"_s, 4));
        typeText(u"Ludhiana"_s);
        // The drop-downs without a choice take their first item with Down.
        for (const QString& name : {u"field_patientCategory"_s, u"field_cabin"_s}) {
            QVERIFY(tabWalk(name, 12));
            press(Qt::Key_Down);
        }
        // Tab on to the end of the form: every field it passes shows.
        QVERIFY(tabWalk(u"field_memberPinCode"_s, 40));
        if (text(u"field_memberPinCode"_s).isEmpty())
            typeText(u"141001"_s);
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(BannerService::instance().message().contains(u"Registered"_s), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"registerEnquiryPage"_s) && !visible(u"commonAreaPage"_s), 10000);
        QVERIFY(settlePages());
        // The keyboard is back on "+".
        QTRY_COMPARE(focusedName(), u"addNewButton"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        BannerService::instance().reset();
    }

    // Front desk: the OPD list, the new visit reached by Tab, Space asks, Enter confirms. The registration's visit
    // for now comes checked in: the desk takes the check-in back and checks the patient in page. Signs out.
    void frontDeskChecksThePatientIn()
    {
        goByMenu(u"clinicOpdPage"_s);
        if (QTest::currentTestFailed())
            return;
        const QString row = u"opdRow_"_s + QString::fromLatin1(kPatient);
        const auto state = [this] {
            const Json patient
                = api("common/getOne", {{"useModel", "MemberInfo"}, {"useWhere", {{"memberName", kPatient}}}}).data();
            return api("common/getOne", {{"useModel", "Appointment"}, {"useWhere", {{"patient", patient["_id"]}}}})
                .data()
                .value("appStatus", std::string());
        };
        QCOMPARE(state(), std::string("CHECKIN"));
        const auto& opd = ControllerRegistry::instance().find<ClinicOpdController>();
        for (const std::string wanted : {"PENDING", "CHECKIN"}) {
            QTRY_VERIFY_WITH_TIMEOUT(
                !opd.isLoadingTab1() && visible(u"rowsTab1"_s) && visible(u"rowsTab1"_s)->property("count").toInt() > 0,
                10000);
            QQuickItem* list = visible(u"rowsTab1"_s);
            if (focusedName().startsWith(u"opdRow_"_s))
                press(Qt::Key_Home);
            else
                QVERIFY(tabWalk(u"opdRow_"_s, 150, true));
            QVERIFY2(showsSoon(), qPrintable(problem()));
            // Down the rows: every Tab reaches a row further on, one the list makes as Tab comes to it, until the
            // new visit (its token puts it below the first screenful).
            for (int at = rowIndexOf(list); focusedName() != row;) {
                QVERIFY2(at >= 0, qPrintable(focusedName()));
                press(Qt::Key_Tab);
                // A row made as Tab comes to it has its place in the list once the window is laid out.
                QVERIFY(settleBuilt());
                QVERIFY2(showsSoon(), qPrintable(problem()));
                const int next = rowIndexOf(list);
                QVERIFY2(next > at, qPrintable(u"Tab from row %1 reached %2"_s.arg(at).arg(focusedName())));
                at = next;
            }
            press(Qt::Key_Space);
            QTRY_VERIFY_WITH_TIMEOUT(visible(u"confirmAction"_s), 5000);
            QTRY_COMPARE(focusedName(), u"confirmAction"_s);
            shot(u"opd_confirm"_s);
            QVERIFY2(showsSoon(), qPrintable(problem()));
            press(Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(BannerService::instance().message().contains(u"Successfully"_s), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(state(), wanted, 5000);
            QVERIFY(settlePopups());
            // The keyboard stays in the list, on a row a person sees.
            QTRY_VERIFY2(focusedName().startsWith(u"opdRow_"_s), qPrintable(focusedName()));
            QVERIFY2(showsSoon(), qPrintable(problem()));
            BannerService::instance().reset();
        }
        signOutByKeys();
    }

    // The doctor of the new visit: the cabin queue, Space opens the prescription on its first field; a rubric
    // from the suggestions with Enter, the medicine with Tab and typing, notes that Tab leaves; Ctrl+S saves.
    void doctorPrescribesAndSaves()
    {
        const Json patient
            = api("common/getOne", {{"useModel", "MemberInfo"}, {"useWhere", {{"memberName", kPatient}}}}).data();
        QVERIFY2(patient.is_object() && patient.contains("cabin"), "the patient was not registered");
        const Json doctor = api("common/getOne",
            {{"useModel", "AdminStaff"},
                {"useWhere", {{"_id", patient["cabin"].is_object() ? patient["cabin"]["_id"] : patient["cabin"]}}}})
                                .data();
        QVERIFY2(doctor.is_object() && doctor.contains("staffContact"), patient.dump().c_str());
        signInByKeys(QString::fromStdString(doctor["staffContact"].get<std::string>()));
        if (QTest::currentTestFailed())
            return;
        goByMenu(u"cabinPage"_s);
        if (QTest::currentTestFailed())
            return;
        const QString row = u"cabinRow_"_s + QString::fromLatin1(kPatient);
        QTRY_VERIFY_WITH_TIMEOUT(
            visible(u"rowsTab1"_s) && visible(u"rowsTab1"_s)->property("count").toInt() > 0, 10000);
        // The queue's first row by Tab, End to its last, then back up the rows to the new visit.
        QVERIFY(tabWalk(u"cabinRow_"_s, 120, true));
        press(Qt::Key_End);
        QTRY_COMPARE(rowIndexOf(visible(u"rowsTab1"_s)), visible(u"rowsTab1"_s)->property("count").toInt() - 1);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        QVERIFY(backtabWalk(row, visible(u"rowsTab1"_s)->property("count").toInt() + 2));
        shot(u"cabin_row"_s);
        const int queued = rowIndexOf(visible(u"rowsTab1"_s));
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"prescriptionPage"_s), 5000);
        auto& page = ControllerRegistry::instance().find<PrescriptionController>();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isPageLoading() && page.canSave(), 10000);
        QVERIFY(settlePages());
        QTRY_COMPARE(focusedName(), u"rubricsHelp"_s);
        shot(u"prescription_first_field"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));

        // Down moves the highlight to the second suggestion, the keyboard staying in the field; Enter adds it.
        typeText(u"PAI"_s);
        QTRY_VERIFY_WITH_TIMEOUT(page.rubricSuggestions().size() > 1, 5000);
        const QString second = page.rubricSuggestions().value(1);
        press(Qt::Key_Down);
        QTRY_VERIFY(
            visible(u"rubricSuggestion_1"_s) && visible(u"rubricSuggestion_1"_s)->property("highlighted").toBool());
        QCOMPARE(focusedName(), u"rubricsHelp"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        shot(u"rubric_suggestions"_s);
        press(Qt::Key_Return);
        QTRY_COMPARE(page.rubricList(), QStringList{second});
        QCOMPARE(focusedName(), u"rubricsHelp"_s);

        QVERIFY(tabWalk(u"field_vialMedicine"_s, 30));
        typeText(u"Sulphur 30"_s);
        QVERIFY(tabWalk(u"field_vialRepeat"_s, 3));
        if (page.form()->field(u"vialRepeat"_s)->choiceIndex() < 0)
            press(Qt::Key_Down);
        QVERIFY(tabWalk(u"field_vialDays"_s, 3));
        QTest::keySequence(window_.get(), QKeySequence::SelectAll);
        typeText(QString::number(page.chargeDaysMultiple() * 2));
        QVERIFY(tabWalk(u"field_visitDetails"_s, 10));
        typeText(u"fever"_s);
        QVERIFY(tabWalk(u"field_complaints"_s, 1));
        typeText(u"cough"_s);
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        QVERIFY(focusedName() != u"field_complaints"_s);
        QCOMPARE(page.form()->field(u"visitDetails"_s)->text(), u"fever"_s);
        QCOMPARE(page.form()->field(u"complaints"_s)->text(), u"cough"_s);

        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"cabinPage"_s) && !visible(u"prescriptionPage"_s), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), u"Prescription Saved Successfully"_s, 5000);
        QVERIFY(settlePages());
        // The visit has left the queue: the keyboard is on its neighbour, the row that took its place (the one
        // above when it was the last).
        QTRY_VERIFY2_WITH_TIMEOUT(focusedName().startsWith(u"cabinRow_"_s)
                && rowIndexOf(visible(u"rowsTab1"_s))
                    == std::min(queued, visible(u"rowsTab1"_s)->property("count").toInt() - 1),
            qPrintable(u"%1 at %2, the visit was at %3"_s.arg(focusedName())
                           .arg(rowIndexOf(visible(u"rowsTab1"_s)))
                           .arg(queued)),
            5000);
        QVERIFY2(focusedName() != row, qPrintable(focusedName()));
        QVERIFY2(showsSoon(), qPrintable(problem()));
        BannerService::instance().reset();
        const Json visit = api("common/getOne",
            {{"useModel", "Appointment"}, {"useWhere", {{"patient", patient["_id"]}, {"appStatus", "CHECKOUT"}}}})
                               .data();
        QCOMPARE(visit.value("visitDetails", Json()), Json("fever"));
        // The complaints are the patient's, kept with their medical record.
        const Json record
            = api("common/getOne", {{"useModel", "MedicalRecord"}, {"useWhere", {{"patient", patient["_id"]}}}}).data();
        QCOMPARE(record.value("complaints", Json()), Json("cough"));
        signOutByKeys();
    }

    // The owner: the payment queue, Home and End jump through it; the visit's bill paid in full by keys.
    void ownerBillsTheVisit()
    {
        signInByKeys(QString::fromLatin1(build_settings::demoUser));
        if (QTest::currentTestFailed())
            return;
        goByMenu(u"clinicPaymentPage"_s);
        if (QTest::currentTestFailed())
            return;
        const QString row = u"paymentRow_"_s + QString::fromLatin1(kPatient);
        // The visit's row may lie below the queue's first screen: the keys reach it.
        QTRY_VERIFY_WITH_TIMEOUT(
            visible(u"rowsTab1"_s) && visible(u"rowsTab1"_s)->property("count").toInt() > 1, 10000);
        QQuickItem* list = visible(u"rowsTab1"_s);
        QVERIFY(tabWalk(u"paymentRow_"_s, 80, true));
        const int count = list->property("count").toInt();
        QVERIFY(count > 1);
        press(Qt::Key_End);
        QTRY_COMPARE(rowIndexOf(list), count - 1);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_Home);
        QTRY_COMPARE(rowIndexOf(list), 0);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        QVERIFY(tabWalk(row, count + 2));
        press(Qt::Key_Space);
        QVERIFY(openedForm(u"Edit Payment Info"_s));
        shot(u"bill_form"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        QVERIFY(tabWalk(u"fieldAction_paidAmount"_s, 40));
        press(Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(text(u"field_currentBalance"_s), u"0.0"_s, 5000);
        QCOMPARE(focusedName(), u"fieldAction_paidAmount"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s) && visible(u"clinicPaymentPage"_s), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), u"Payment Saved Successfully"_s, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(row), 10000);
        QVERIFY(settlePages());
        // The paid visit has left the queue: the keyboard is on another of its rows, with its ring, also once the
        // queue has settled.
        QTRY_VERIFY2(focusedName().startsWith(u"paymentRow_"_s), qPrintable(focusedName()));
        QVERIFY2(showsSoon(), qPrintable(problem()));
        QTest::qWait(view_test::scaled(800));
        QVERIFY2(focusedName().startsWith(u"paymentRow_"_s), qPrintable(focusedName()));
        QVERIFY2(shows(), qPrintable(problem()));
        BannerService::instance().reset();
    }

    // The owner dispenses it: Space on the pharmacy row, Enter confirms; the keyboard stays on a row.
    void ownerDispenses()
    {
        goByMenu(u"clinicPharmacyPage"_s);
        if (QTest::currentTestFailed())
            return;
        const QString row = u"pharmacyRow_"_s + QString::fromLatin1(kPatient);
        QTRY_VERIFY_WITH_TIMEOUT(
            visible(u"rowsTab1"_s) && visible(u"rowsTab1"_s)->property("count").toInt() > 0, 10000);
        QVERIFY(tabWalk(row, visible(u"rowsTab1"_s)->property("count").toInt() + 40));
        press(Qt::Key_Space);
        QTRY_COMPARE(focusedName(), u"confirmAction"_s);
        shot(u"pharmacy_confirm"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(row), 10000);
        QVERIFY(settlePopups());
        // The queue loads its rows again: the keyboard is on its tab, the stop before the row that went, or on
        // a row when the list had them in place.
        QTRY_VERIFY2(
            focusedName().startsWith(u"pharmacyRow_"_s) || focusedName() == u"tabButton1"_s, qPrintable(focusedName()));
        QVERIFY2(showsSoon(), qPrintable(problem()));
    }

    // The owner prints its receipt: the list's last rows by End, the visit by Shift+Tab, the row's menu by Space
    // and Down, the print page, its print button.
    void ownerPrintsTheReceipt()
    {
        goByMenu(u"clinicPrintPage"_s);
        if (QTest::currentTestFailed())
            return;
        const QString row = u"printRow_"_s + QString::fromLatin1(kPatient);
        QTRY_VERIFY_WITH_TIMEOUT(
            visible(u"rowsTab1"_s) && visible(u"rowsTab1"_s)->property("count").toInt() > 0, 10000);
        QVERIFY(tabWalk(u"printRow_"_s, 120, true));
        // The visits come in their check-in order: the day's last one is at the end.
        press(Qt::Key_End);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        QVERIFY(backtabWalk(row, visible(u"rowsTab1"_s)->property("count").toInt() + 2));
        press(Qt::Key_Space);
        QTRY_VERIFY(visible(u"printPaymentReceipt"_s));
        QVERIFY(settleOpenPopup());
        // The menu opens on its first entry; Down goes on to the receipt.
        QTRY_COMPARE(focusedName(), u"printMedicineSlip"_s);
        shot(u"print_menu"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_Down);
        QTRY_COMPARE(focusedName(), u"printPaymentReceipt"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"printPage"_s), 5000);
        QVERIFY(settlePages());
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"pdfPrint"_s) && visible(u"pdfPrint"_s)->isEnabled(), 10000);
        QVERIFY(tabWalk(u"pdfPrint"_s, 20));
        shot(u"print_page"_s);
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            auto* preview = visible(u"printPreview"_s)->property("preview").value<PdfPreview*>();
            QVERIFY(preview);
            QSignalSpy printed(preview, &PdfPreview::printed);
            press(Qt::Key_Space);
            QTRY_COMPARE_WITH_TIMEOUT(printed.size(), 1, 30000);
            QVERIFY2(printed.at(0).at(0).toBool(), qPrintable(printed.at(0).at(4).toString()));
            // The button is disabled while it prints; the keyboard is back on it.
            QTRY_COMPARE(focusedName(), u"pdfPrint"_s);
            QVERIFY2(showsSoon(), qPrintable(problem()));
        }
        press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"printPage"_s) && visible(u"clinicPrintPage"_s), 5000);
        QVERIFY(settlePages());
        QTRY_COMPARE(focusedName(), row);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        SnackBarService::instance().hide();
    }

    // The owner downloads the OPD register: the floating "Filter" opens the drawer, its "Download Excel" reached
    // by Tab, Space writes the sheet; Escape closes the drawer.
    void ownerDownloadsTheRegister()
    {
        goByMenu(u"opdRegisterPage"_s);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(tabWalk(u"filterFloatingButton"_s, 120));
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"downloadExcel"_s), 10000);
        QVERIFY(settleOpenPopup());
        QVERIFY(tabWalk(u"downloadExcel"_s, 20));
        shot(u"register_drawer"_s);
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(BannerService::instance().message().startsWith(u"File Saved : "_s), 30000);
        const QString path = BannerService::instance().message().mid(13);
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        // The banner shows over the open drawer, above its "Filters" heading, not on it.
        QQuickItem* band = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((band = visible(u"bannerArea"_s)), 5000);
        QQuickItem* heading = visible(u"filtersHeading"_s);
        QVERIFY(heading);
        const QRectF bandBox = band->mapRectToScene(QRectF(0, 0, band->width(), band->height()));
        const QRectF headingBox = heading->mapRectToScene(QRectF(0, 0, heading->width(), heading->height()));
        QVERIFY2(!bandBox.intersects(headingBox),
            qPrintable(u"banner to y %1, heading from y %2"_s.arg(bandBox.bottom()).arg(headingBox.top())));
        shot(u"register_drawer_banner"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"downloadExcel"_s), 5000);
        QVERIFY(settlePopups());
        QTRY_COMPARE(focusedName(), u"filterFloatingButton"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
    }

    // Last: the whole day went without a word from QML.
    void theDayRaisedNoQmlWarning()
    {
        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(u"QML warned:\n"_s + qmlWarnings.join(u'\n')));
    }

private:
    QTemporaryDir folder_;
    std::unique_ptr<mivora::engine::PluginRegistrar> registrar_;
};

MIVORA_VIEW_TEST_MAIN(ClinicDayViewTest)

#include "clinic_day_view_test.moc"
