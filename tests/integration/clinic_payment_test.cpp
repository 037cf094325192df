// The payment queue and the bill against the stand-in clinic server: the rows the queue lists and their order,
// the bill computed from the balance reply and the form's fields, the pay-all button, the save with its ledger
// entries, case and future visits, and the refusals that write nothing.

#include "server_suite.h"

#include "ledger_books.h"

#include "fault_proxy.h"

#include "app_pages.h"
#include "banner_service.h"
#include "clinic_payment_controller.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "date_time_handler.h"
#include "form_actions.h"
#include "global_controller.h"
#include "record_rows.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

class ClinicPaymentTest : public ServerSuite {
protected:
    void SetUp() override
    {
        freshServer();
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        pushDashboard();
        cash_ = firstId("PaymentMethod");
        const Json clinic = api("common/getOne", {{"useModel", "BusinessInfo"}}).data();
        ASSERT_EQ(
            api("common/updateOne",
                {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinic["_id"]},
                    {"useData",
                        {{"askFutureApp", true}, {"defaultFutureApp", false}, {"medicineChargeDays", 0},
                            {"editMedicineDays", true}, {"editCostPerDay", true}, {"caseAppFullDayLimit", 10},
                            {"caseAppHalfDayLimit", 5}, {"basicCaseAppAdvance", 0}, {"defaultPaymentMethod", cash_}}}})
                .status,
            200);
        category_ = added("PatientCategory",
            {{"categoryName", "Weekday"}, {"fullDayLimit", 1}, {"fullDayStart", "09:00"}, {"fullDayEnd", "17:00"},
                {"halfDayLimit", 1}, {"halfDayStart", "09:00"}, {"halfDayEnd", "13:00"}});
        // Saturdays are half days and one weekday is off (Sunday, or Wednesday when today is a Sunday), this year
        // and the next.
        static const char* const weekdays[]
            = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
        for (int year : {today().year(), today().year() + 1}) {
            Json week{{"entryYear", QString::number(year).toStdString()}};
            for (int d = 1; d <= 7; ++d)
                week[weekdays[d - 1]] = d == offDay() ? "OFF" : d == 6 ? "HALF" : "FULL";
            ASSERT_EQ(api("custom/saveCalendar", week).status, 200);
        }
        QCoro::waitFor(global().fetchInitData());
        ASSERT_TRUE(global().staffInfo());
        ASSERT_FALSE(global().clinicCalendar().empty());
        doctor_ = global().staffInfo()->id;
    }
    void TearDown() override { closePages(); }

    static QDate today() { return QDate::fromString(date_time_handler::myTodayDate(), Qt::ISODate); }
    static std::string day(const QDate& date) { return date.toString(Qt::ISODate).toStdString(); }
    // The clinic's weekday off (1 Monday ... 7 Sunday): never today's.
    static int offDay() { return today().dayOfWeek() == 7 ? 3 : 7; }
    // The next day after today of that weekday (1 Monday ... 7 Sunday).
    static QDate next(int weekday)
    {
        QDate d = today().addDays(1);
        while (d.dayOfWeek() != weekday)
            d = d.addDays(1);
        return d;
    }

    // A new acute patient with the prescription's charge on it, and its checked-out visit.
    std::string patient(const std::string& name, const std::string& cabin = {})
    {
        const std::string id = added("MemberInfo",
            {{"memberName", name}, {"memberFavourOf", "S/O"}, {"memberFavourName", "Father"}, {"regNo", "P-" + name},
                {"memberTehsil", "Jagraon"}, {"memberDistrict", "Ludhiana"}, {"patientCategory", category_},
                {"cabin", cabin.empty() ? doctor_ : cabin}, {"patientType", "ACUTE"},
                {"priceHead", "consultation_charges"}, {"priceValue", 200}, {"discount", 10}, {"dayPrice", 20}});
        patients_[name] = id;
        return id;
    }
    std::string visit(const std::string& name, const Json& extra = Json::object())
    {
        if (!patients_.contains(name))
            patient(name);
        Json data{{"patient", patients_[name]}, {"patientCategory", category_}, {"cabin", doctor_}, {"entryType", "en"},
            {"appointDate", day(today())}, {"appStatus", "CHECKOUT"}, {"vialDays", 15}, {"cabinOut", "10:00"}};
        data.update(extra);
        return visits_[name] = added("Appointment", data);
    }
    Json rows(const std::string& model, const Json& where)
    {
        return api("common/getAll", {{"useModel", model}, {"useWhere", where}}).data()["docs"];
    }

    ClinicPaymentController& ready()
    {
        auto& controller = ControllerRegistry::instance().find<ClinicPaymentController>();
        EXPECT_TRUE(settled(controller));
        return controller;
    }
    static bool settled(ClinicPaymentController& controller)
    {
        const bool done = QTest::qWaitFor(
            [&] {
                return (controller.tab(0)->usePage() > 1 || !controller.tab(0)->moreData())
                    && !controller.tab(0)->isLoading() && !controller.tab(0)->pendingReset;
            },
            10000);
        QTest::qWait(50);
        return done;
    }
    static std::vector<std::string> names(const ClinicPaymentController& controller)
    {
        std::vector<std::string> out;
        for (const auto& row : controller.tab(0)->rows()->records<mivora::Appointment>())
            out.push_back(row.patient.memberName);
        return out;
    }

    // Opens the bill of that visit and waits for the balance to be computed in.
    FormModel* openBill(ClinicPaymentController& controller, const std::string& name)
    {
        controller.prepareInputForm(u"EDIT"_s, QString::fromStdString(visits_[name]));
        if (!QTest::qWaitFor([] { return Navigator::instance().currentRoute() == u"/common-area"_s; }, 3000))
            return nullptr;
        // The page is busy until it is ready.
        ControllerRegistry::instance().find<CommonAreaController>();
        if (!QTest::qWaitFor([] { return !global().isSaving(); }, 3000))
            return nullptr;
        FormModel* form = controller.billForm();
        if (!form || !QTest::qWaitFor([form] { return !form->field(u"currentBalance"_s)->text().isEmpty(); }, 5000))
            return nullptr;
        return form;
    }
    static QString value(FormModel* form, const QString& name) { return form->field(name)->text(); }
    static void pickDay(FormModel* form, const QString& name, const QDate& date)
    {
        form->field(name)->editDate(QDateTime(date, QTime(12, 0)));
    }
    // Saves the open form; true when the page closed.
    static bool save()
    {
        ControllerRegistry::instance().find<CommonAreaController>().commonButtonClick();
        // The page closes, or a banner tells why it stays.
        const bool ended = QTest::qWaitFor(
            [] {
                return Navigator::instance().currentRoute() != u"/common-area"_s
                    || !BannerService::instance().message().isEmpty();
            },
            5000);
        if (!ended || !QTest::qWaitFor([] { return !global().isSaving(); }, 10000))
            return false;
        return Navigator::instance().currentRoute() != u"/common-area"_s;
    }
    int paymentRequests()
    {
        int count = 0;
        for (const Json& entry : client_->control({{"action", "requestLog"}}))
            count += entry.value("path", std::string()).ends_with("custom/prescriptionPayment") ? 1 : 0;
        return count;
    }

    // Today is a working day whatever the weekday: case visits are booked for it.
    void openToday()
    {
        for (const Json& entry : rows("ClinicCalendar", {{"entryDate", day(today())}})) {
            ASSERT_EQ(api("common/updateOne",
                          {{"useModel", "ClinicCalendar"}, {"useUpdateWhere", entry["_id"]},
                              {"useData", {{"entryStatus", "FULL"}}}})
                          .status,
                200);
        }
    }
    // A case visit of today with an advance paid in cash; the visit's "_id".
    std::string bookCase(const std::string& patientId, double advance)
    {
        const auto booked = api("custom/giveCaseApp",
            {{"memberId", patientId}, {"patientCategory", category_}, {"patientCabin", doctor_}, {"paySortId", doctor_},
                {"appointDate", day(today())}, {"appointTime", "09:00"}, {"transDate", day(today())},
                {"caseAdvanceAmt", advance}, {"casePaymentMethod", cash_}});
        EXPECT_EQ(booked.status, 200) << booked.body.toStdString();
        return booked.data().value("_id", std::string());
    }
    // The cabin's road for a booked visit: checked in at the desk, opened and prescribed by a cabin doctor, who
    // leaves the registration charge and the day price on the patient.
    void prescribe(const std::string& name, double consultation, int vialDays)
    {
        if (cabinToken_.empty()) {
            added("AdminStaff",
                {{"staffName", "Dr. Cabin"}, {"staffContact", "9000000377"}, {"staffPassword", "cabin@377"},
                    {"accessLevel", cabinLevelId()}});
            cabinToken_ = client_->signIn("9000000377", "cabin@377");
            ASSERT_FALSE(cabinToken_.empty());
        }
        const std::string& visitId = visits_[name];
        ASSERT_EQ(
            api("common/updateOne",
                {{"useModel", "Appointment"}, {"useUpdateWhere", visitId}, {"useData", {{"appStatus", "CHECKIN"}}}})
                .status,
            200);
        const auto opened = client_->api("custom/updateCabinVisit",
            {{"patient", patients_[name]}, {"appointId", visitId}, {"entryType", "Cabin Case"}}, cabinToken_);
        ASSERT_EQ(opened.status, 200) << opened.body.toStdString();
        const auto saved = client_->api("custom/savePrescription",
            {{"patient", patients_[name]}, {"appointId", visitId}, {"nowEntryType", "Cabin Case"},
                {"vialDays", vialDays}, {"cabinOut", "10:30"}, {"priceHead", "consultation_charges"},
                {"priceValue", consultation}, {"dayPrice", 20}, {"discount", 0}},
            cabinToken_);
        ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    }
    // The debit of the bill.
    Json debitOf(const std::string& patientId)
    {
        Json found;
        for (const Json& entry :
            rows("MemberTransaction", {{"memberId", patientId}, {"transSource", "Payment"}, {"transType", "Debit"}})) {
            if (entry["transDescription"].get<std::string>().starts_with("PHARMACY TOTAL"))
                found = entry;
        }
        EXPECT_TRUE(found.is_object());
        return found;
    }
    static QStringList chipTexts(const ClinicPaymentController& controller)
    {
        QStringList texts;
        for (const QVariant& chip : controller.chargeChips())
            texts << chip.toMap().value(u"text"_s).toString();
        return texts;
    }

    std::string cash_;
    std::string category_;
    std::string doctor_;
    std::string cabinToken_; // a cabin doctor's, once one is needed
    std::map<std::string, std::string> patients_;
    std::map<std::string, std::string> visits_;
};

