// "Payments" from the real entry against the stand-in clinic: the queue from the top menu, a visit's bill reached
// with the keyboard alone, the pay-all button, and the save that takes the visit off the queue. With
// MIVORA_SHOTS set to a folder, the queue and the bill are saved there as PNGs in both themes at 1366x768 and
// 1920x1080.

#include "server_harness.h"

#include "app_pages.h"
#include "banner_service.h"
#include "clinic_payment_controller.h"
#include "controller_registry.h"
#include "theme.h"
#include "view_fixture.h"
#include "view_shots.h"

#include <mivora/engine.h>

#include <QDate>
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

class ClinicPaymentViewTest : public view_test::AppViewTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startServer());
        QVERIFY(signIn());
        const std::string cash = api("common/getOne", {{"useModel", "PaymentMethod"}}).data()["_id"].get<std::string>();
        const Json clinic = api("common/getOne", {{"useModel", "BusinessInfo"}}).data();
        QCOMPARE(api("common/updateOne",
                     {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinic["_id"]},
                         {"useData",
                             {{"askFutureApp", false}, {"medicineChargeDays", 1}, {"editCostPerDay", true},
                                 {"editMedicineDays", true}, {"defaultPaymentMethod", cash}}}})
                     .status,
            200);
        const std::string category
            = api("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        const std::string patient = api("common/insertOne",
            {{"useModel", "MemberInfo"},
                {"useData",
                    {{"memberName", "Kamaljit Kaur"}, {"memberFavourOf", "W/O"}, {"memberFavourName", "Gurnam Singh"},
                        {"regNo", "1107"}, {"memberTehsil", "Khanna"}, {"memberDistrict", "Ludhiana"},
                        {"patientCategory", category}, {"patientType", "BASIC CHRONIC"},
                        {"priceHead", "consultation_charges"}, {"priceValue", 300}, {"discount", 0},
                        {"dayPrice", 25}}}})
                                        .data()
                                        .value("_id", std::string());
        QVERIFY(!patient.empty());
        const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
        QCOMPARE(client_
                     ->insertVisit({{"patient", patient}, {"patientCategory", category}, {"entryType", "en"},
                                       {"appointDate", today}, {"appStatus", "CHECKOUT"}, {"cabinOut", "11:40"},
                                       {"vialMedicine", "Placebo"}, {"vialDays", 14}},
                         token_)
                     .status,
            200);
        const QString error = launch(u"Cabin"_s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() { stopApp(); }

    void init() { view_test::quietNotices(); }

    // The top menu opens the queue; the visit shows its patient, place and closing time.
    void queueShowsTheCheckedOutVisit()
    {
        QVERIFY(openScreen(u"topTab3"_s, u"clinicPaymentPage"_s, u"paymentRow_Kamaljit Kaur"_s));
        QTRY_COMPARE(text(u"tabButton1"_s), u"Payments @ All"_s);
        QCOMPARE(textIn(u"paymentRow_Kamaljit Kaur"_s, u"paymentPlace"_s), u"Khanna | 11:40"_s);
        QVERIFY(!findVisibleIn(root(), u"paymentRow_Kamaljit Kaur"_s, u"paymentDate"_s)); // today's visit
        QVERIFY(visible(u"filterFloatingButton"_s));
        view_test::saveShots(*window_, u"payments"_s);
    }

    // With the keyboard alone: Tab reaches the visit, Space opens its bill, computed once the balance is in.
    void keyboardOpensTheBill()
    {
        QQuickItem* row = visible(u"paymentRow_Kamaljit Kaur"_s);
        QVERIFY(pressByKeys(row, Qt::Key_Space));
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"commonAreaPage"_s), 5000);
        QTRY_COMPARE(text(u"commonAreaTitle"_s), u"Edit Payment Info"_s);
        QTRY_COMPARE_WITH_TIMEOUT(text(u"field_currentBalance"_s), u"650.0"_s, 5000);
        QCOMPARE(text(u"field_medicineTotal"_s), u"350.0"_s);
        QCOMPARE(visible(u"cardTitle_billHeader"_s)->property("text").toString(),
            u"Kamaljit Kaur W/O Gurnam Singh | 1107"_s);
        // The charge chips: one line each with its icon; no discount here, so no red chip.
        QQuickItem* chip = visible(u"chip_chargeChips_0"_s);
        QVERIFY(chip);
        QCOMPARE(findVisible(chip, u"chipText"_s)->property("text").toString(), u"Consultation Charges @ 300.0"_s);
        QVERIFY(!visible(u"chip_chargeChips_1"_s));
        QCOMPARE(chip->property("alert").toBool(), false);
        QVERIFY(!visible(u"field_caseApp"_s)); // not an acute patient
    }

    // The money fields and the days refuse at once what the server would refuse, the balance is not computed from a
    // refused value, and Save then sends nothing; a good value brings the figures back.
    void moneyFieldsRefuseWhatTheServerWould()
    {
        struct Case {
            const char* field;
            const char* typed;
            const char* kept; // what the field holds again after
        };
        const Case cases[] = {
            {"additionalCharges", "99999999", "0"},
            {"additionalCharges", "-10", "0"},
            // Alone below the bound, but with the medicine and the consultation the debit would reach a crore.
            {"additionalCharges", "9999999", "0"},
            {"additionalCharges", "1e400", "0"},
            {"additionalCharges", "inf", "0"},
            {"additionalCharges", "0000000000000000000000000000000000000012.5", "0"}, // 41 characters
            {"paidAmount", "-5", "0"},
            {"paidAmount", "10000000", "0"},
            {"paidAmount", "9999999.995", "0"}, // a crore once rounded to paise
            {"paidAmount", "nan", "0"},
            {"costPerDay", "-1", "25.0"},
            {"costPerDay", "1e400", "25.0"},
            // Past ten years of days.
            {"vialDays", "3651", "14"},
        };
        clearLog();
        for (const Case& c : cases) {
            const QString field = QString::fromLatin1(c.field);
            const QString name = u"field_"_s + field;
            QQuickItem* input = visible(name);
            QVERIFY(input);
            input->forceActiveFocus(Qt::TabFocusReason);
            QTRY_VERIFY(input->hasActiveFocus());
            view_test::selectAllAndType(window_.get(), QString::fromLatin1(c.typed));
            const QString what = field + u" "_s + QString::fromLatin1(c.typed);
            const bool pastTheBound = field == u"additionalCharges"_s && QByteArray(c.typed) == "9999999";
            const QString message = pastTheBound ? u"Bill Must Stay Below \u20B91,00,00,000"_s : u"Invalid Number"_s;
            QTRY_VERIFY2(errorText(field) == message,
                qPrintable(what + u" shows "_s + text(name) + u" / "_s + errorText(field) + u", the keyboard on "_s
                    + focusedName()));
            if (!pastTheBound)
                QCOMPARE(text(u"field_currentBalance"_s), QString());
            click(visible(u"commonAreaSave"_s));
            QTest::qWait(300);
            QVERIFY(visible(u"commonAreaPage"_s));
            QVERIFY(loggedBodies("custom/prescriptionPayment").empty());

            input->forceActiveFocus(Qt::TabFocusReason);
            QTRY_VERIFY(input->hasActiveFocus());
            view_test::selectAllAndType(window_.get(), QString::fromLatin1(c.kept));
            QTRY_COMPARE(errorText(field), QString());
            QTRY_COMPARE(text(u"field_currentBalance"_s), u"650.0"_s);
        }
        QCOMPARE(errorText(u"additionalCharges"_s), QString());
    }

    // A refused amount's message comes and goes without moving anything below it, the charge chips stay, and the
    // pay-all button fills the amount due whatever the paid amount held.
    void aMessageMovesNothingAndPayAllReplacesARefusedAmount()
    {
        const QStringList below{u"formCell_additionalRemarks"_s, u"formCell_oldBalance"_s, u"formCell_paidAmount"_s,
            u"formCell_paymentMethod"_s, u"formCell_currentBalance"_s};
        auto places = [&] {
            QList<qreal> ys;
            for (const QString& name : below) {
                QQuickItem* cell = visible(name);
                ys << (cell ? cell->mapToScene(QPointF(0, 0)).y() : -1);
            }
            return ys;
        };
        QTRY_COMPARE(text(u"field_currentBalance"_s), u"650.0"_s);
        const QList<qreal> before = places();
        QVERIFY(!before.contains(-1));
        QQuickItem* additional = visible(u"field_additionalCharges"_s);
        additional->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(additional->hasActiveFocus());
        view_test::selectAllAndType(window_.get(), u"1e400"_s);
        QTRY_COMPARE(errorText(u"additionalCharges"_s), u"Invalid Number"_s);
        QCOMPARE(text(u"field_currentBalance"_s), QString());
        QVERIFY(visible(u"chip_chargeChips_0"_s));
        QCOMPARE(places(), before);
        view_test::selectAllAndType(window_.get(), u"0"_s);
        QTRY_COMPARE(errorText(u"additionalCharges"_s), QString());
        QTRY_COMPARE(text(u"field_currentBalance"_s), u"650.0"_s);
        QCOMPARE(places(), before);

        QQuickItem* paid = visible(u"field_paidAmount"_s);
        paid->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(paid->hasActiveFocus());
        view_test::selectAllAndType(window_.get(), u"1e400"_s);
        QTRY_COMPARE(errorText(u"paidAmount"_s), u"Invalid Number"_s);
        QCOMPARE(places(), before);
        view_test::saveShots(*window_, u"bill_refused"_s);
        click(visible(u"fieldAction_paidAmount"_s));
        QTRY_COMPARE(text(u"field_paidAmount"_s), u"650.0"_s);
        QTRY_COMPARE(errorText(u"paidAmount"_s), QString());
        QTRY_COMPARE(text(u"field_currentBalance"_s), u"0.0"_s);
        QCOMPARE(places(), before);
        paid->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(paid->hasActiveFocus());
        view_test::selectAllAndType(window_.get(), u"0"_s);
        QTRY_COMPARE(text(u"field_currentBalance"_s), u"650.0"_s);
    }

    // The pay-all button fills the amount due; Save records it and the visit leaves the queue.
    void payAllAndSave()
    {
        view_test::saveShots(*window_, u"bill"_s);
        // Tab from the paid amount reaches the button; Space presses it.
        QQuickItem* paid = visible(u"field_paidAmount"_s);
        QVERIFY(paid);
        paid->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QVERIFY(visible(u"fieldAction_paidAmount"_s)->hasActiveFocus());
        QTest::keyClick(window_.get(), Qt::Key_Space);
        QTRY_COMPARE(text(u"field_paidAmount"_s), u"650.0"_s);
        QTRY_COMPARE(text(u"field_currentBalance"_s), u"0.0"_s);
        QVERIFY(settlePages());
        click(visible(u"commonAreaSave"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"commonAreaPage"_s) && visible(u"clinicPaymentPage"_s), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(BannerService::instance().message(), u"Payment Saved Successfully"_s, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!visible(u"paymentRow_Kamaljit Kaur"_s), 10000);
    }
};

MIVORA_VIEW_TEST_MAIN(ClinicPaymentViewTest)

#include "clinic_payment_view_test.moc"
