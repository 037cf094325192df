// The bill of a checked-out visit: charges by head, deduction, discount, rounding, balances, the description
// and chips; the pay-all amount; booking days against the calendar; the payment body and its refusals.

#include "../scoped_time_zone.h"
#include "payment_bill.h"

#include <gtest/gtest.h>

using mivora::Json;
using payment_bill::Bill;
using payment_bill::Inputs;
using namespace Qt::Literals::StringLiterals;

namespace {

// One row of the bill table: the inputs and the figures and texts expected from them. The rows are
// filled by position, so the order of the fields must match the order in the table.
struct BillCase {
    const char* what;
    Inputs in;
    double medicine;
    double discount;
    double billAmount;
    double currentBalance;
    QString description;
    QStringList chips;
};

// Days, cost and paid amount are texts because they arrive as typed, while price, discount and old
// balance are numbers. chargeDays is the number of days that one cost covers; with 1 the cost is a
// daily one.
Inputs inputs(QString head, double price, double discount, QString days, QString cost, double oldBalance = 0,
    QString paid = {}, int chargeDays = 1)
{
    Inputs in;
    in.priceHead = std::move(head);
    in.priceValue = price;
    in.discountPercent = discount;
    in.vialDays = std::move(days);
    in.costPerDay = std::move(cost);
    // A typed 0 for the additional charges adds no part to the description, so the rows that do
    // not set it show medicine and consultation alone.
    in.additionalCharges = u"0"_s;
    in.oldBalance = oldBalance;
    in.paidAmount = std::move(paid);
    in.chargeDays = chargeDays;
    return in;
}

// Works on its own copy and returns it, so that a table row can set the fields for which inputs
// has no parameter and still be a single expression.
Inputs with(Inputs in, auto change)
{
    change(in);
    return in;
}

class BillTable : public ::testing::TestWithParam<BillCase> { };

TEST_P(BillTable, ComputesTheBill)
{
    const BillCase& c = GetParam();
    const Bill bill = payment_bill::compute(c.in);
    // The amounts are compared exactly, with no tolerance. The calculation must therefore end on
    // the same double as the two-decimal literal; a plain 3 * 0.1 would give 0.30000000000000004
    // and fail against 0.3.
    EXPECT_EQ(bill.medicine, c.medicine);
    EXPECT_EQ(bill.discount, c.discount);
    EXPECT_EQ(bill.billAmount, c.billAmount);
    EXPECT_EQ(bill.currentBalance, c.currentBalance);
    EXPECT_EQ(bill.description, c.description);
    QStringList chips;
    // Only the wording and order of the chips are compared.
    for (const auto& chip : bill.chips)
        chips << chip.text;
    EXPECT_EQ(chips, c.chips);
}

// In the first row 15 days at 20 make 300 of medicine. The 10 % discount is taken from the
// medicine alone, 30, and the consultation of 200 is added in full: 300 - 30 + 200 = 470, and with
// the old balance of 50 the patient owes 520. When a cost covers 7 days it is shared out by the
// day, not by whole weeks: 10 * 20 / 7 = 28.57. Payments lower the balance but not the bill: -40 +
// 350 - 300 = 10.
const BillCase billCases[] = {
    {"worked example", inputs(u"consultation_charges"_s, 200, 10, u"15"_s, u"20"_s, 50), 300, 30, 470, 520,
        u"PHARMACY TOTAL [Medicine Charges : 300.0 + Consultation Charges : 200.0 - Discount Amount : 30.0]"_s,
        {u"Consultation Charges @ 200.0"_s, u"10.0% Discount @ 30.0"_s}},
    {"reactivation", inputs(u"reactivation"_s, 300, 0, u"7"_s, u"30"_s), 210, 0, 510, 510,
        u"PHARMACY TOTAL [Medicine Charges : 210.0 + Re-Activation Charges : 300.0]"_s,
        {u"Re-activation Charges @ 300.0"_s}},
    {"general visit", inputs(u"gen_visit_charges"_s, 200, 0, u"0"_s, u"30"_s), 0, 0, 200, 200,
        u"PHARMACY TOTAL [Medicine Charges : 0.0 + Visit Charges : 200.0]"_s, {u"General Visit Charges @ 200.0"_s}},
    {"unknown head is a visit", inputs(u"other"_s, 50, 0, u""_s, u"30"_s), 0, 0, 50, 50,
        u"PHARMACY TOTAL [Medicine Charges : 0.0 + Visit Charges : 50.0]"_s, {u"General Visit Charges @ 50.0"_s}},
    {"empty days", inputs(u"consultation_charges"_s, 0, 0, u""_s, u"30"_s), 0, 0, 0, 0,
        u"PHARMACY TOTAL [Medicine Charges : 0.0]"_s, {}},
    {"seven day multiples", inputs(u"consultation_charges"_s, 0, 0, u"10"_s, u"20"_s, 0, {}, 7), 28.57, 0, 28.57, 28.57,
        u"PHARMACY TOTAL [Medicine Charges : 28.57]"_s, {}},
    {"days as the server reads them", inputs(u"consultation_charges"_s, 0, 0, u"14.0"_s, u"20"_s), 280, 0, 280, 280,
        u"PHARMACY TOTAL [Medicine Charges : 280.0]"_s, {}},
    {"charge days below one count as one", inputs(u"consultation_charges"_s, 0, 0, u"3"_s, u"10"_s, 0, {}, 0), 30, 0,
        30, 30, u"PHARMACY TOTAL [Medicine Charges : 30.0]"_s, {}},
    {"no binary drift", inputs(u"consultation_charges"_s, 0, 0, u"3"_s, u"0.1"_s, 0.2, u"0.1"_s), 0.3, 0, 0.3, 0.4,
        u"PHARMACY TOTAL [Medicine Charges : 0.3]"_s, {}},
    {"discount rounded to two decimals", inputs(u"consultation_charges"_s, 0, 12.5, u"1"_s, u"33.33"_s), 33.33, 4.17,
        29.16, 29.16, u"PHARMACY TOTAL [Medicine Charges : 33.33 - Discount Amount : 4.17]"_s,
        {u"12.5% Discount @ 4.17"_s}},
    // 12.5 % of 739.88 is 92.485: the paisa goes up, as a cashier rounds it, not down with the binary 92.48499.
    {"a discount on the half paisa", inputs(u"consultation_charges"_s, 0, 12.5, u"1"_s, u"739.88"_s), 739.88, 92.49,
        647.39, 647.39, u"PHARMACY TOTAL [Medicine Charges : 739.88 - Discount Amount : 92.49]"_s,
        {u"12.5% Discount @ 92.49"_s}},
    // The figures come from the amounts as the ledger keeps them, rounded to paise: 42.485 paid is 42.49, and
    // 33.335 a day is 33.34.
    {"paid with three decimals", inputs(u"consultation_charges"_s, 0, 0, u"1"_s, u"142.49"_s, 0, u"42.485"_s), 142.49,
        0, 142.49, 100, u"PHARMACY TOTAL [Medicine Charges : 142.49]"_s, {}},
    {"cost per day with three decimals", inputs(u"consultation_charges"_s, 0, 0, u"3"_s, u"33.335"_s), 100.02, 0,
        100.02, 100.02, u"PHARMACY TOTAL [Medicine Charges : 100.02]"_s, {}},
    {"payment and previous balance", inputs(u"consultation_charges"_s, 100, 0, u"10"_s, u"25"_s, -40, u"300"_s), 250, 0,
        350, 10, u"PHARMACY TOTAL [Medicine Charges : 250.0 + Consultation Charges : 100.0]"_s,
        {u"Consultation Charges @ 100.0"_s}},
    {"additional with remark",
        with(inputs(u"consultation_charges"_s, 0, 0, u"1"_s, u"10"_s),
            [](Inputs& in) {
                // The remark replaces the words "Additional Charges" in the description. The
                // amount joins the bill, 10 + 45.5 = 55.5, but gets no chip.
                in.additionalCharges = u"45.5"_s;
                in.additionalRemarks = u"Courier"_s;
            }),
        10, 0, 55.5, 55.5, u"PHARMACY TOTAL [Medicine Charges : 10.0 + Courier : 45.5]"_s, {}},
    {"additional without remark",
        with(inputs(u"consultation_charges"_s, 0, 0, u"1"_s, u"10"_s),
            [](Inputs& in) { in.additionalCharges = u"5"_s; }),
        10, 0, 15, 15, u"PHARMACY TOTAL [Medicine Charges : 10.0 + Additional Charges : 5.0]"_s, {}},
    {"deduction on the chronic day's case visit",
        with(inputs(u"consultation_charges"_s, 1500, 0, u"0"_s, u"30"_s),
            [](Inputs& in) {
                // The advance lowers the bill, 1500 - 1000 = 500, while the description still
                // names the full 1500. The deduction shows up in a chip and not in the
                // description.
                in.deductionApplies = true;
                in.deduction = 1000;
            }),
        0, 0, 500, 500, u"PHARMACY TOTAL [Medicine Charges : 0.0 + Consultation Charges : 1500.0]"_s,
        {u"Consultation Charges @ 1500.0"_s, u"Case Advance Deducted @ 1000.0"_s}},
    {"deduction above the consultation",
        with(inputs(u"consultation_charges"_s, 500, 0, u"10"_s, u"30"_s),
            [](Inputs& in) {
                // The deduction is neither cut to the consultation nor stopped at 0: 300 + 500 -
                // 1000 = -200, and the surplus passes into the balance as credit. Without
                // deductionApplies, as in the last row, the same 1000 has no effect and gets no
                // chip.
                in.deductionApplies = true;
                in.deduction = 1000;
            }),
        300, 0, -200, -200, u"PHARMACY TOTAL [Medicine Charges : 300.0 + Consultation Charges : 500.0]"_s,
        {u"Consultation Charges @ 500.0"_s, u"Case Advance Deducted @ 1000.0"_s}},
    {"deduction on another visit is dropped",
        with(inputs(u"consultation_charges"_s, 500, 0, u"0"_s, u"30"_s), [](Inputs& in) { in.deduction = 1000; }), 0, 0,
        500, 500, u"PHARMACY TOTAL [Medicine Charges : 0.0 + Consultation Charges : 500.0]"_s,
        {u"Consultation Charges @ 500.0"_s}},
};

// Each row becomes a test of its own, named after its text, so a failure names the bill that went
// wrong.
INSTANTIATE_TEST_SUITE_P(
    Bills, BillTable, ::testing::ValuesIn(billCases), [](const ::testing::TestParamInfo<BillCase>& info) {
        std::string name;
        // GoogleTest wants names made of letters, digits and underscores, so every other character
        // becomes an underscore. Two rows that differ only in such characters would get the same
        // name, which is not allowed. The cast is needed because isalnum is undefined for negative
        // char values.
        for (const char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(PaymentBill, PayAllFillsTheWholeAmountDueAndAgainChangesNothing)
{
    // The old balance has a fraction so that the amount passes through text and back: 300 - 30 +
    // 200 + 50.1 = 520.1.
    Inputs in = inputs(u"consultation_charges"_s, 200, 10, u"15"_s, u"20"_s, 50.1);
    const Bill first = payment_bill::compute(in);
    in.paidAmount = QString::number(payment_bill::amountDue(first, in.oldBalance));
    EXPECT_EQ(in.paidAmount, u"520.1"_s);
    const Bill paid = payment_bill::compute(in);
    EXPECT_EQ(paid.currentBalance, 0);
    // The amount due leaves out what is already typed as paid. If it were taken from the current
    // balance, a second press would find 0 and wipe the payment.
    EXPECT_EQ(payment_bill::amountDue(paid, in.oldBalance), 520.1);
    // A patient in credit has nothing to pay.
    EXPECT_EQ(payment_bill::amountDue(
                  payment_bill::compute(inputs(u"gen_visit_charges"_s, 100, 0, u""_s, u"0"_s, -250)), -250),
        0);
}

TEST(PaymentBill, DeductionOnlyOnTheChronicDaysCaseVisit)
{
    // Dates as the server stores them: a visit's day and the day of the conversion at UTC midnight.
    struct Case {
        const char* visitDate;
        const char* chronicDate;
        const char* entryType;
        bool applies;
    };
    // Both conditions are needed: the conversion falls on the day of the visit, and the visit is
    // of type "case". The same day with type "en" gets no deduction, nor does a case visit one day
    // after the conversion.
    const Case cases[] = {
        {"2026-03-07T00:00:00.000Z", "2026-03-07T00:00:00.000Z", "case", true},
        {"2026-03-07T00:00:00.000Z", "2026-03-06T00:00:00.000Z", "case", false},
        {"2026-03-07T00:00:00.000Z", "2026-03-07T00:00:00.000Z", "en", false},
        {"2026-03-07T00:00:00.000Z", "1970-01-01T00:00:00.000Z", "case", false}, // never made chronic
    };
    // UTC midnight is still the evening before in New York and Los Angeles and already well into
    // the day in Kiritimati. The answer must not depend on the zone of the computer, so each case
    // runs in zones on both sides of UTC.
    for (const char* zone :
        {"Asia/Kolkata", "UTC", "America/New_York", "America/Los_Angeles", "Australia/Sydney", "Pacific/Kiritimati"}) {
        // The guard is created inside the loop, so its scope is one zone and all the cases run
        // under it.
        const ScopedTimeZone scoped(zone);
        for (const Case& c : cases) {
            mivora::Appointment visit;
            visit.entryType = c.entryType;
            visit.appointDate = *mivora::DateTime::parseIso(c.visitDate);
            visit.patient.chronicDate = *mivora::DateTime::parseIso(c.chronicDate);
            EXPECT_EQ(payment_bill::deductionApplies(visit), c.applies)
                << zone << ' ' << c.visitDate << ' ' << c.chronicDate << ' ' << c.entryType;
        }
    }
}

// The advance of a case visit from the balance reply to the ledger: the patient's balance before (the ledger's,
// the advance counted as paid), the bill, and the debit that the ledger records. Whatever the bill shows, the
// ledger's balance plus the debit less the payment is the current balance the form shows.
TEST(PaymentBill, AdvanceIsNeitherLostNorCountedTwice)
{
    // billAmount is what remains after the advance, debitAmount what the ledger records. The two
    // differ by the advance when it applies and are equal when it does not.
    struct Case {
        const char* what;
        bool applies;
        double consultation;
        QString days; // at 20 a day
        double billAmount;
        double debitAmount;
        double oldBalance;
        QStringList chips;
    };
    // Ledger before the visit: owed 100, then an advance of 500 paid; the reply leaves the advance out: [500, 100].
    const double ledgerBefore = -400;
    // In the first case 200 of medicine and 1500 of consultation make a debit of 1700 and a bill
    // of 1200. The form reaches 100 + 1200 = 1300 and the ledger -400 + 1700 = 1300. In the third,
    // 300 - 500 gives a bill of -200, and both sides come to -100. On another visit the advance is
    // not deducted but stays in the old balance: -400 + 500 = 100.
    const Case cases[] = {
        {"advance within the charges", true, 1500, u"10"_s, 1200, 1700, 100,
            {u"Consultation Charges @ 1500.0"_s, u"Case Advance Deducted @ 500.0"_s}},
        {"advance above the consultation", true, 300, u"10"_s, 0, 500, 100,
            {u"Consultation Charges @ 300.0"_s, u"Case Advance Deducted @ 500.0"_s}},
        {"advance above all charges", true, 300, u"0"_s, -200, 300, 100,
            {u"Consultation Charges @ 300.0"_s, u"Case Advance Deducted @ 500.0"_s}},
        {"advance on another visit stays paid", false, 300, u"10"_s, 500, 500, -400,
            {u"Consultation Charges @ 300.0"_s}},
    };
    for (const Case& c : cases) {
        // The arguments are the advance, 500, and the balance without it, 100. If the advance
        // applies, the balance stays 100 and 500 is deducted in the bill; otherwise it is counted
        // as paid at once, 100 - 500 = -400. Doing both would count it twice, doing neither would
        // lose it.
        const auto opening = payment_bill::openingFigures(c.applies, 500, 100);
        Inputs in = inputs(u"consultation_charges"_s, c.consultation, 0, c.days, u"20"_s, opening.oldBalance);
        in.deductionApplies = c.applies;
        in.deduction = opening.deduction;
        Bill bill = payment_bill::compute(in);
        EXPECT_EQ(bill.billAmount, c.billAmount) << c.what;
        EXPECT_EQ(bill.debitAmount, c.debitAmount) << c.what;
        // The debit may not fall below 0 even where the bill does, since the advance is already in
        // the ledger as a payment of its own.
        EXPECT_GE(bill.debitAmount, 0) << c.what;
        EXPECT_EQ(opening.oldBalance, c.oldBalance) << c.what;
        QStringList chips;
        for (const auto& chip : bill.chips)
            chips << chip.text;
        EXPECT_EQ(chips, c.chips) << c.what;
        // Before any payment, the ledger's balance and the debit together must give what the form
        // shows.
        EXPECT_EQ(bill.currentBalance, ledgerBefore + bill.debitAmount) << c.what;
        // Paying in full: nothing left on either side, or the surplus of the advance left as credit.
        const double paid = payment_bill::amountDue(bill, in.oldBalance);
        // The sum goes back in as text, the way the form holds it, and the bill is computed again
        // from that.
        in.paidAmount = QString::number(paid);
        bill = payment_bill::compute(in);
        EXPECT_EQ(bill.currentBalance, ledgerBefore + bill.debitAmount - paid) << c.what;
        // A debt is paid down to exactly 0: 1300 owed and 1300 paid. Where the advance exceeds all
        // charges nothing is due, and the credit of -100 stays as it is.
        EXPECT_EQ(bill.currentBalance, std::min(0.0, ledgerBefore + bill.debitAmount)) << c.what;
    }
}

TEST(PaymentBill, LabelsAndAmountRules)
{
    // One day takes the singular, and the number is the count of days that the cost covers.
    EXPECT_EQ(payment_bill::costLabel(1), u"Cost for 1 Day"_s);
    EXPECT_EQ(payment_bill::costLabel(7), u"Cost for 7 Days"_s);
    EXPECT_EQ(payment_bill::negativeAmountFailure(u"-0.5"_s), u"Invalid Number"_s);
    EXPECT_FALSE(payment_bill::negativeAmountFailure(u"0"_s));
    // An empty text passes here, because this check looks at the sign alone; that an amount is
    // required is a separate rule in moneyRules.
    EXPECT_FALSE(payment_bill::negativeAmountFailure(u""_s));
    // Every amount a person types: a number, required, not below 0.
    for (const auto& [typed, failure] : std::vector<std::pair<QString, std::optional<QString>>>{
             {u"-500"_s, u"Invalid Number"_s}, {u"-0.01"_s, u"Invalid Number"_s}, {u"abc"_s, u"Invalid Number"_s},
             {u"1e400"_s, u"Invalid Number"_s}, {u"inf"_s, u"Invalid Number"_s}, {u"nan"_s, u"Invalid Number"_s},
             {QString(41, u'1'), u"Invalid Number"_s}, {u"9999999.995"_s, u"Invalid Number"_s},
             {u"-9999999.995"_s, u"Invalid Number"_s}, {u""_s, u"This is Required"_s}, {u"0"_s, std::nullopt},
             {u"12.5"_s, std::nullopt}, {u"42.485"_s, std::nullopt}}) {
        // An empty text must fail as required and not as an invalid number. "1e400" lies beyond
        // the range of a double, and "inf" and "nan" are refused although number parsers may
        // accept them. 9999999.995 would become 10000000 when rounded to paise, so it is refused
        // in its unrounded form, with either sign. Three decimals alone are no reason to refuse.
        EXPECT_EQ(form_validators::firstFailure(payment_bill::moneyRules(), typed), failure) << typed.toStdString();
        // Nothing is computed from a refused amount; an empty one is 0.
        EXPECT_EQ(payment_bill::amountRefused(typed), failure.has_value() && !typed.isEmpty()) << typed.toStdString();
    }
    // The days are counted across the end of the month: 20 February plus 15 days is 7 March, as
    // February 2026 has 28 days.
    EXPECT_EQ(payment_bill::nextAppointmentDate(QDate(2026, 2, 20), 15), QDate(2026, 3, 7));
}

// One full day, one half day and one holiday. Any other date has no record, which the tests use
// for the day that the calendar does not know.
std::vector<mivora::ClinicCalendar> calendar()
{
    auto day = [](const char* date, const char* status) {
        mivora::ClinicCalendar c;
        c.entryDate = date;
        c.entryYear = 2026;
        c.entryStatus = status;
        return c;
    };
    return {day("2026-03-09", "FULL"), day("2026-03-10", "HALF"), day("2026-03-15", "OFF")};
}

TEST(PaymentBill, BookingDaysFollowTheCalendar)
{
    struct Case {
        QString day;
        bool caseApp;
        std::optional<QString> refusal;
        bool half;
    };
    // A day without a record is refused just like a holiday, but with a message of its own. The
    // caseApp flag changes the wording for a holiday, and half is set for the HALF day alone.
    const Case cases[] = {
        {u"2026-03-09"_s, false, std::nullopt, false},
        {u"2026-03-10"_s, true, std::nullopt, true},
        {u"2026-03-15"_s, false, u"Selected Date is a HOLIDAY"_s, false},
        {u"2026-03-15"_s, true, u"Selected Case Appointment Date is a HOLIDAY"_s, false},
        {u"2026-03-16"_s, false, u"No Calendar Record Found"_s, false},
    };
    for (const Case& c : cases) {
        const auto rule = payment_bill::bookingDay(calendar(), c.day, c.caseApp);
        EXPECT_EQ(rule.refusal, c.refusal) << c.day.toStdString();
        EXPECT_EQ(rule.half, c.half) << c.day.toStdString();
    }
}

// Starts from a payment that is accepted: 500 paid with a method, both further visits switched
// off. Each test then changes what it needs. GoogleTest builds a new fixture for each test, so
// these changes do not reach the next one.
class PaymentBody : public ::testing::Test {
protected:
    PaymentBody()
    {
        visit.id = "visit1";
        visit.patient.id = "patient1";
        visit.patient.memberName = "Asha";
        visit.patient.memberContact = "9800000001";
        visit.patient.cabin = "doctor1";
        // The case appointment is sent for an acute patient and left out for another type, so this
        // value is a condition of the tests that switch caseApp on.
        visit.patient.patientType = "ACUTE";
        auto& category = visit.patient.patientCategory;
        category.id = "category1";
        category.categoryName = "General";
        category.fullDayStart = "09:00";
        category.fullDayEnd = "17:00";
        // The category's limits, 40 and 20, and the clinic's limits for case visits, 10 and 5, all
        // differ, so a limit taken from the wrong place shows in the body.
        category.fullDayLimit = 40;
        category.halfDayStart = "09:00";
        category.halfDayEnd = "13:00";
        category.halfDayLimit = 20;
        // The input holds a pointer to the fixture's own visit. A later change to visit is
        // therefore seen by saveBody, also through a copy of input.
        input.visit = &visit;
        input.calendar = calendar();
        input.askFutureApp = true;
        input.useSorting = true;
        input.caseAppFullDayLimit = 10;
        input.caseAppHalfDayLimit = 5;
        // The debit and the description are handed over ready and go into the body as they are.
        // They are not worked out again from the form, whose 15 days at 50 would give another sum.
        input.debitAmount = 470;
        input.currentBalance = 20;
        input.description = u"PHARMACY TOTAL [Medicine Charges : 300.0]"_s;
        // Day and time are passed in as text, so the expected bodies can hold fixed values.
        input.today = u"2026-03-07"_s;
        input.now = u"101500"_s;
        // Both appointment days are filled in, but they count only once futureApp or caseApp is
        // true.
        input.formValues = {{"vialDays", "15"}, {"costPerDay", "50"}, {"paidAmount", "500"}, {"paymentMethod", "cash1"},
            {"futureApp", false}, {"appointDate", "2026-03-10"}, {"caseApp", false}, {"caseAppointDate", "2026-03-09"},
            {"caseAdvanceAmt", "0.0"}, {"casePaymentMethod", nullptr}};
    }
    mivora::Appointment visit;
    payment_bill::SaveInput input;
};

TEST_F(PaymentBody, KeysInOrderWithDebitAndCredit)
{
    const auto built = payment_bill::saveBody(input);
    ASSERT_TRUE(built.refusal.isEmpty());
    std::vector<std::string> keys;
    for (const auto& [key, value] : built.body.items())
        keys.push_back(key);
    // The order of the keys is checked too. With both appointments off there is no caseApp or
    // futureApp, and creditData1 is there because something was paid.
    EXPECT_EQ(keys,
        (std::vector<std::string>{"patient", "patientName", "memberContact", "nowNetBalance", "appointId", "transDate",
            "transTime", "skipMiddleWare", "useSorting", "memberInfo", "appData", "debitData", "creditData1"}));
    // The dumps are compared as text, so key order and number format count. The day price stays
    // the typed text "50", while an amount of money is written as a number, 470.0.
    EXPECT_EQ(built.body["memberInfo"].dump(), R"({"dayPrice":"50"})");
    EXPECT_EQ(built.body["appData"].dump(), R"({"vialDays":"15","paySortId":"doctor1","isPaymentDone":true})");
    EXPECT_EQ(built.body["debitData"].dump(),
        R"({"memberId":"patient1","transAmount":470.0,"transDate":"2026-03-07","transTime":"101500",)"
        R"("transDescription":"PHARMACY TOTAL [Medicine Charges : 300.0]","transType":"Debit",)"
        R"("transSource":"Payment","entryType":"Service"})");
    // The credit repeats the description of the debit behind "PAID AMOUNT FOR" and adds the
    // payment method, which the debit does not have.
    EXPECT_EQ(built.body["creditData1"].dump(),
        R"({"memberId":"patient1","transDate":"2026-03-07","transTime":"101500","transAmount":500.0,)"
        R"("transDescription":"PAID AMOUNT FOR PHARMACY TOTAL [Medicine Charges : 300.0]","transType":"Credit",)"
        R"("transSource":"Payment","entryType":"Service","transPaymentMethod":"cash1"})");
}

TEST_F(PaymentBody, CaseAndFutureVisitsOnHalfAndFullDays)
{
    // The case visit is put on the half day and the future visit on the full day, so one body
    // shows both kinds of day.
    input.formValues["caseApp"] = true;
    input.formValues["caseAppointDate"] = "2026-03-10";
    input.formValues["futureApp"] = true;
    input.formValues["appointDate"] = "2026-03-09";
    const auto built = payment_bill::saveBody(input);
    ASSERT_TRUE(built.refusal.isEmpty()) << built.refusal.toStdString();
    // The limit of 5 is the clinic's for case visits on a half day, while the start time comes
    // from the patient's category. No end time is sent. The advance becomes a number from the text
    // "0.0", and since it is 0 the payment method may be null.
    EXPECT_EQ(built.body["caseApp"].dump(),
        R"({"patient":"patient1","patientCategory":"category1","patientCategoryName":"General","useDayLimit":5,)"
        R"("cabin":"doctor1","appointDate":"2026-03-10","appointTime":"09:00","entryType":"case",)"
        R"("caseAdvanceAmt":0.0,"casePaymentMethod":null,"paySortId":"doctor1"})");
    // The limit of 40 and the hours 09:00 to 17:00 come from the category's full day. Unlike the
    // case visit, this one carries an end time and no paySortId.
    EXPECT_EQ(built.body["futureApp"].dump(),
        R"({"patient":"patient1","patientCategory":"category1","patientCategoryName":"General","useDayLimit":40,)"
        R"("cabin":"doctor1","appointDate":"2026-03-09","appointTime":"09:00","appointEndTime":"17:00",)"
        R"("entryType":"en"})");

    // The same days swapped: the clinic's full-day case limit, the category's half-day hours.
    input.formValues["caseAppointDate"] = "2026-03-09";
    input.formValues["appointDate"] = "2026-03-10";
    const auto swapped = payment_bill::saveBody(input);
    EXPECT_EQ(swapped.body["caseApp"]["useDayLimit"], 10);
    EXPECT_EQ(swapped.body["futureApp"]["useDayLimit"], 20);
    EXPECT_EQ(swapped.body["futureApp"]["appointEndTime"], "13:00");

    // Not an acute patient, or a clinic that asks for no future visit: neither is sent.
    visit.patient.patientType = "BASIC CHRONIC";
    // The form values still have caseApp and futureApp set to true. The patient's type and the
    // clinic's setting must overrule them, so a switch left on in the form sends nothing.
    input.askFutureApp = false;
    const auto plain = payment_bill::saveBody(input);
    EXPECT_FALSE(plain.body.contains("caseApp"));
    EXPECT_FALSE(plain.body.contains("futureApp"));
}

TEST_F(PaymentBody, RefusalsInOrder)
{
    // Each names the field to fill.
    struct Case {
        const char* what;
        Json values;
        QString refusal;
        QString field;
    };
    // Some rows break two rules to show which is reported first. "future day off" also lacks a
    // payment method, and the day is named. "advance not finite" has no case payment method
    // either, and the amount is named before the method. The values not listed in a row come from
    // the fixture.
    const Case cases[] = {
        {"case day off", {{"caseApp", true}, {"caseAppointDate", "2026-03-15"}, {"futureApp", true}},
            u"Selected Case Appointment Date is a HOLIDAY"_s, u"caseAppointDate"_s},
        {"case day unknown", {{"caseApp", true}, {"caseAppointDate", "2026-04-01"}}, u"No Calendar Record Found"_s,
            u"caseAppointDate"_s},
        {"advance without a method", {{"caseApp", true}, {"caseAdvanceAmt", "500"}},
            u"Case Appointment Payment Method Required"_s, u"casePaymentMethod"_s},
        {"future day off", {{"futureApp", true}, {"appointDate", "2026-03-15"}, {"paymentMethod", nullptr}},
            u"Selected Date is a HOLIDAY"_s, u"appointDate"_s},
        {"money without a method", {{"paymentMethod", nullptr}}, u"Payment Method Required"_s, u"paymentMethod"_s},
        {"negative paid amount", {{"paidAmount", "-1"}}, u"Invalid Number"_s, u"paidAmount"_s},
        {"paid amount not finite", {{"paidAmount", "1e400"}}, u"Invalid Number"_s, u"paidAmount"_s},
        {"advance not finite", {{"caseApp", true}, {"caseAdvanceAmt", "1e400"}}, u"Invalid Number"_s,
            u"caseAdvanceAmt"_s},
    };
    for (const Case& c : cases) {
        // Each row changes its own copy, so that one row's bad values do not add to the next.
        payment_bill::SaveInput changed = input;
        for (const auto& [key, value] : c.values.items())
            changed.formValues[key] = value;
        const auto built = payment_bill::saveBody(changed);
        EXPECT_EQ(built.refusal, c.refusal) << c.what;
        EXPECT_EQ(built.field, c.field) << c.what;
        // A refusal leaves the body null, so there is never a partly filled one that could be
        // sent.
        EXPECT_TRUE(built.body.is_null()) << c.what;
    }
    // Nothing paid: no credit and no method needed; the debit goes also for a bill of 0.
    input.formValues["paidAmount"] = "";
    input.formValues["paymentMethod"] = nullptr;
    // A bill of 0 is the edge case: the debit entry is still written, with 0.0, while the credit
    // disappears with the empty paid amount.
    input.debitAmount = 0;
    const auto unpaid = payment_bill::saveBody(input);
    EXPECT_TRUE(unpaid.refusal.isEmpty());
    EXPECT_FALSE(unpaid.body.contains("creditData1"));
    EXPECT_EQ(unpaid.body["debitData"]["transAmount"], 0.0);
}

TEST_F(PaymentBody, TheCreditIsTheAmountAsKept)
{
    // 42.485 is kept as 42.49, the same rounding that the bill applies to a payment. If the credit
    // used the typed figure, the ledger and the balance on the form would drift apart.
    input.formValues["paidAmount"] = "42.485";
    const auto built = payment_bill::saveBody(input);
    ASSERT_TRUE(built.refusal.isEmpty());
    EXPECT_EQ(built.body["creditData1"]["transAmount"], 42.49);
}

// The message of a bill past the bound stands under the charge field whose edit took it there, or the first a
// person may edit; it stays there while the bill stays past the bound, whatever else is edited, and goes once the
// bill is back within it.
TEST(PaymentBill, TheBoundsMessageStandsUnderTheFieldThatDidIt)
{
    FormModel form;
    const QStringList fields{u"days"_s, u"cost"_s, u"extra"_s};
    QString blamed;
    // The fields share one variable: each rule reads blamed when it runs and compares it with its
    // own field name. Changing blamed and validating again therefore moves the message without
    // touching the rules.
    for (const QString& name : fields)
        form.add(name, FormField::Kind::Number, name).rules({payment_bill::billBoundRule(name, [&] {
            return blamed;
        })});
    auto messages = [&] {
        QStringList out;
        for (const QString& name : fields)
            out << form.field(name)->errorText();
        return out;
    };
    // The blamed field must be settled before the message is placed, because the rules read it.
    // The previous value is passed in as well, so that a field already blamed can keep the
    // message.
    auto compute = [&](bool over, const QString& edited) {
        blamed = payment_bill::blamedField(form, fields, over, blamed, edited);
        payment_bill::placeBoundMessage(form, fields, blamed);
        return messages();
    };
    const QString message = payment_bill::billTooLargeText;
    form.field(u"cost"_s)->setEnabled(false);
    // A field that cannot be blamed gives way to the first editable one in the order of the list,
    // here days.
    EXPECT_EQ(payment_bill::boundField(form, fields, u"cost"_s), u"days"_s); // not editable here
    EXPECT_EQ(payment_bill::boundField(form, fields, u"paid"_s), u"days"_s); // not a charge

    EXPECT_EQ(compute(true, u"extra"_s), (QStringList{QString(), QString(), message}));
    // Editing days does not move the message, since it was extra that took the bill past the
    // bound.
    EXPECT_EQ(compute(true, u"days"_s), (QStringList{QString(), QString(), message})); // still past: it stays
    EXPECT_EQ(compute(false, u"days"_s), (QStringList{QString(), QString(), QString()}));
    // The bill was back within the bound in between, which cleared the blame, so now the field
    // just edited gets the message.
    EXPECT_EQ(compute(true, u"days"_s), (QStringList{message, QString(), QString()}));
    // An empty name means that no field was edited, as when the bill is merely computed again; the
    // message stays.
    EXPECT_EQ(compute(true, QString()), (QStringList{message, QString(), QString()}));
    // Once the blamed field can no longer be edited, the message would point at something the
    // person cannot change. It moves to cost, the first editable field in the list.
    form.field(u"days"_s)->setEnabled(false);
    form.field(u"cost"_s)->setEnabled(true);
    EXPECT_EQ(compute(true, QString()), (QStringList{QString(), message, QString()}));
}

TEST(PaymentBill, QueuePutsTopdVisitsLast)
{
    auto row = [](const char* id, const char* type) {
        mivora::Appointment a;
        a.id = id;
        a.entryType = type;
        return a.toJson();
    };
    // The types are mixed on purpose: the result b, d, a, c shows that the topd visits move to the
    // end and that each group keeps the order it arrived in.
    const Json page = Json::array({row("a", "topd"), row("b", "en"), row("c", "topd"), row("d", "case")});
    std::vector<std::string> ids;
    for (const auto& visit : payment_bill::queueFromJson(page.dump()))
        ids.push_back(visit.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "d", "a", "c"}));
    const auto where = payment_bill::queueConditions(u"2026-03-07"_s, u"doctor1"_s);
    // The day is an upper limit and not an exact match, so unpaid visits of earlier days stay in
    // the queue.
    EXPECT_EQ(Json(where).dump(),
        R"([{"appointDate":{"$lte":"2026-03-07"}},{"appStatus":"CHECKOUT"},{"isPaymentDone":false},)"
        R"({"cabin":"doctor1"}])");
    // Without a doctor the cabin condition is left out altogether, which leaves three; an empty
    // cabin value would instead look for visits that have none.
    EXPECT_EQ(payment_bill::queueConditions(u"2026-03-07"_s, QString()).size(), 3u);
}

} // namespace