TEST_F(ClinicPaymentTest, QueueListsUnpaidCheckedOutVisitsWithTopdLast)
{
    visit("Amar", {{"cabinOut", "10:00"}});
    visit("Bina", {{"cabinOut", "09:00"}, {"entryType", "topd"}});
    // An earlier day the clinic was open.
    const QDate earlier = today().addDays(today().addDays(-3).dayOfWeek() == offDay() ? -4 : -3);
    visit("Chetan", {{"cabinOut", "11:00"}, {"appointDate", day(earlier)}});
    visit("Dev", {{"appStatus", "PENDING"}});
    visit("Esha", {{"isPaymentDone", true}});
    visit("Farid", {{"appointDate", day(today().addDays(today().addDays(1).dayOfWeek() == offDay() ? 2 : 1))}});
    auto& controller = ready();
    EXPECT_EQ(names(controller), (std::vector<std::string>{"Amar", "Chetan", "Bina"}));
    EXPECT_EQ(controller.tab1Title(), u"Payments @ All"_s);
    EXPECT_EQ(controller.earlierDate(QString::fromStdString(visits_["Amar"])), QString());
    EXPECT_EQ(controller.earlierDate(QString::fromStdString(visits_["Chetan"])),
        date_time_handler::myNowDateForUser(QString::fromStdString(day(earlier))));
    // The clinic's charge days of 0 count as 1.
    EXPECT_EQ(controller.medicineChargeDays(), 1);
}

