// A clinic day by keyboard alone, in a real window of the real entry against the demo stand-in clinic: the front
// desk signs in, registers a patient and checks them in; the doctor prescribes and saves; the owner bills the
// visit, dispenses it, prints its slip and downloads the register. After every key the test asks where the
// focus is and whether a person sees it: the item inside the window and every area that clips it, showing its
// focus ring (or, in a text field, its cursor).

#include "server_harness.h"
#include "view_fixture.h"

#include "app_pages.h"
#include "banner_service.h"
#include "build_settings.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "global_controller.h"
#include "pdf_preview.h"
#include "prescription_controller.h"
#include "snack_bar_service.h"
#include "view_shots.h"

#include <mivora/engine.h>
#include <mivora/plugin_registrar.h>
#include <mivora/plugins/printing.h>

#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;
using view_test::findVisible;

namespace {
constexpr const char* kFrontDesk = "9876543220";
constexpr const char* kPatient = "Walkin Devi";
} // namespace

class ClinicDayViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer(view_test::demoClinic(QString::fromUtf8(build_settings::demoPassword))));
        // The owner acknowledges the release, so that no release note comes over the screens.
        QVERIFY(signInToDemo());
        client_->acknowledgeVersion(token_);
        pointAtServer();
        window_ = std::make_unique<QQuickWindow>();
        QString error;
        engine_ = view_test::startApp(*window_, error);
        QVERIFY2(engine_, qPrintable(error));
        window_->resize(1366, 768);
        window_->requestActivate();
        QVERIFY(folder_.isValid());
        registrar_ = std::make_unique<mivora::engine::PluginRegistrar>(engine_->channels(), folder_.path());
        RegisterPrintingPlugin(registrar_.get());
        Navigator::instance().replaceAll(u"/login"_s);
        QTRY_VERIFY(visible(u"loginPage"_s));
        QVERIFY(settlePages());
    }

    void cleanupTestCase()
    {
        registrar_.reset();
        stopApp();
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
        QVERIFY(tabWalk(u"addNewButton"_s, 80));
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
    // for now comes checked in: the desk takes the check-in back and checks the patient in again. Signs out.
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
        for (const std::string wanted : {"PENDING", "CHECKIN"}) {
            // The list builds the rows further down as Tab scrolls to them.
            QTRY_VERIFY_WITH_TIMEOUT(
                visible(u"rowsTab1"_s) && visible(u"rowsTab1"_s)->property("count").toInt() > 0, 10000);
            const int count = visible(u"rowsTab1"_s)->property("count").toInt();
            if (focusedName().startsWith(u"opdRow_"_s))
                press(Qt::Key_Home);
            QVERIFY(tabWalk(row, count + 150));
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
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"prescriptionPage"_s), 5000);
        auto& page = ControllerRegistry::instance().find<PrescriptionController>();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isPageLoading() && page.canSave(), 10000);
        QVERIFY(settlePages());
        QTRY_COMPARE(focusedName(), u"rubricsHelp"_s);
        shot(u"prescription_first_field"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));

        typeText(u"FEA"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!page.rubricSuggestions().isEmpty(), 5000);
        const QString first = page.rubricSuggestions().value(0);
        press(Qt::Key_Return);
        QTRY_COMPARE(page.rubricList(), QStringList{first});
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
        // The visit has left the queue: the keyboard is on another of its rows.
        QTRY_VERIFY2(focusedName().startsWith(u"cabinRow_"_s), qPrintable(focusedName()));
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
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"rowsTab1"_s) && visible(row), 10000);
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
        // The paid visit has left the queue: the keyboard is on another of its rows.
        QTRY_VERIFY2(focusedName().startsWith(u"paymentRow_"_s), qPrintable(focusedName()));
        QVERIFY2(showsSoon(), qPrintable(problem()));
        BannerService::instance().reset();
    }

    // The owner dispenses it: Space on the pharmacy row, Enter confirms; the keyboard stays on a row.
    void ownerDispenses()
    {
        goByMenu(u"clinicPharmacyPage"_s);
        if (QTest::currentTestFailed())
            return;
        const QString row = u"pharmacyRow_"_s + QString::fromLatin1(kPatient);
        QTRY_VERIFY_WITH_TIMEOUT(visible(row), 10000);
        QVERIFY(tabWalk(row, 120));
        press(Qt::Key_Space);
        QTRY_COMPARE(focusedName(), u"confirmAction"_s);
        shot(u"pharmacy_confirm"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(row), 10000);
        QVERIFY(settlePopups());
        // The queue loads its rows again: the keyboard is on its tab, the stop before the row that went, or on
        // a row when the list had them in place.
        QTRY_VERIFY2(focusedName().startsWith(u"pharmacyRow_"_s) || focusedName() == u"tabButton1"_s,
            qPrintable(focusedName()));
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
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"downloadExcel"_s), 5000);
        QVERIFY(settlePopups());
        QTRY_COMPARE(focusedName(), u"filterFloatingButton"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
    }

