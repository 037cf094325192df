// Where the keyboard is, and that its ring shows, after the roads a clinic's day takes by keys alone, as the demo
// clinic's owner at 1280x720 in a real window of the real entry: an edit saved from a row's menu (an access level,
// a register row, also the last row End reached), a row leaving its list (an enquiry registered, the pharmacy's
// last visit cleared), Ctrl+Tab between a list's tabs, the filter drawer opened, the print page opened, a sign-in
// and a form refused by a banner.

#include "form_waits.h"
#include "keyboard_walk.h"
#include "server_harness.h"
#include "view_fixture.h"

#include "banner_service.h"
#include "clinic_payment_controller.h"
#include "controller_registry.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "login_controls_controller.h"
#include "register_enquiry_controller.h"
#include "tab_state.h"

#include <QDate>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

class FocusRoadsViewTest : public view_test::KeyboardWalk {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer(view_test::demoClinic(QString::fromUtf8(build_settings::demoPassword))));
        QVERIFY(signInToDemo());
        const QString error = launch(u"Notes"_s, QSize(1280, 720));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        window_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

    void init() { view_test::quietNotices(); }

    void cleanupTestCase() { stopApp(); }

    // An access level's "Page Access" chosen from its row's menu by keys and saved: the keyboard is back on the
    // row's menu button, with its ring, and goes on from there.
    void accessLevelSavedFromItsMenu()
    {
        chooseScreen(u"/login-controls"_s, u"loginControlsPage"_s);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(tabWalk(u"tabButton2"_s, 60));
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(
            visible(u"rowsTab2"_s) && visible(u"rowsTab2"_s)->property("count").toInt() > 1, 10000);
        QVERIFY(tabWalk(u"levelMenu"_s, 40));
        QQuickItem* list = visible(u"rowsTab2"_s);
        const QString row = rowNameOf(list);
        press(Qt::Key_Space);
        QVERIFY(settleOpenPopup());
        for (int step = 0; step < 3 && focusedName() != u"levelMenuItem_PAGE_EDIT_CONTROLS"_s; ++step)
            press(Qt::Key_Down);
        QCOMPARE(focusedName(), u"levelMenuItem_PAGE_EDIT_CONTROLS"_s);
        press(Qt::Key_Return);
        savedByKeys(u"loginControlsPage"_s);
        QTRY_COMPARE_WITH_TIMEOUT(focusedName(), u"levelMenu"_s, 5000);
        QCOMPARE(rowNameOf(visible(u"rowsTab2"_s)), row);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        shot(u"access_level_saved"_s);
        // Shift+Tab and Tab: back on the same button, not on the window's first one.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_Tab);
        QTRY_COMPARE(focusedName(), u"levelMenu"_s);
        QCOMPARE(rowNameOf(visible(u"rowsTab2"_s)), row);
    }

    // A register row's "Edit" from its menu saved: the keyboard is on that patient's menu button, with its ring,
    // the list where it was; also on the register's last row, which End reached through its pages.
    void registerRowEditSaved_data()
    {
        QTest::addColumn<bool>("last");
        QTest::newRow("second row") << false;
        QTest::newRow("last row by End") << true;
    }
    void registerRowEditSaved()
    {
        QFETCH(bool, last);
        chooseScreen(u"/register-enquiry"_s, u"registerEnquiryPage"_s);
        if (QTest::currentTestFailed())
            return;
        auto& register_ = ControllerRegistry::instance().find<RegisterEnquiryController>();
        QTRY_VERIFY_WITH_TIMEOUT(register_.tab1Data()->count() > 3 && !register_.isLoadingTab1(), 10000);
        QVERIFY(tabWalk(u"patientRow_"_s, 80, true));
        QQuickItem* list = visible(u"rowsTab1"_s);
        if (last) {
            press(Qt::Key_End);
            QTRY_VERIFY_WITH_TIMEOUT(!register_.tab(0)->moreData() && !register_.isLoadingTab1()
                    && rowIndexOf(list) == list->property("count").toInt() - 1,
                60000);
        } else {
            press(Qt::Key_Tab);
            QVERIFY(tabWalk(u"patientRow_"_s, 8, true));
        }
        const int index = rowIndexOf(list);
        const QString row = rowNameOf(list);
        QVERIFY(tabWalk(u"patientOptions"_s, 4));
        QCOMPARE(rowNameOf(list), row);
        const qreal shown = list->property("contentY").toReal();
        press(Qt::Key_Space);
        QVERIFY(settleOpenPopup());
        for (int step = 0; step < 10 && focusedName() != u"patientAction_Edit"_s; ++step)
            press(Qt::Key_Down);
        QCOMPARE(focusedName(), u"patientAction_Edit"_s);
        press(Qt::Key_Return);
        savedByKeys(u"registerEnquiryPage"_s);
        // Read again each time: while the list reads its rows anew a placeholder stands in its place.
        QTRY_VERIFY2_WITH_TIMEOUT(
            focusedName() == u"patientOptions"_s && rowNameOf(list = visible(u"rowsTab1"_s)) == row,
            qPrintable(focusedName() + u" in "_s + rowNameOf(visible(u"rowsTab1"_s))), 10000);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        QCOMPARE(rowIndexOf(list), index);
        const qreal now = list->property("contentY").toReal();
        QVERIFY2(
            qAbs(now - shown) < list->height() / 2, qPrintable(u"the list moved from %1 to %2"_s.arg(shown).arg(now)));
        if (last)
            shot(u"register_last_row_saved"_s);
        // The keyboard goes on from that row: Shift+Tab to its control before, Tab back.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        QCOMPARE(rowNameOf(list), row);
        press(Qt::Key_Tab);
        QTRY_COMPARE(focusedName(), u"patientOptions"_s);
        QCOMPARE(rowNameOf(list), row);
    }

    // Save on the enquiry's registration form without a village: the banner says so and the keyboard is in that
    // field. Once registered, the enquiry leaves the list and the keyboard is on the row that took its place.
    void enquiryRegistered()
    {
        chooseScreen(u"/patient-enquiry"_s, u"patientEnquiryPage"_s);
        if (QTest::currentTestFailed())
            return;
        QQuickItem* list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = visible(u"rowsTab1"_s)) && list->property("count").toInt() > 2, 10000);
        QVERIFY(tabWalk(u"enquiryRow_"_s, 80, true));
        press(Qt::Key_Tab);
        QVERIFY(tabWalk(u"enquiryRow_"_s, 8, true));
        const int index = rowIndexOf(list);
        QCOMPARE(index, 1);
        QQuickItem* below = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, below), Q_ARG(int, index + 1));
        QVERIFY(below);
        const QString next = below->objectName();
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 5000);
        QVERIFY(settlePages());
        FormModel* form = common_utils::openForm();
        QVERIFY(form);
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        form->field(u"memberDob"_s)->edit(u"1979-08-15"_s);
        form->field(u"patientCategory"_s)->edit(global.patientCategoryItems()->rows().value(0).value(u"value"_s));
        form->field(u"cabin"_s)->edit(global.doctorItems()->rows().value(0).value(u"value"_s));
        form->field(u"memberTehsilHelp"_s)->edit(QString());
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), u"Village/Tehsil is Required"_s, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedName(), u"field_memberTehsilHelp"_s, 5000);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        shot(u"village_required"_s);
        typeText(u"Khanna"_s);
        form->field(u"memberDistrictHelp"_s)->edit(u"Ludhiana"_s);
        BannerService::instance().reset();
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), u"Patient Registered Successfully"_s, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"patientEnquiryPage"_s) && !visible(u"commonAreaPage"_s), 5000);
        QVERIFY(settlePages());
        // The list is read afresh while the keyboard comes back: a placeholder may stand in its place meanwhile.
        QTRY_VERIFY2_WITH_TIMEOUT((list = visible(u"rowsTab1"_s)) && focusedName() == next && rowIndexOf(list) == index,
            qPrintable(u"%1 at %2"_s.arg(focusedName()).arg(rowIndexOf(visible(u"rowsTab1"_s)))), 10000);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        BannerService::instance().reset();
    }

    // A save its check refuses by a banner naming a field: the keyboard is in that field, seen, with its ring (a
    // drop-down) or its cursor.
    void refusedSavePutsTheKeyboardOnTheNamedField_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("field");
        QTest::newRow("bill") << u"bill"_s << u"Payment Method Required"_s << u"field_paymentMethod"_s;
        QTest::newRow("repeat") << u"repeat"_s << u"Payment Method Required"_s << u"field_paymentMethod"_s;
    }
    void refusedSavePutsTheKeyboardOnTheNamedField()
    {
        QFETCH(QString, form);
        QFETCH(QString, banner);
        QFETCH(QString, field);
        chooseScreen(u"/register-enquiry"_s, u"registerEnquiryPage"_s);
        if (QTest::currentTestFailed())
            return;
        auto& register_ = ControllerRegistry::instance().find<RegisterEnquiryController>();
        QTRY_VERIFY_WITH_TIMEOUT(register_.tab1Data()->count() > 0 && !register_.isLoadingTab1(), 10000);
        // The register's first patient has a checked-out, unpaid visit of some days ago.
        const mivora::MemberInfo& patient = register_.tab1Data()->records<mivora::MemberInfo>().front();
        if (visitId_.empty()) {
            const server_test::HttpReply visit = client_->insertVisit(
                {{"patient", patient.id.str()}, {"patientCategory", patient.patientCategory.id.str()},
                    {"cabin", patient.cabin.str()}, {"entryType", "en"},
                    {"appointDate", QDate::currentDate().addDays(-3).toString(Qt::ISODate).toStdString()},
                    {"appStatus", "CHECKOUT"}, {"cabinOut", "11:40"}, {"vialMedicine", "Arnica Q"}, {"vialDays", 14}},
                token_, "demo_clinic");
            QVERIFY2(visit.status == 200, visit.body.constData());
            visitId_ = visit.data()["_id"].get<std::string>();
        }
        if (form == u"repeat"_s) {
            register_.rowAction(0, u"Repeat"_s);
        } else {
            chooseScreen(u"/clinic-payment"_s, u"clinicPaymentPage"_s);
            auto& payments = ControllerRegistry::instance().find<ClinicPaymentController>();
            QTRY_VERIFY_WITH_TIMEOUT(!payments.isLoadingTab1()
                    && std::ranges::any_of(payments.tab1Data()->records<mivora::Appointment>(),
                        [this](const mivora::Appointment& visit) { return visit.id == visitId_; }),
                10000);
            payments.prepareInputForm(u"EDIT"_s, QString::fromStdString(visitId_));
        }
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 10000);
        QVERIFY(settlePages());
        QVERIFY(view_test::figuresCameIn(window_.get()));
        FormModel* open = common_utils::openForm();
        QVERIFY(open);
        if (form == u"repeat"_s) {
            FormField* previous = open->field(u"repeatPrescription"_s);
            QVERIFY(previous && !previous->items().isEmpty());
            previous->edit(previous->items().front().toMap().value(u"value"_s));
            open->field(u"medicineDays"_s)->edit(u"14"_s);
        }
        open->field(u"paidAmount"_s)->edit(u"50"_s);
        open->field(u"paymentMethod"_s)->setValue(QVariant());
        BannerService::instance().reset();
        // Saved by a click: the keyboard was on the Save button.
        click(visible(u"commonAreaSave"_s));
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), banner, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedName(), field, 5000);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        shot(u"refused_"_s + form + u"_"_s + field);
        BannerService::instance().reset();
        press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s), 5000);
        QVERIFY(settlePages());
    }

    // The pharmacy queue's last visit cleared by keys: the keyboard is on the visit above it, with its ring.
    void pharmacyLastRowCleared()
    {
        chooseScreen(u"/clinic-pharmacy"_s, u"clinicPharmacyPage"_s);
        if (QTest::currentTestFailed())
            return;
        QQuickItem* list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = visible(u"rowsTab1"_s)) && list->property("count").toInt() > 1, 10000);
        QVERIFY(tabWalk(u"pharmacyRow_"_s, 80, true));
        press(Qt::Key_End);
        QTRY_VERIFY_WITH_TIMEOUT(
            !visible(u"loaderRowTab1"_s) && rowIndexOf(list) == list->property("count").toInt() - 1, 30000);
        const int last = rowIndexOf(list);
        const QString cleared = focusedName();
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, last - 1));
        QVERIFY(row);
        const QString above = row->objectName();
        press(Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(focusedName(), u"confirmAction"_s, 5000);
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(cleared), 10000);
        QVERIFY(settlePopups());
        QTRY_COMPARE_WITH_TIMEOUT(focusedName(), above, 5000);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        QTest::qWait(view_test::scaled(600));
        QCOMPARE(focusedName(), above);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        BannerService::instance().reset();
    }

    // Ctrl+Tab and Ctrl+Shift+Tab between a list's tabs: the keyboard is on the tab chosen, with its ring.
    void ctrlTabShowsTheTabChosen()
    {
        chooseScreen(u"/login-controls"_s, u"loginControlsPage"_s);
        if (QTest::currentTestFailed())
            return;
        ControllerRegistry::instance().find<LoginControlsController>().tab(0)->select();
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"rowsTab1"_s), 10000);
        QVERIFY(tabWalk(u"staffCall"_s, 60));
        press(Qt::Key_Tab, Qt::ControlModifier);
        QTRY_COMPARE(focusedName(), u"tabButton2"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        shot(u"ctrl_tab"_s);
        press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(focusedName(), u"tabButton1"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        press(Qt::Key_PageDown, Qt::ControlModifier);
        QTRY_COMPARE(focusedName(), u"tabButton2"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
    }

    // The filter drawer opened by keys: the keyboard is on its first field, seen.
    void filterDrawerOpened()
    {
        chooseScreen(u"/opd-register"_s, u"opdRegisterPage"_s);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(tabWalk(u"filterFloatingButton"_s, 40));
        press(Qt::Key_Space);
        QTRY_VERIFY(visible(u"filterDrawer"_s) || visible(u"filtersHeading"_s));
        QVERIFY(settleOpenPopup());
        QVERIFY2(showsSoon(), qPrintable(problem()));
        shot(u"filter_drawer"_s);
        press(Qt::Key_Escape);
        QVERIFY(settlePopups());
        QTRY_COMPARE(focusedName(), u"filterFloatingButton"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
    }

    // The print page opened from a row's menu by keys: the keyboard is on its first stop, with its ring.
    void printPageOpened()
    {
        chooseScreen(u"/clinic-print"_s, u"clinicPrintPage"_s);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(
            visible(u"rowsTab1"_s) && visible(u"rowsTab1"_s)->property("count").toInt() > 0, 10000);
        QVERIFY(tabWalk(u"printRow_"_s, 80, true));
        const QString row = focusedName();
        press(Qt::Key_Space);
        QTRY_VERIFY(visible(u"printMedicineSlip"_s));
        QVERIFY(settleOpenPopup());
        QTRY_COMPARE(focusedName(), u"printMedicineSlip"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"printPage"_s), 5000);
        QVERIFY(settlePages());
        QVERIFY2(showsSoon(), qPrintable(problem()));
        shot(u"print_page_opened"_s);
        press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"printPage"_s), 5000);
        QVERIFY(settlePages());
        QTRY_COMPARE(focusedName(), row);
        QVERIFY2(showsSoon(), qPrintable(problem()));
    }

    // Signed out and in again by keys: once the dashboard stands, with its first screen, the keyboard is on its
    // first stop with its ring, also when the member's record comes after the page has stood a while.
    void signedInByKeys_data()
    {
        QTest::addColumn<int>("late");
        QTest::newRow("replies at once") << 0;
        QTest::newRow("member's record 3 s late") << 3000;
    }
    void signedInByKeys()
    {
        QFETCH(int, late);
        QVERIFY(backToFirstPage());
        signOutByKeys();
        if (QTest::currentTestFailed())
            return;
        // The dashboard's start reads the member first.
        if (late > 0)
            client_->control({{"action", "delay"}, {"operation", "common/getOne"}, {"ms", late}});
        signInByKeys(QString::fromLatin1(build_settings::demoUser));
        if (QTest::currentTestFailed())
            return;
        // The page gives its first stop the keyboard a moment after it stands.
        QTRY_COMPARE(focusedName(), u"menuButton"_s);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        if (late == 0)
            shot(u"signed_in"_s);
    }

    // Signing in with a master contact that is no mobile number: the banner says so and the keyboard is in the
    // number, with its cursor; mended there, the sign-in goes through.
    void signInRefusedForItsMasterContact()
    {
        QVERIFY(backToFirstPage());
        signOutByKeys();
        if (QTest::currentTestFailed())
            return;
        QQuickItem* master = visible(u"masterContactInput"_s);
        QVERIFY(master);
        click(master);
        view_test::selectAllAndType(window_.get(), u"12345"_s);
        QVERIFY(tabWalk(u"input_loginUserName"_s, 6));
        view_test::selectAllAndType(window_.get(), QString::fromLatin1(build_settings::demoUser));
        QVERIFY(tabWalk(u"input_loginPassword"_s, 2));
        view_test::selectAllAndType(window_.get(), QString::fromLatin1(build_settings::demoPassword));
        BannerService::instance().reset();
        press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), u"Invalid Master Contact"_s, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedName(), u"masterContactInput"_s, 5000);
        QVERIFY2(showsSoon(), qPrintable(problem()));
        shot(u"master_contact_refused"_s);
        view_test::selectAllAndType(window_.get(), QString::fromLatin1(build_settings::demoContact));
        BannerService::instance().reset();
        // The button takes keys again once it has shown the failure.
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        QTRY_COMPARE_WITH_TIMEOUT(global.buttonState(), u"idle"_s, 5000);
        signInByKeys(QString::fromLatin1(build_settings::demoUser));
    }

private:
    // The checked-out visit the bill and the repeat of the refused saves come from.
    std::string visitId_;

    // Ctrl+S on the form that opened: it leaves with a success, back on `page`.
    void savedByKeys(const QString& page)
    {
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 5000);
        QVERIFY(settlePages());
        QVERIFY2(showsSoon(), qPrintable(problem()));
        const view_test::BannersShown banners;
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY2_WITH_TIMEOUT(
            !visible(u"commonAreaPage"_s) && visible(page), qPrintable(BannerService::instance().message()), 10000);
        QVERIFY(settlePages());
        QTRY_VERIFY2_WITH_TIMEOUT(banners.contains(u"success"_s), qPrintable(banners.said()), 5000);
        BannerService::instance().reset();
    }
};

MIVORA_VIEW_TEST_MAIN(FocusRoadsViewTest)

#include "focus_roads_view_test.moc"