TEST_F(ClinicPaymentTest, BillsAVisitAndSavesItsLedgerEntriesAndVisits)
{
    visit("Gagan");
    const std::string id = patients_["Gagan"];
    added("MemberTransaction",
        {{"memberId", id}, {"transAmount", 50}, {"transType", "Debit"}, {"transDescription", "Earlier"},
            {"transDate", day(today())}, {"transSource", "Payment"}, {"entryType", "Service"}});
    auto& controller = ready();
    FormModel* form = openBill(controller, "Gagan");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(value(form, u"medicineDays"_s), u"15"_s);
    EXPECT_EQ(value(form, u"medicineTotal"_s), u"300.0"_s);
    EXPECT_EQ(value(form, u"oldBalance"_s), u"50.0"_s);
    EXPECT_EQ(value(form, u"currentBalance"_s), u"520.0"_s);
    EXPECT_EQ(value(form, u"appointDate"_s), QString::fromStdString(day(today().addDays(15))));
    EXPECT_EQ(controller.transDescription(),
        u"PHARMACY TOTAL [Medicine Charges : 300.0 + Consultation Charges : 200.0 - Discount Amount : 30.0]"_s);
    ASSERT_EQ(controller.chargeChips().size(), 2);
    // The form's chips row holds the same chips: the discount's is the red one, each with its icon.
    const QVariantList shown = form->field(u"chargeChips"_s)->value().toList();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(form->field(u"chargeChips"_s)->visible());
    EXPECT_EQ(shown.at(0).toMap().value(u"text"_s).toString(), u"Consultation Charges @ 200.0"_s);
    EXPECT_FALSE(shown.at(0).toMap().value(u"alert"_s).toBool());
    EXPECT_EQ(shown.at(1).toMap().value(u"text"_s).toString(), u"10.0% Discount @ 30.0"_s);
    EXPECT_TRUE(shown.at(1).toMap().value(u"alert"_s).toBool());
    EXPECT_FALSE(shown.at(0).toMap().value(u"icon"_s).toString().isEmpty());
    EXPECT_NE(shown.at(0).toMap().value(u"icon"_s), shown.at(1).toMap().value(u"icon"_s));
    EXPECT_FALSE(form->values().contains("chargeChips"));

    // Additional charges, then the remark typed last: the remark reaches the description.
    form->field(u"additionalCharges"_s)->edit(u"25"_s);
    form->field(u"additionalRemarks"_s)->edit(u"Courier"_s);
    // Pay-all fills the whole amount due; pressing it again changes nothing.
    form->field(u"paidAmount"_s)->runAction();
    EXPECT_EQ(value(form, u"paidAmount"_s), u"545.0"_s);
    EXPECT_EQ(value(form, u"currentBalance"_s), u"0.0"_s);
    form->field(u"paidAmount"_s)->runAction();
    EXPECT_EQ(value(form, u"paidAmount"_s), u"545.0"_s);
    EXPECT_EQ(value(form, u"currentBalance"_s), u"0.0"_s);

    const QDate halfDay = next(6);
    const QDate fullDay = next(1);
    form->field(u"caseApp"_s)->edit(true);
    pickDay(form, u"caseAppointDate"_s, halfDay);
    form->field(u"caseAdvanceAmt"_s)->edit(u"100"_s);
    form->field(u"futureApp"_s)->edit(true);
    pickDay(form, u"appointDate"_s, fullDay);
    ASSERT_TRUE(save()) << BannerService::instance().message().toStdString();

    EXPECT_EQ(rows("Appointment", {{"_id", visits_["Gagan"]}})[0]["isPaymentDone"], true);
    const Json entries = rows("MemberTransaction", {{"memberId", id}, {"transSource", {{"$ne", "Manual"}}}});
    std::map<std::string, Json> byType;
    for (const Json& entry : entries) {
        if (entry["transDescription"] != "Earlier")
            byType[entry["transSource"].get<std::string>() + entry["transType"].get<std::string>()] = entry;
    }
    ASSERT_EQ(byType.size(), 3u) << entries.dump();
    const std::string description
        = "PHARMACY TOTAL [Medicine Charges : 300.0 + Consultation Charges : 200.0 + Courier : 25.0 - Discount Amount "
          ": 30.0]";
    EXPECT_EQ(byType["PaymentDebit"]["transAmount"], 495.0);
    EXPECT_EQ(byType["PaymentDebit"]["transDescription"], description);
    EXPECT_EQ(byType["PaymentCredit"]["transAmount"], 545.0);
    EXPECT_EQ(byType["PaymentCredit"]["transDescription"], "PAID AMOUNT FOR " + description);
    EXPECT_EQ(byType["PaymentCredit"]["transPaymentMethod"]["_id"], cash_);
    EXPECT_EQ(byType["CaseCredit"]["transAmount"], 100.0);
    for (const auto& [kind, entry] : byType)
        EXPECT_EQ(entry["paySortId"], doctor_) << kind;
    const Json booked = rows("Appointment", {{"patient", id}, {"appStatus", "PENDING"}});
    std::map<std::string, std::string> bookedDays;
    for (const Json& row : booked)
        bookedDays[row["entryType"].get<std::string>()] = row["appointDate"].get<std::string>().substr(0, 10);
    EXPECT_EQ(bookedDays["case"], day(halfDay));
    EXPECT_EQ(bookedDays["en"], day(fullDay));
    // The paid visit leaves the queue.
    EXPECT_TRUE(settled(controller));
    EXPECT_TRUE(names(controller).empty());
}

