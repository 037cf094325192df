// The front desk's forms while a screen reader listens (see bus_view_test.h): each is opened, filled by keys and
// saved with Ctrl+S, and the program lives after its page is torn down.

#include "bus_view_test.h"

#include "build_settings.h"
#include "clinic_payment_controller.h"
#include "controller_registry.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "patient_enquiry_controller.h"
#include "register_enquiry_controller.h"

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr const char* kFrontDesk = "9876543220"; // the front desk of the demo clinic
} // namespace

class DeskBusViewTest : public view_test::BusViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString listening = listen();
        QVERIFY2(listening.isEmpty(), qPrintable(listening));
        QVERIFY(startServer(view_test::demoClinic(QString::fromLatin1(server_test::kOwnerPassword))));
        // The owner acknowledges the release, so that no release note comes over the screens.
        QVERIFY(signInToDemo());
        client_->acknowledgeVersion(token_);
        QVERIFY(signInToDemo(kFrontDesk));
        window_ = std::make_unique<QQuickWindow>();
        QString error;
        engine_ = view_test::startSignedIn(*window_, server_->baseUrl(), token_, u"OPD Register"_s, error, {1366, 768});
        QVERIFY2(engine_, qPrintable(error));
    }

    void init() { QVERIFY(backToFirstPage()); }

    void cleanupTestCase()
    {
        stopApp();
        stopListening();
    }

    // The bill of the first visit in Payments, opened by Return, "Pay Full Amount" pressed by keys, then Ctrl+S.
    void billSavedByCtrlS()
    {
        openByTopTabs(u"clinicPaymentPage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"clinicPaymentPage"_s), view_test::scaled(10000));
        auto& payments = ControllerRegistry::instance().find<ClinicPaymentController>();
        QTRY_VERIFY_WITH_TIMEOUT(payments.tab1Data()->count() > 0, view_test::scaled(10000));
        QVERIFY(settlePages());
        QVERIFY(keyboardInWindow());
        QVERIFY(openFirstRow(u"clinicPaymentPage"_s, u"paymentRow_"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), view_test::scaled(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!text(u"field_currentBalance"_s).isEmpty(), view_test::scaled(10000));
        QVERIFY(settlePages());
        const QPointer<QQuickItem> page = visible(u"commonAreaPage"_s);
        QQuickItem* payAll = visible(u"fieldAction_paidAmount"_s);
        QVERIFY(payAll);
        for (int i = 0; i < 40 && window_->activeFocusItem() != payAll; ++i) {
            QQuickItem* now = window_->activeFocusItem();
            QVERIFY(keyUntil(Qt::Key_Tab, [&] { return window_->activeFocusItem() != now; }));
        }
        QCOMPARE(window_->activeFocusItem(), payAll);
        FormModel* form = common_utils::openForm();
        QVERIFY(form);
        QVERIFY(keyUntil(Qt::Key_Return, [&] { return form->field(u"paidAmount"_s)->text().toDouble() > 0; }));
        clearLog();
        const QString saved = saveByCtrlS(u"Payment Saved Successfully"_s);
        QVERIFY2(saved.isEmpty(), qPrintable(saved));
        QVERIFY(outlives(page, u"clinicPaymentPage"_s));
        QVERIFY(!loggedBodies("custom/prescriptionPayment").empty());
    }

    // New Patient's Manual Age sheet opened by keys from the date of birth, a number typed and sent with Return;
    // then the form is left by Escape and torn down.
    void manualAgeSheetUsedAndFormLeft()
    {
        openByTopTabs(u"registerEnquiryPage"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"addNewButton"_s), view_test::scaled(10000));
        QVERIFY(openScreen(u"addNewButton"_s, u"commonAreaPage"_s));
        QVERIFY(settlePages());
        const QPointer<QQuickItem> page = visible(u"commonAreaPage"_s);
        QVERIFY(keyboardInWindow());
        QQuickItem* age = visible(u"fieldAction_memberDob"_s);
        QVERIFY(age);
        age->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(keyUntil(Qt::Key_Space, [&] { return focusedName() == u"fieldPromptNumber"_s; }));
        QVERIFY(settleOpenPopup());
        QVERIFY(typeInto(u"fieldPromptNumber"_s, u"30"_s));
        FormModel* form = common_utils::openForm();
        QVERIFY(form);
        QVERIFY(keyUntil(Qt::Key_Return, [&] { return !form->field(u"memberDob"_s)->text().isEmpty(); }));
        QVERIFY(settlePopups());
        QVERIFY(keyUntil(Qt::Key_Escape, [&] { return !visible(u"commonAreaPage"_s) || visible(u"confirmAction"_s); }));
        if (visible(u"confirmAction"_s)) {
            QVERIFY(settleOpenPopup());
            click(visible(u"confirmAction"_s));
        }
        QVERIFY(outlives(page, u"registerEnquiryPage"_s));
    }

    // The first enquiry opened by Return as the form that turns it into a registration, what it lacks filled in,
    // and saved with Ctrl+S.
    void enquiryRegisteredByCtrlS()
    {
        QVERIFY(openScreen(u"sideRow_Patient Enquiry"_s, u"patientEnquiryPage"_s));
        QVERIFY(keyboardInWindow());
        auto& enquiries = ControllerRegistry::instance().find<PatientEnquiryController>();
        QTRY_VERIFY_WITH_TIMEOUT(
            !enquiries.isLoadingTab1() && enquiries.tab1Data()->count() > 0, view_test::scaled(10000));
        QVERIFY(settlePages());
        QVERIFY(openFirstRow(u"patientEnquiryPage"_s, u"enquiryRow_"_s));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), view_test::scaled(10000));
        QTRY_COMPARE(text(u"commonAreaTitle"_s), u"Edit Enquiry to Registration"_s);
        QVERIFY(settlePages());
        const QPointer<QQuickItem> page = visible(u"commonAreaPage"_s);
        FormModel* form = common_utils::openForm();
        QVERIFY(form);
        auto& global = ControllerRegistry::instance().find<GlobalController>();
        const std::pair<QString, QVariant> wanted[]
            = {{u"memberFavourName"_s, u"Gurdev"_s}, {u"memberContact"_s, u"9812300077"_s},
                {u"memberDob"_s, u"1979-08-15"_s}, {u"memberTehsilHelp"_s, u"Khanna"_s},
                {u"memberDistrictHelp"_s, u"Ludhiana"_s}, {u"memberPinCode"_s, u"141001"_s},
                {u"memberState"_s, u"Punjab"_s}, {u"memberCountry"_s, u"India"_s}, {u"preferredLanguage"_s, u"HINDI"_s},
                {u"patientCategory"_s, global.patientCategoryItems()->rows().value(0).value(u"value"_s)},
                {u"cabin"_s, global.doctorItems()->rows().value(0).value(u"value"_s)}};
        for (const auto& [name, value] : wanted) {
            FormField* field = form->field(name);
            if (field && field->text().isEmpty())
                field->edit(value);
        }
        if (FormField* appointment = form->field(u"giveAppointment"_s))
            appointment->edit(false);
        focusOn(visible(u"field_memberName"_s));
        const QString saved = formSavedByCtrlS(page);
        QStringList refused;
        for (const FormField* field : saved.isEmpty() ? std::vector<FormField*>() : form->fields()) {
            if (!field->errorText().isEmpty())
                refused << field->name() + u": "_s + field->errorText();
        }
        QVERIFY2(saved.isEmpty(), qPrintable(saved + u" | "_s + refused.join(u", "_s)));
        QTRY_COMPARE_WITH_TIMEOUT(
            BannerService::instance().message(), u"Patient Registered Successfully"_s, view_test::scaled(10000));
        QVERIFY(outlives(page, u"patientEnquiryPage"_s));
    }

    // A patient's edit and repeat, each chosen from the first fitting row's menu of the register
    // by keys, what the form lacks filled in, and saved with Ctrl+S.
    void registerRowFormSavedByCtrlS_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("patient's edit") << u"Edit"_s;
        QTest::newRow("repeat") << u"Repeat"_s;
    }

    void registerRowFormSavedByCtrlS()
    {
        QFETCH(QString, action);
        QVERIFY2(rowActionByKeys(action, [&] { return visible(u"commonAreaPage"_s) != nullptr; }),
            qPrintable(u"no row offers "_s + action));
        QVERIFY(settlePages());
        const QPointer<QQuickItem> page = visible(u"commonAreaPage"_s);
        FormModel* form = common_utils::openForm();
        QVERIFY(form);
        // What a repeat asks for: the prescription repeated, its days, and the whole amount paid by its button.
        if (FormField* repeated = form->field(u"repeatPrescription"_s); repeated && repeated->choiceIndex() < 0)
            repeated->edit(repeated->items().value(0).toMap().value(u"value"_s));
        if (FormField* days = form->field(u"medicineDays"_s); days && days->text().isEmpty())
            days->edit(u"7"_s);
        if (FormField* paid = form->field(u"paidAmount"_s); paid && paid->text().isEmpty())
            paid->runAction();
        const QString saved = formSavedByCtrlS(page);
        QStringList refused;
        for (const FormField* field : saved.isEmpty() ? std::vector<FormField*>() : form->fields()) {
            if (!field->errorText().isEmpty())
                refused << field->name() + u": "_s + field->errorText() + u" ["_s + field->text() + u"]"_s;
        }
        QVERIFY2(saved.isEmpty(), qPrintable(saved + u" | "_s + refused.join(u", "_s)));
        QVERIFY(outlives(page, u"registerEnquiryPage"_s));
    }

    // The case appointment's dialog of an acute patient opened from the row's menu and left by Escape, then opened
    // again (its fields from before are torn down hidden) and booked by keys; it closes and the program lives.
    void caseAppointmentBooked()
    {
        const auto dialogShown = [&] { return visible(u"dialogConfirm"_s) != nullptr; };
        QVERIFY2(rowActionByKeys(u"CaseApp"_s, dialogShown), "no row offers a case appointment");
        QVERIFY(settleOpenPopup());
        QTest::keyClick(window_.get(), Qt::Key_Escape);
        QVERIFY(settlePopups());
        QVERIFY(rowActionByKeys(u"CaseApp"_s, dialogShown));
        QVERIFY(settleOpenPopup());
        // Its advance typed into its field.
        QQuickItem* advance = visible(u"field_caseAdvanceAmt"_s);
        QVERIFY(advance);
        advance->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(typeInto(u"field_caseAdvanceAmt"_s, u"500"_s));
        QQuickItem* confirm = visible(u"dialogConfirm"_s);
        confirm->forceActiveFocus(Qt::TabFocusReason);
        BannerService::instance().reset();
        const bool answered = keyUntil(Qt::Key_Space, [&] { return !BannerService::instance().message().isEmpty(); });
        QStringList refused;
        auto* form = ControllerRegistry::instance().find<RegisterEnquiryController>().dialogForm();
        for (const FormField* field : answered || !form ? std::vector<FormField*>() : form->fields()) {
            if (!field->errorText().isEmpty())
                refused << field->name() + u": "_s + field->errorText() + u" ["_s + field->text() + u"]"_s;
        }
        QVERIFY2(answered, qPrintable(focusedName() + u" | "_s + refused.join(u", "_s)));
        QCOMPARE(BannerService::instance().message(), u"Case Appointment Booked Successfully"_s);
        QVERIFY(settlePopups());
        QVERIFY(outlives({}, u"registerEnquiryPage"_s));
    }

