// The read-only and computed fields of the real forms (New Patient's File Number, the bill's and the repeat's
// figures), against the demo stand-in clinic: each is said read-only through the accessibility interface, and a
// click on it followed by typing changes neither it nor the field that had the keyboard before.

#include "server_harness.h"
#include "view_fixture.h"
#include "view_shots.h"

#include "app_pages.h"
#include "banner_service.h"
#include "clinic_payment_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "focus_keeper.h"
#include "form_actions.h"
#include "form_model.h"
#include "register_enquiry_controller.h"
#include "screen_choice.h"
#include "screen_table.h"
#include "tab_state.h"

#include <QAccessible>
#include <QDate>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The window in both themes at 1280x720 and 1920x1080, into $MIVORA_SHOTS when it is set.
void shots(QQuickWindow& window, const QString& name)
{
    // An unset variable and one set to nothing both read as an empty string, so either way no
    // picture is taken.
    const QString folder = qEnvironmentVariable("MIVORA_SHOTS");
    if (!folder.isEmpty())
        view_test::grabShots(window, folder, name, {QSize(1280, 720), QSize(1920, 1080)});
}

} // namespace

// Drives one launched application through three forms, one data row each. A row starts from the
// first page, has open() bring its form up, then takes the locked fields in turn: the model, the
// accessibility node, and finally real clicks and keys must agree that the field cannot be
// changed. The application and its clinic are shared by the rows, so the visit that the repeat row
// inserts stays there for whatever runs after it.
class ReadOnlyFieldsViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString error = launchDemo(u"OPD Register"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void init()
    {
        view_test::quietNotices();
        QVERIFY(backToFirstPage());
    }

    void cleanupTestCase() { stopApp(); }

    // The form name picks the branch in open(), where anything but "newPatient" and "bill" means
    // the repeat. The field in "before" has to accept typing, as it shows where stray keys would
    // go. The days are locked in the bill only, so the repeat's list leaves them out.
    void clickAndTypeLandNowhere_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("locked");
        QTest::newRow("New Patient") << u"newPatient"_s << u"memberEmail"_s << QStringList{u"regNo"_s};
        QTest::newRow("bill") << u"bill"_s << u"additionalRemarks"_s
                              << QStringList{
                                     u"medicineDays"_s, u"medicineTotal"_s, u"oldBalance"_s, u"currentBalance"_s};
        QTest::newRow("repeat") << u"repeat"_s << u"additionalRemarks"_s
                                << QStringList{u"medicineTotal"_s, u"oldBalance"_s, u"currentBalance"_s};
    }

    void clickAndTypeLandNowhere()
    {
        QFETCH(QString, form);
        QFETCH(QString, before);
        QFETCH(QStringList, locked);
        open(form);
        // A failed check inside open() returns from open() alone, so without this test the case
        // would run on with no form on the screen.
        if (QTest::currentTestFailed())
            return;
        FormModel* model = common_utils::openForm();
        QVERIFY(model);
        shots(*window_, u"read_only_"_s + form);
        for (const QString& name : std::as_const(locked)) {
            FormField* field = model->field(name);
            QVERIFY2(field && !field->enabled(), qPrintable(name));
            // The cell encloses the editor. The editor is what gets clicked, while the cell is
            // what focus is checked against, since the keyboard may land on an inner item.
            QQuickItem* cell = visible(u"formCell_"_s + name);
            QQuickItem* editor = visible(u"field_"_s + name);
            QVERIFY2(cell && editor, qPrintable(name));

            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(editor);
            QVERIFY2(node && node->state().readOnly && !node->state().editable, qPrintable(name));

            // Something typed in the field before, then a click on the read-only one and more typing.
            QQuickItem* previous = visible(u"field_"_s + before);
            QVERIFY(previous);
            previous->forceActiveFocus(Qt::TabFocusReason);
            QTRY_VERIFY(previous->hasActiveFocus());
            // End drops any selection and puts the cursor last, so the letters are appended. The
            // field is not emptied between locked fields: in the bill's four passes an empty
            // remark grows from "gs" to "gsgsgsgs", which is why the text is read again in each
            // pass.
            QTest::keyClick(window_.get(), Qt::Key_End);
            typeText(u"gs"_s);
            const QString typed = model->field(before)->text();
            QVERIFY2(typed.endsWith(u"gs"_s, Qt::CaseInsensitive), qPrintable(typed));
            const QVariant value = field->value();
            // The read-only field scrolled into view, the keyboard still in the field before.
            FocusKeeper::reveal(cell);
            // A click outside the window would miss, so this waits until the editor's centre,
            // mapped to window coordinates, lies within the content.
            QTRY_VERIFY(window_->contentItem()->contains(
                window_->contentItem()->mapFromItem(editor, editor->boundingRect().center())));
            // If scrolling had already moved the keyboard, the check after the click would no
            // longer prove that the click moved it.
            QVERIFY(previous->hasActiveFocus());
            click(editor);
            QTRY_VERIFY2(window_->activeFocusItem() && cell->isAncestorOf(window_->activeFocusItem()),
                qPrintable(name + u": the keyboard is on "_s + focusedName()));
            typeText(u"R-77"_s);
            QTest::keyClick(window_.get(), Qt::Key_Backspace);
            QTest::keyClick(window_.get(), Qt::Key_Space);
            QCOMPARE(model->field(before)->text(), typed);
            QCOMPARE(field->value(), value);
            QVERIFY(visible(u"commonAreaPage"_s));
        }
    }