private:
    // The window with the focus where it is, in both themes at both sizes, into $MIVORA_SHOTS when it is set.
    void shot(const QString& name)
    {
        view_test::saveShots(*window_, u"walk_"_s + name);
        QVERIFY2(showsSoon(), qPrintable(problem()));
    }

    // The index of the row of `list` that holds the focus, -1 for none.
    int rowIndexOf(QQuickItem* list) const
    {
        QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* item = window_->activeFocusItem(); item; item = item->parentItem()) {
            if (item->parentItem() == content) {
                int index = -1;
                QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, item->x() + 1),
                    Q_ARG(qreal, item->y() + 1));
                return index;
            }
        }
        return -1;
    }

    // The sign-in page filled and sent by keys, the dashboard up.
    void signInByKeys(const QString& user)
    {
        QTRY_VERIFY(visible(u"loginPage"_s));
        QVERIFY(settlePages());
        QQuickItem* master = visible(u"masterContactInput"_s);
        QVERIFY(master);
        if (master->property("text").toString().isEmpty()) {
            QTRY_COMPARE(focusedName(), u"masterContactInput"_s);
            typeText(QString::fromLatin1(build_settings::demoContact));
        } else {
            QVERIFY(tabWalk(u"input_loginUserName"_s, 6));
        }
        QVERIFY(tabWalk(u"input_loginUserName"_s, 6));
        QTest::keySequence(window_.get(), QKeySequence::SelectAll);
        typeText(user);
        QVERIFY(tabWalk(u"input_loginPassword"_s, 2));
        QTest::keySequence(window_.get(), QKeySequence::SelectAll);
        typeText(QString::fromLatin1(build_settings::demoPassword));
        QVERIFY(tabWalk(u"rmButtonControl"_s, 4));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(Navigator::instance().currentRoute() == u"/dashboard"_s, 10000);
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        QTRY_VERIFY_WITH_TIMEOUT(
            !global.isInitLoading() && !global.isUserLoading() && dashboard.menuBuildCount() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!global.isRecordsLoading(), 10000);
        QVERIFY(settlePages());
        view_test::quietNotices();
        BannerService::instance().reset();
    }

    // Settings, "Logout", confirmed: the sign-in page.
    void signOutByKeys()
    {
        QVERIFY(tabWalk(u"settingsButton"_s, 120));
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"logoutOption"_s), 5000);
        QVERIFY(tabWalk(u"logoutOption"_s, 20));
        press(Qt::Key_Space);
        if (QTest::qWaitFor([this] { return visible(u"confirmAction"_s) != nullptr; }, 2000)) {
            QTRY_COMPARE(focusedName(), u"confirmAction"_s);
            press(Qt::Key_Return);
        }
        // Signed out, the walkthrough shows first: Enter turns its pages, the last one's "Get Started" included.
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"loginPage"_s) || visible(u"walkthroughNext"_s), 10000);
        for (int page = 0; page < 8 && !visible(u"loginPage"_s); ++page) {
            QVERIFY(settlePages());
            QVERIFY2(showsSoon(), qPrintable(problem()));
            press(Qt::Key_Return);
        }
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"loginPage"_s), 10000);
        QVERIFY(settlePages());
        QVERIFY(settlePopups());
    }

    // The entry of the page named `page` in the top tabs or the side menu (by its title), reached by Tab and
    // opened with Enter.
    void goByMenu(const QString& page)
    {
        if (visible(page))
            return;
        QString title;
        for (const auto& [name, shown] :
            {std::pair{u"registerEnquiryPage"_s, u"Register/Enquiry"_s}, std::pair{u"clinicOpdPage"_s, u"Clinic OPD"_s},
                std::pair{u"cabinPage"_s, u"Cabin"_s}, std::pair{u"clinicPaymentPage"_s, u"Payments"_s},
                std::pair{u"clinicPharmacyPage"_s, u"Pharmacy"_s},
                std::pair{u"clinicPrintPage"_s, u"Print & Share"_s},
                std::pair{u"opdRegisterPage"_s, u"OPD Register"_s}}) {
            if (name == page)
                title = shown;
        }
        QStringList seen;
        QString entry;
        for (QQuickItem* item : entries(root())) {
            const QString shown = QQmlProperty::read(item, u"Accessible.name"_s, qmlContext(item)).toString();
            seen << item->objectName() + u"="_s + shown;
            if (shown == title)
                entry = item->objectName();
        }
        QVERIFY2(!entry.isEmpty(), qPrintable(page + u" among "_s + seen.join(u", "_s)));
        QVERIFY(tabWalk(entry, 120));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(visible(page), 5000);
        QVERIFY(settlePages());
    }
    static QList<QQuickItem*> entries(QQuickItem* item)
    {
        QList<QQuickItem*> out;
        if (!item->isVisible())
            return out;
        if (item->objectName().startsWith(u"sideRow_"_s) || item->objectName().startsWith(u"topTab"_s))
            out << item;
        for (QQuickItem* child : item->childItems())
            out << entries(child);
        return out;
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window_.get(), Qt::Key(key), modifiers);
    }

    // Tab until the focus is on the item named `name`, at most `limit` times; every stop on the way shows.
    [[nodiscard]] bool tabWalk(const QString& name, int limit, bool prefix = false)
    {
        for (int i = 0; i <= limit; ++i) {
            // Where a page starts with the focus on itself, the first Tab reaches its first stop.
            QQuickItem* start = window_->activeFocusItem();
            if (i > 0 || (start && start->activeFocusOnTab())) {
                if (!QTest::qWaitFor([this] { return shows(); }, view_test::scaled(3000))) {
                    qWarning("on the way to %s: %s", qPrintable(name), qPrintable(problem()));
                    return false;
                }
            }
            if (prefix ? focusedName().startsWith(name) : focusedName() == name)
                return true;
            QTest::keyClick(window_.get(), Qt::Key_Tab);
        }
        qWarning("Tab never reached %s; focus on %s", qPrintable(name), qPrintable(focusedName()));
        return false;
    }

    // Shift+Tab until the focus is on the item named `name`, at most `limit` times; every stop on the way shows.
    [[nodiscard]] bool backtabWalk(const QString& name, int limit)
    {
        for (int i = 0; i <= limit; ++i) {
            if (!showsSoon()) {
                qWarning("on the way back to %s: %s", qPrintable(name), qPrintable(problem()));
                return false;
            }
            if (focusedName() == name)
                return true;
            QTest::keyClick(window_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        }
        qWarning("Shift+Tab never reached %s; focus on %s", qPrintable(name), qPrintable(focusedName()));
        return false;
    }
    // The focus shows now, or once the window has laid out and scrolled to it.
    bool shows() { return problem().isEmpty(); }
    [[nodiscard]] bool showsSoon()
    {
        return QTest::qWaitFor([this] { return shows(); }, view_test::scaled(3000)) || shows();
    }

    // What keeps a person from seeing the focus, empty when they see it.
    QString problem()
    {
        QQuickItem* item = window_->activeFocusItem();
        if (!item || item == window_->contentItem())
            return u"no item has the focus"_s;
        const QString name = focusedName();
        if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
            return name + u" is not shown"_s;
        const QRectF shape = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const auto within = [&shape](const QRectF& area) {
            // A field taller than the area shows at least its first lines.
            if (shape.height() > area.height())
                return shape.top() >= area.top() - 1 && shape.top() + 24 <= area.bottom();
            return shape.top() >= area.top() - 1 && shape.bottom() <= area.bottom() + 1
                && shape.left() >= area.left() - 1 && shape.right() <= area.right() + 1;
        };
        if (!within(QRectF(0, 0, window_->width(), window_->height())))
            return name + u" lies outside the window"_s;
        for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
            if (up->clip() && !within(up->mapRectToScene(QRectF(0, 0, up->width(), up->height()))))
                return name + u" is scrolled out of "_s
                    + (up->objectName().isEmpty() ? u"its area"_s : up->objectName());
        }
        // Nothing floats over it: the list keeps its rows clear of the floating button. A menu or a dialog is drawn
        // above the button.
        bool inPopup = false;
        for (QQuickItem* up = item; up && !inPopup; up = up->parentItem())
            inPopup = up->inherits("QQuickPopupItem");
        for (const QString& floating : inPopup ? QStringList() : QStringList{u"addNewButton"_s, u"filterFloatingButton"_s}) {
            QQuickItem* button = visible(floating);
            if (button && button != item && !button->isAncestorOf(item)
                && button->mapRectToScene(QRectF(0, 0, button->width(), button->height())).intersects(shape))
                return name + u" lies under the floating button"_s;
        }
        // A text field shows its focus itself: its cursor, or the accent line of a field that only opens a picker.
        if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
            return item->property("cursorVisible").toBool() || item->property("readOnly").toBool()
                ? QString()
                : name + u" shows no cursor"_s;
        if (item->inherits("QQuickComboBox") && item->property("visualFocus").toBool())
            return {}; // the drop-down draws its own focus
        if (item->inherits("QQuickMenuItem"))
            return item->property("highlighted").toBool() ? QString() : name + u" is not highlighted"_s;
        for (QQuickItem* ring : rings(item)) {
            if (ring->isVisible() && ring->opacity() > 0)
                return {};
        }
        return name + u" shows no focus ring"_s;
    }
    static QList<QQuickItem*> rings(QQuickItem* item)
    {
        QList<QQuickItem*> out;
        if (item->objectName() == u"focusRing"_s)
            out << item;
        for (QQuickItem* child : item->childItems())
            out << rings(child);
        return out;
    }

    QTemporaryDir folder_;
    std::unique_ptr<mivora::engine::PluginRegistrar> registrar_;
};

MIVORA_VIEW_TEST_MAIN(ClinicDayViewTest)

#include "clinic_day_view_test.moc"