private:
    // The register's first row whose menu offers `action`: its menu opened by keys from the row's options button,
    // the entry reached by Down and chosen by Return, then waits for `shown`. False when no row offers it.
    template <typename Shown> bool rowActionByKeys(const QString& action, Shown shown)
    {
        openByTopTabs(u"registerEnquiryPage"_s);
        auto& register_ = ControllerRegistry::instance().find<RegisterEnquiryController>();
        if (!QTest::qWaitFor([&] { return register_.tab1Data()->count() > 0 && !register_.isLoadingTab1(); },
                view_test::scaled(10000))
            || !settlePages() || !keyboardInWindow())
            return false;
        const QString entry = u"patientAction_"_s + action;
        for (int index = 0; index < register_.tab1Data()->count(); ++index) {
            QQuickItem* list = visible(u"rowsTab1"_s);
            if (!list)
                return false;
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 0));
            QQuickItem* row = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
            QQuickItem* options = row ? view_test::findVisible(row, u"patientOptions"_s) : nullptr;
            if (!options)
                continue;
            options->forceActiveFocus(Qt::TabFocusReason);
            if (!keyUntil(Qt::Key_Space, [&] { return visible(u"patientAction_Profile"_s) != nullptr; })
                || !settleOpenPopup())
                return false;
            if (!visible(entry)) {
                QTest::keyClick(window_.get(), Qt::Key_Escape);
                if (!settlePopups())
                    return false;
                continue;
            }
            for (int step = 0; step < 12 && focusedName() != entry; ++step) {
                const QString now = focusedName();
                if (!keyUntil(Qt::Key_Down, [&] { return focusedName() != now; }))
                    return false;
            }
            return focusedName() == entry && keyUntil(Qt::Key_Return, shown);
        }
        return false;
    }

    // The first row of the list on `page` whose name starts with `prefix`, given the keyboard and opened by Return.
    bool openFirstRow(const QString& page, const QString& prefix)
    {
        QQuickItem* row = nullptr;
        std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                if (row)
                    return;
                if (child->isVisible() && child->objectName().startsWith(prefix))
                    row = child;
                else
                    look(child);
            }
        };
        // The rows are built a little after the list's data.
        if (!QTest::qWaitFor(
                [&] {
                    if (QQuickItem* shown = visible(page))
                        look(shown);
                    return row != nullptr;
                },
                view_test::scaled(5000))) {
            qWarning("%s shows no %s row", qPrintable(page), qPrintable(prefix));
            return false;
        }
        row->forceActiveFocus(Qt::TabFocusReason);
        return keyUntil(Qt::Key_Return, [&] { return !visible(page) || visible(u"commonAreaPage"_s); });
    }
};

MIVORA_VIEW_TEST_MAIN(DeskBusViewTest)

#include "desk_bus_view_test.moc"