TEST_F(ClinicPaymentTest, RefusedSavesWriteNothingAndKeepTheForm)
{
    visit("Harpal");
    // The future day already holds the category's one visit of the day.
    const QDate fullDay = next(1);
    visit("Other", {{"appointDate", day(fullDay)}, {"appStatus", "PENDING"}});
    auto& controller = ready();
    FormModel* form = openBill(controller, "Harpal");
    ASSERT_NE(form, nullptr);
    client_->control({{"action", "requestLog"}, {"clear", true}});

    // A day off is refused before anything is sent.
    BannerService::instance().reset();
    form->field(u"paidAmount"_s)->edit(u"0"_s);
    form->field(u"futureApp"_s)->edit(true);
    pickDay(form, u"appointDate"_s, next(offDay()));
    EXPECT_FALSE(save());
    EXPECT_TRUE(
        QTest::qWaitFor([] { return BannerService::instance().message() == u"Selected Date is a HOLIDAY"_s; }, 3000))
        << BannerService::instance().message().toStdString();
    EXPECT_EQ(paymentRequests(), 0);

    // A negative paid amount is refused by the field.
    BannerService::instance().reset();
    form->field(u"paidAmount"_s)->edit(u"-5"_s);
    EXPECT_EQ(form->field(u"paidAmount"_s)->errorText(), u"Invalid Number"_s);
    EXPECT_FALSE(save());
    EXPECT_EQ(paymentRequests(), 0);
    form->field(u"paidAmount"_s)->edit(u"100"_s);

    // The day limit is the server's: refused, nothing written, the form stays open.
    BannerService::instance().reset();
    pickDay(form, u"appointDate"_s, fullDay);
    EXPECT_FALSE(save());
    EXPECT_EQ(paymentRequests(), 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return BannerService::instance().message().contains(u"Day Limit"_s); }, 3000))
        << BannerService::instance().message().toStdString();
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    EXPECT_TRUE(rows("MemberTransaction", {{"memberId", patients_["Harpal"]}}).empty());
    EXPECT_EQ(rows("Appointment", {{"_id", visits_["Harpal"]}})[0]["isPaymentDone"], false);
    EXPECT_EQ(rows("Appointment", {{"patient", patients_["Harpal"]}}).size(), 1u);
}