private:
    // Opens the form `form` over the dashboard.
    void open(const QString& form)
    {
        if (form == u"newPatient") {
            chooseScreen(u"/register-enquiry"_s);
            QTRY_VERIFY_WITH_TIMEOUT(visible(u"addNewButton"_s), view_test::scaled(10000));
            QVERIFY(settlePages());
            click(visible(u"addNewButton"_s), 300);
        } else if (form == u"bill") {
            chooseScreen(u"/clinic-payment"_s);
            auto& payments = ControllerRegistry::instance().find<ClinicPaymentController>();
            // Both halves are needed: the list must have finished loading, and front() below is
            // undefined on an empty one.
            QTRY_VERIFY_WITH_TIMEOUT(
                !payments.isLoadingTab1() && payments.tab1Data()->count() > 0, view_test::scaled(10000));
            const QString payer = QString::fromStdString(
                payments.tab(0)->rows()->records<mivora::Appointment>().front().patient.memberName);
            QQuickItem* row = nullptr;
            // The row's item is built some time after its record arrives, so it gets a wait of its
            // own.
            QTRY_VERIFY_WITH_TIMEOUT((row = visible(u"paymentRow_"_s + payer)), view_test::scaled(10000));
            QVERIFY(settlePages());
            click(row, 300);
        } else {
            chooseScreen(u"/register-enquiry"_s);
            auto& register_ = ControllerRegistry::instance().find<RegisterEnquiryController>();
            QTRY_VERIFY_WITH_TIMEOUT(
                !register_.isLoadingTab1() && register_.tab1Data()->count() > 0, view_test::scaled(10000));
            // The first patient has a checked-out visit to repeat.
            const mivora::MemberInfo patient = register_.tab1Data()->records<mivora::MemberInfo>().front();
            // The visit belongs to the record at the front of the list, and the row action below
            // uses index 0 for that same patient. It must be inserted before the form opens, so
            // that there is a prescription to offer.
            const server_test::HttpReply visit = client_->insertVisit(
                {{"patient", patient.id.str()}, {"patientCategory", patient.patientCategory.id.str()},
                    {"cabin", patient.cabin.str()}, {"entryType", "en"},
                    {"appointDate", QDate::currentDate().addDays(-3).toString(Qt::ISODate).toStdString()},
                    {"appStatus", "CHECKOUT"}, {"cabinOut", "11:40"}, {"vialMedicine", "Arnica Q"}, {"vialDays", 14}},
                token_, "demo_clinic");
            QVERIFY2(visit.status == 200, visit.body.constData());
            register_.rowAction(0, u"Repeat"_s);
        }
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), view_test::scaled(10000));
        QVERIFY(settlePages());
        if (form == u"repeat") {
            // The figures come with the previous prescription.
            FormField* previous = common_utils::openForm()->field(u"repeatPrescription"_s);
            // The choices arrive after the form does, and taking the front of an empty list would
            // be undefined.
            QTRY_VERIFY_WITH_TIMEOUT(!previous->items().isEmpty(), view_test::scaled(5000));
            previous->edit(previous->items().front().toMap().value(u"value"_s));
        }
        // The figures are filled in late. Were the case to note a field's value while it was still
        // blank, their arrival would look like a change made by typing. New Patient has no such
        // figures to wait for.
        if (form != u"newPatient")
            QTRY_VERIFY_WITH_TIMEOUT(!text(u"field_medicineTotal"_s).isEmpty(), view_test::scaled(5000));
    }

    // A route missing from the table selects nothing and fails nothing here; the caller's wait for
    // the screen then times out.
    static void chooseScreen(const QString& route)
    {
        auto& dashboard = ControllerRegistry::instance().find<DashboardController>();
        for (const screens::Screen& row : screens::table()) {
            if (row.route == route)
                QVERIFY(screens::chooseOnDashboard(dashboard, row));
        }
    }
};

MIVORA_VIEW_TEST_MAIN(ReadOnlyFieldsViewTest)

#include "read_only_fields_view_test.moc"