// The bill's reply is lost after the server stored the payment; the paid amount is changed and Save pressed: the
// server refuses the changed bill. The bill stays open on what is stored and says, under the paid amount and in
// the banner, that the new amount was not saved; Save again gets the stored payment's own answer and closes. One
// payment, as first sent: the cash taken matches the ledger.
TEST_F(ClinicPaymentTest, ABillChangedAfterALostReplyShowsTheStoredBillAndWhatWasNotSaved)
{
    visit("Nirmal");
    auto& controller = ready();
    FormModel* form = openBill(controller, "Nirmal");
    ASSERT_NE(form, nullptr);
    FaultProxy proxy(server_->port());
    app_config::setApiBase(proxy.baseUrl());
    form->field(u"paidAmount"_s)->edit(u"300"_s);
    const QString balance = value(form, u"currentBalance"_s);
    proxy.breakRequests("custom/prescriptionPayment", FaultProxy::Fault::LoseReply);
    EXPECT_FALSE(save());
    proxy.heal();
    ASSERT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    BannerService::instance().reset();

    form->field(u"paidAmount"_s)->edit(u"350"_s);
    EXPECT_NE(value(form, u"currentBalance"_s), balance);
    EXPECT_FALSE(save());
    EXPECT_TRUE(bannerSays(u"This Form Was Already Saved"_s));
    ASSERT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    ASSERT_EQ(common_utils::openForm(), form);
    EXPECT_EQ(value(form, u"paidAmount"_s), u"300"_s);
    EXPECT_EQ(value(form, u"currentBalance"_s), balance);
    EXPECT_EQ(form->field(u"paidAmount"_s)->errorText(), u"Stored: \u20b9300.00. Your \u20b9350.00 was not saved."_s);
    EXPECT_TRUE(
        bannerSays(u"Saved Before Your Change. Stored: Paid Amount \u20b9300.00. Your \u20b9350.00 was not saved."_s))
        << BannerService::instance().message().toStdString();
    Json credits = rows("MemberTransaction", {{"memberId", patients_["Nirmal"]}, {"transType", "Credit"}});
    ASSERT_EQ(credits.size(), 1u) << credits.dump();
    EXPECT_EQ(credits[0]["transAmount"], 300.0);
    EXPECT_EQ(rows("Appointment", {{"_id", visits_["Nirmal"]}})[0]["isPaymentDone"], true);

    // Save on the stored bill: the stored payment's answer, and the page closes; nothing is written again.
    BannerService::instance().reset();
    EXPECT_TRUE(save());
    EXPECT_TRUE(bannerSays(u"Payment Saved Successfully"_s)) << BannerService::instance().message().toStdString();
    credits = rows("MemberTransaction", {{"memberId", patients_["Nirmal"]}, {"transType", "Credit"}});
    ASSERT_EQ(credits.size(), 1u) << credits.dump();
    EXPECT_EQ(credits[0]["transAmount"], 300.0);
    EXPECT_EQ(rows("MemberTransaction", {{"memberId", patients_["Nirmal"]}, {"transType", "Debit"}}).size(), 1u);
    EXPECT_TRUE(settled(controller));
    EXPECT_TRUE(names(controller).empty());
    app_config::setApiBase(server_->baseUrl());
}

TEST_F(ClinicPaymentTest, ACaseAdvanceIsDeductedOnceAndTheLedgerAgrees)
{
    openToday();
    // Owes 100; books a case visit for today with an advance of 500, becomes chronic that day and is prescribed.
    const std::string id = patient("Kamal");
    added("MemberTransaction",
        {{"memberId", id}, {"transAmount", 100}, {"transType", "Debit"}, {"transDescription", "Earlier"},
            {"transDate", day(today())}, {"transSource", "Payment"}, {"entryType", "Service"}});
    visits_["Kamal"] = bookCase(id, 500);
    ASSERT_EQ(api("custom/convertToChronic", {{"memberId", id}}).status, 200);
    prescribe("Kamal", 1000, 10);

    auto& controller = ready();
    FormModel* form = openBill(controller, "Kamal");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(controller.deduction(), 500);
    EXPECT_EQ(value(form, u"medicineTotal"_s), u"200.0"_s);
    EXPECT_EQ(value(form, u"oldBalance"_s), u"100.0"_s);
    EXPECT_EQ(value(form, u"currentBalance"_s), u"800.0"_s); // 200 + 1000 - 500 + 100
    EXPECT_TRUE(chipTexts(controller).contains(u"Case Advance Deducted @ 500.0"_s))
        << chipTexts(controller).join(u'|').toStdString();
    form->field(u"paidAmount"_s)->runAction();
    EXPECT_EQ(value(form, u"paidAmount"_s), u"800.0"_s);
    EXPECT_EQ(value(form, u"currentBalance"_s), u"0.0"_s);
    ASSERT_TRUE(save()) << BannerService::instance().message().toStdString();

    // The advance credit, the debit of the visit's charges and the payment: nothing owed on either side.
    const ledger_books::Books books = ledger_books::read(*client_, token_, id);
    EXPECT_EQ(books.entries, 4u);
    EXPECT_EQ(books.ledger, 0);
    EXPECT_EQ(books.balance, 0);
    EXPECT_EQ(debitOf(id)["transAmount"], 1200.0);
}

TEST_F(ClinicPaymentTest, APatientHoldingMinusOneIsBilledTheClinicsDailyRate)
{
    const Json clinic = api("common/getOne", {{"useModel", "BusinessInfo"}}).data();
    ASSERT_EQ(api("common/updateOne",
                  {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinic["_id"]}, {"useData", {{"acuteDaily", 25}}}})
                  .status,
        200);
    QCoro::waitFor(global().fetchInitData());
    patient("Lata");
    ASSERT_EQ(api("common/updateOne",
                  {{"useModel", "MemberInfo"}, {"useUpdateWhere", patients_["Lata"]}, {"useData", {{"dayPrice", -1}}}})
                  .status,
        200);
    visit("Lata");
    auto& controller = ready();
    FormModel* form = openBill(controller, "Lata");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(value(form, u"costPerDay"_s), u"25.0"_s);
    EXPECT_EQ(value(form, u"medicineTotal"_s), u"375.0"_s);
    EXPECT_EQ(value(form, u"currentBalance"_s), u"537.5"_s); // 375 + 200 - 37.5
    form->field(u"paidAmount"_s)->runAction();
    ASSERT_TRUE(save()) << BannerService::instance().message().toStdString();

    const ledger_books::Books books = ledger_books::read(*client_, token_, patients_["Lata"]);
    EXPECT_EQ(debitOf(patients_["Lata"])["transAmount"], 537.5);
    EXPECT_EQ(books.ledger, 0);
    EXPECT_EQ(books.balance, 0);
    // The rate billed is the patient's from now on.
    EXPECT_EQ(rows("MemberInfo", {{"_id", patients_["Lata"]}})[0]["dayPrice"], 25.0);
}

TEST_F(ClinicPaymentTest, NegativeChargesAreRefusedAndAnAdvanceAboveTheChargesStaysACredit)
{
    openToday();
    const std::string id = patient("Mohan");
    visits_["Mohan"] = bookCase(id, 500);
    ASSERT_EQ(api("custom/convertToChronic", {{"memberId", id}}).status, 200);
    prescribe("Mohan", 300, 5); // charges 100 + 300, below the advance

    auto& controller = ready();
    FormModel* form = openBill(controller, "Mohan");
    ASSERT_NE(form, nullptr);
    client_->control({{"action", "requestLog"}, {"clear", true}});
    // Every text the server refuses is refused at the field, and nothing is computed from it or sent.
    const QStringList refused{
        u"-500"_s, u"1e400"_s, u"inf"_s, u"nan"_s, QString(37, u'0') + u"12.5"_s, u"9999999.995"_s};
    for (const QString& name : {u"additionalCharges"_s, u"costPerDay"_s, u"paidAmount"_s}) {
        for (const QString& typed : refused) {
            const QString before = value(form, name);
            form->field(name)->edit(typed);
            const std::string what = name.toStdString() + " " + typed.toStdString();
            EXPECT_EQ(form->field(name)->errorText(), u"Invalid Number"_s) << what;
            EXPECT_EQ(value(form, u"currentBalance"_s), QString()) << what;
            EXPECT_FALSE(save()) << what;
            EXPECT_EQ(paymentRequests(), 0) << what;
            form->field(name)->edit(before);
        }
    }

    // The bill is 100 below zero; there is nothing to pay and the surplus stays the patient's.
    EXPECT_EQ(value(form, u"currentBalance"_s), u"-100.0"_s);
    form->field(u"paidAmount"_s)->runAction();
    EXPECT_EQ(value(form, u"paidAmount"_s), u"0.0"_s);
    ASSERT_TRUE(save()) << BannerService::instance().message().toStdString();
    EXPECT_EQ(debitOf(id)["transAmount"], 400.0);
    const ledger_books::Books books = ledger_books::read(*client_, token_, id);
    EXPECT_EQ(books.entries, 2u); // the advance and the debit
    EXPECT_EQ(books.ledger, -100);
    EXPECT_EQ(books.balance, -100);
}

// Days that take the bill to a crore put the message under the days, not under the additional charges that hold
// 0; it stays there while the bill stays past the bound and goes once it is back. A paid amount with three
// decimals makes the balance of the amount the ledger keeps, and Pay Full Amount replaces a refused amount.
TEST_F(ClinicPaymentTest, TheBoundsMessageStandsUnderTheFieldThatDidItAndFiguresAreOfTheKeptAmounts)
{
    visit("Bound");
    auto& controller = ready();
    FormModel* form = openBill(controller, "Bound");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(value(form, u"currentBalance"_s), u"470.0"_s); // 300 + 200 - 30
    const QString pastTheBound = u"Bill Must Stay Below \u20B91,00,00,000"_s;
    auto messages = [form] {
        QStringList out;
        for (const QString& name : {u"vialDays"_s, u"costPerDay"_s, u"additionalCharges"_s})
            out << form->field(name)->errorText();
        return out;
    };
    // Days past ten years are refused themselves, and nothing is computed from them.
    form->field(u"vialDays"_s)->edit(u"3651"_s);
    EXPECT_EQ(messages(), (QStringList{u"Invalid Number"_s, QString(), QString()}));
    EXPECT_EQ(value(form, u"currentBalance"_s), QString());
    EXPECT_EQ(value(form, u"medicineDays"_s), QString());
    form->field(u"vialDays"_s)->edit(u"15"_s);
    EXPECT_EQ(value(form, u"medicineDays"_s), u"15"_s);
    form->field(u"costPerDay"_s)->edit(u"5000"_s);
    EXPECT_EQ(messages(), (QStringList{QString(), QString(), QString()}));
    form->field(u"vialDays"_s)->edit(u"3650"_s); // 5,000 a day, less 10 %: about 1.6 crore
    EXPECT_EQ(messages(), (QStringList{pastTheBound, QString(), QString()}));
    form->field(u"additionalCharges"_s)->edit(u"5"_s);
    EXPECT_EQ(messages(), (QStringList{pastTheBound, QString(), QString()}));
    client_->control({{"action", "requestLog"}, {"clear", true}});
    EXPECT_FALSE(save());
    EXPECT_EQ(paymentRequests(), 0);
    form->field(u"vialDays"_s)->edit(u"15"_s);
    EXPECT_EQ(messages(), (QStringList{QString(), QString(), QString()}));
    form->field(u"costPerDay"_s)->edit(u"9999999"_s);
    EXPECT_EQ(messages(), (QStringList{QString(), pastTheBound, QString()}));
    form->field(u"costPerDay"_s)->edit(u"20"_s);
    form->field(u"additionalCharges"_s)->edit(u"0"_s);
    EXPECT_EQ(messages(), (QStringList{QString(), QString(), QString()}));

    // 42.485 paid is the 42.49 the ledger keeps: 470 - 42.49, not 427.515 rounded up.
    form->field(u"paidAmount"_s)->edit(u"42.485"_s);
    EXPECT_EQ(value(form, u"currentBalance"_s), u"427.51"_s);
    form->field(u"paidAmount"_s)->edit(u"1e400"_s);
    EXPECT_EQ(value(form, u"currentBalance"_s), QString());
    form->field(u"paidAmount"_s)->runAction();
    EXPECT_EQ(value(form, u"paidAmount"_s), u"470.0"_s);
    EXPECT_EQ(form->field(u"paidAmount"_s)->errorText(), QString());
    EXPECT_EQ(value(form, u"currentBalance"_s), u"0.0"_s);
    form->field(u"paidAmount"_s)->edit(u"42.485"_s);
    ASSERT_TRUE(save()) << BannerService::instance().message().toStdString();
    const Json credits = rows("MemberTransaction", {{"memberId", patients_["Bound"]}, {"transType", "Credit"}});
    ASSERT_EQ(credits.size(), 1u);
    EXPECT_EQ(credits[0]["transAmount"], 42.49);
    const ledger_books::Books books = ledger_books::read(*client_, token_, patients_["Bound"]);
    EXPECT_EQ(books.balance, 427.51);
}

TEST_F(ClinicPaymentTest, ARowThatLeftTheListOpensNoBill)
{
    visit("Inder");
    auto& controller = ready();
    ASSERT_EQ(names(controller).size(), 1u);
    // Paid at another desk, then the list refreshed.
    client_->setVisitState(visits_["Inder"], {{"isPaymentDone", true}});
    controller.resetThenFetch(0, u"server"_s);
    ASSERT_TRUE(settled(controller));
    ASSERT_TRUE(names(controller).empty());
    controller.prepareInputForm(u"EDIT"_s, QString::fromStdString(visits_["Inder"]));
    QTest::qWait(100);
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/dashboard"_s);
    EXPECT_EQ(controller.billForm(), nullptr);
}

} // namespace
