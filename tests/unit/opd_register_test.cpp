// The OPD register's query, its spreadsheet (layout, day and method totals, calendar days across clock changes,
// missing patients and methods), the sheet's base name, ages and the saved payment values.

#include "../scoped_time_zone.h"
#include "opd_register_controller.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <ctime>

using mivora::DateTime;
using mivora::Json;
using namespace Qt::StringLiterals;

namespace {

mivora::PaymentMethods method(const char* id, const char* name)
{
    mivora::PaymentMethods m;
    m.id = id;
    m.methodName = name;
    return m;
}

// Relation, tehsil and district are fixed, so every patient row is expected to read "S/O Jagjit"
// and "Kharar | Mohali". The birth date is a parameter because the age column is worked out from
// it.
mivora::MemberId patient(const char* regNo, const char* name, const DateTime& dob)
{
    mivora::MemberId p;
    p.regNo = regNo;
    p.memberName = name;
    p.memberFavourOf = "S/O";
    p.memberFavourName = "Jagjit";
    p.memberTehsil = "Kharar";
    p.memberDistrict = "Mohali";
    p.memberDob = dob;
    return p;
}

// A payment on `day` ("y-MM-dd", stored as the server writes it) of `amount` by method `methodId`.
mivora::PaymentTransaction payment(
    const char* day, double amount, const char* methodId, std::optional<mivora::MemberId> member)
{
    mivora::PaymentTransaction p;
    // Midnight UTC is still the evening before in zones west of Greenwich. The clock-change test
    // runs in such zones and expects the written date, so the sheet must not move a payment to the
    // local day.
    p.transDate = *DateTime::parseIso(std::string(day) + "T00:00:00.000Z");
    p.transAmount = amount;
    p.transType = "Credit";
    // A null id leaves the payment without a method. Otherwise an id starting with "c" is named
    // Cash and any other UPI, which is enough for the "cash" and "upi" payments made here.
    if (methodId)
        p.transPaymentMethod = method(methodId, methodId[0] == 'c' ? "Cash" : "UPI");
    p.memberId = std::move(member);
    return p;
}

// A spacer still has all seven cells; a row without cells would not compare equal to it.
const QStringList blankRow{u""_s, u""_s, u""_s, u""_s, u""_s, u""_s, u""_s};

// The sheet's cells as texts: a money cell as "= " and its rupees with two decimals, a text as itself.
QStringList texts(const QVariantList& row)
{
    QStringList out;
    for (const QVariant& cell : row) {
        // The type is checked before the conversion to text, so that an amount stored as plain
        // text cannot pass for a money cell: only the latter gets the "= ". Dividing as a real
        // keeps the paise, so 25025 becomes "= 250.25".
        if (cell.metaType() == QMetaType::fromType<MoneyCell>())
            out << u"= "_s + QString::number(static_cast<double>(cell.value<MoneyCell>().paise) / 100.0, 'f', 2);
        else
            out << cell.toString();
    }
    return out;
}

QList<QStringList> texts(const QList<QVariantList>& rows)
{
    QList<QStringList> out;
    for (const QVariantList& row : rows)
        out << texts(row);
    return out;
}

} // namespace

TEST(OpdRegisterQuery, WhereHoldsTheRangeTheShiftAndTheCabinAsAsked)
{
    struct Case {
        const char* what;
        QString from, till, shift, cabin;
        Json expected;
    };
    const Json credit = {{"transType", "Credit"}};
    const Json live = {{"status", 1}};
    const Json dates
        = Json::array({{{"transDate", {{"$gte", "2024-01-05"}}}}, {{"transDate", {{"$lte", "2024-01-06"}}}}});
    // The shifts meet without a gap or an overlap: 160000 still belongs to the first and 160001
    // opens the second. Both ends of each are inclusive.
    const Json before = Json::array({{{"transTime", {{"$gte", 0}}}}, {{"transTime", {{"$lte", 160000}}}}});
    const Json after = Json::array({{{"transTime", {{"$gte", 160001}}}}, {{"transTime", {{"$lte", 235959}}}}});
    // Appends the conditions of b to a flat list, because dates and shift are expected side by
    // side in one "$and", not nested. Taking a by value leaves `dates` unchanged for the next
    // case.
    auto joined = [](Json a, const Json& b) {
        for (const auto& e : b)
            a.push_back(e);
        return a;
    };
    // Dates and shift form one inner group, followed by the cabin, the credit type and the status.
    // Without a start date the end date is ignored too, as the fourth case shows. With nothing
    // chosen the inner group disappears instead of staying behind empty.
    const std::vector<Case> cases = {
        {"range, no shift", u"2024-01-05"_s, u"2024-01-06"_s, {}, {},
            {{"$and", Json::array({{{"$and", dates}}, credit, live})}}},
        {"range and shift: four conditions", u"2024-01-05"_s, u"2024-01-06"_s, u"160000"_s, {},
            {{"$and", Json::array({{{"$and", joined(dates, before)}}, credit, live})}}},
        {"after 4 PM and a cabin", u"2024-01-05"_s, u"2024-01-06"_s, u"160001"_s, u"doc1"_s,
            {{"$and", Json::array({{{"$and", joined(dates, after)}}, {{"paySortId", "doc1"}}, credit, live})}}},
        {"no range, a shift", {}, u"2024-01-06"_s, u"160000"_s, {},
            {{"$and", Json::array({{{"$and", before}}, credit, live})}}},
        {"nothing chosen", {}, {}, {}, {}, {{"$and", Json::array({credit, live})}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(opd_register::registerWhere(c.from, c.till, c.shift, c.cabin), c.expected) << c.what;
}

TEST(OpdRegisterSheet, DaysWithTheirPaymentsThenTotalsByMethod)
{
    const auto dob = DateTime::utc(1990, 6, 15);
    // The days are interleaved on purpose: the sheet has to gather each day's payments while
    // keeping their given order within the day, so R-3 follows R-1 although a later day stands
    // between them.
    const std::vector<mivora::PaymentTransaction> payments = {
        payment("2024-01-05", 500, "cash", patient("R-1", "Gurpreet", dob)),
        payment("2024-01-07", 12.5, "upi", patient("R-2", "Aman", DateTime::utc(2000, 1, 8))),
        payment("2024-01-05", 250.25, "upi", patient("R-3", "Kiran", dob)),
        payment("2024-01-07", 100, "cash", patient("R-4", "Simran", dob)),
        payment("2024-01-09", 40, "cash", patient("R-5", "Outside", dob)), // after the range
    };
    const std::vector<mivora::PaymentMethods> methods
        = {method("cash", "Cash"), method("upi", "UPI"), method("card", "Card")};
    // The last argument is the day on which ages are counted. Aman, born on 8 January 2000, is
    // still 23 on 7 January 2024, one day before the birthday.
    const auto sheet = opd_register::buildSheet(
        payments, u"2024-01-05"_s, u"2024-01-07"_s, u"OPD Register @ All"_s, methods, QDate(2024, 1, 7));

    // The serial number restarts on each day. The days add up as 500 + 250.25 = 750.25 and 12.50 +
    // 100 = 112.50, together 862.75. Cash is 500 + 100 + 40 = 640, so the method rows exceed TOTAL
    // by the 40 paid on 9 January.
    const QList<QStringList> expected = {
        {u""_s, u""_s, u"OPD Register - All"_s},
        {u""_s, u""_s, u"05-Jan-2024 to 07-Jan-2024"_s, u"Age"_s, u"Tehsil - District"_s, u"Payment"_s, u"Mode"_s},
        {u""_s, u"05-Jan-2024"_s, u""_s, u""_s, u""_s, u""_s, u""_s},
        {u"1"_s, u"R-1"_s, u"Gurpreet S/O Jagjit"_s, u"33 Yrs"_s, u"Kharar | Mohali"_s, u"= 500.00"_s, u"Cash"_s},
        {u"2"_s, u"R-3"_s, u"Kiran S/O Jagjit"_s, u"33 Yrs"_s, u"Kharar | Mohali"_s, u"= 250.25"_s, u"UPI"_s},
        {u""_s, u""_s, u"DAY TOTAL"_s, u""_s, u""_s, u"= 750.25"_s, u""_s},
        // 6 January has no payments: no day row, no day total.
        {u""_s, u"07-Jan-2024"_s, u""_s, u""_s, u""_s, u""_s, u""_s},
        {u"1"_s, u"R-2"_s, u"Aman S/O Jagjit"_s, u"23 Yrs"_s, u"Kharar | Mohali"_s, u"= 12.50"_s, u"UPI"_s},
        {u"2"_s, u"R-4"_s, u"Simran S/O Jagjit"_s, u"33 Yrs"_s, u"Kharar | Mohali"_s, u"= 100.00"_s, u"Cash"_s},
        {u""_s, u""_s, u"DAY TOTAL"_s, u""_s, u""_s, u"= 112.50"_s, u""_s},
        blankRow,
        {u""_s, u"TOTAL"_s, u""_s, u""_s, u""_s, u"= 862.75"_s, u""_s},
        // The method rows cover every payment held, the one outside the range too.
        {u""_s, u""_s, u"Cash"_s, u"= 640.00"_s, u""_s, u""_s, u""_s},
        {u""_s, u""_s, u"UPI"_s, u"= 262.75"_s, u""_s, u""_s, u""_s},
        {u""_s, u""_s, u"Card"_s, u"= 0.00"_s, u""_s, u""_s, u""_s},
    };
    EXPECT_EQ(texts(sheet.rows), expected);
    // Count and total follow the day rows, so the payment after the range is in neither.
    EXPECT_EQ(sheet.count, 4);
    EXPECT_DOUBLE_EQ(sheet.total, 862.75);
}

TEST(OpdRegisterSheet, AnEmptyDayGivesTitleHeadSpacerTotalAndTheMethods)
{
    const std::vector<mivora::PaymentMethods> methods = {method("cash", "Cash")};
    const auto sheet = opd_register::buildSheet(
        {}, u"2024-01-05"_s, u"2024-01-05"_s, u"OPD Register @ Dr. Gill"_s, methods, QDate(2024, 1, 5));
    // Title, head, spacer, total and one method row: a day without payments adds nothing between
    // head and spacer. The check is an ASSERT because the rows are indexed right after it.
    ASSERT_EQ(sheet.rows.size(), 5);
    EXPECT_EQ(texts(sheet.rows[0]), (QStringList{u""_s, u""_s, u"OPD Register - Dr. Gill"_s}));
    EXPECT_EQ(texts(sheet.rows[2]), blankRow);
    EXPECT_EQ(texts(sheet.rows[3]), (QStringList{u""_s, u"TOTAL"_s, u""_s, u""_s, u""_s, u"= 0.00"_s, u""_s}));
    EXPECT_EQ(texts(sheet.rows[4]), (QStringList{u""_s, u""_s, u"Cash"_s, u"= 0.00"_s, u""_s, u""_s, u""_s}));
    EXPECT_EQ(sheet.count, 0);
}

// Sums of amounts in binary drift (1156.55 + 333.33 is 1489.8799999999999 as reals): the sheet adds paise.
TEST(OpdRegisterSheet, SumsAreExactToThePaisa)
{
    const auto dob = DateTime::utc(1990, 6, 15);
    const std::vector<mivora::PaymentTransaction> payments = {
        payment("2024-01-05", 1156.55, "cash", patient("R-1", "Gurpreet", dob)),
        payment("2024-01-05", 333.33, "cash", patient("R-2", "Kiran", dob)),
    };
    const std::vector<mivora::PaymentMethods> methods{method("cash", "Cash")};
    const auto sheet = opd_register::buildSheet(
        payments, u"2024-01-05"_s, u"2024-01-05"_s, u"OPD Register @ All"_s, methods, QDate(2024, 1, 7));
    // In paise the sum is 115655 + 33333 = 148988. Comparing the cell itself, not its text, keeps
    // rounding to two decimals from hiding a drift.
    const QVariant sum = QVariant::fromValue(MoneyCell{148988});
    // The nine rows are title, head, day, two payments, day total, spacer, total and method. Hence
    // the indexes 5, 7 and 8 below. The amount sits in column 5 of the totals but in column 3 of a
    // method row.
    ASSERT_EQ(sheet.rows.size(), 9);
    EXPECT_EQ(sheet.rows[5][5], sum); // the day
    EXPECT_EQ(sheet.rows[7][5], sum); // all days
    EXPECT_EQ(sheet.rows[8][3], sum); // the method
    // Exact equality is meant here: 148988 divided by 100 once gives the same real as the literal,
    // while adding the two amounts as reals does not.
    EXPECT_EQ(sheet.total, 1489.88);
}

TEST(OpdRegisterSheet, EachCalendarDayOnceAcrossClockChanges)
{
    // Days of 23 and 25 hours: the fall-back day must not come twice nor the day after it go missing.
    struct Case {
        const char* zone;
        const char* from;
        const char* change;
        const char* till;
    };
    // Each range puts the day of the change in the middle. Stepping 24 hours from midnight of a
    // 25-hour day lands at 23:00 of the same day, which would list it twice. On a 23-hour day the
    // same step ends at 01:00 of the day after the change.
    const Case cases[] = {
        {"Europe/London", "2024-10-26", "2024-10-27", "2024-10-28"},
        {"Europe/London", "2024-03-30", "2024-03-31", "2024-04-01"},
        {"America/New_York", "2024-11-02", "2024-11-03", "2024-11-04"},
        {"America/Sao_Paulo", "2018-11-03", "2018-11-04", "2018-11-05"}, // the clock skipped midnight itself
        {"Australia/Sydney", "2024-04-06", "2024-04-07", "2024-04-08"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each zone is given up before the next case sets its
        // own.
        ScopedTimeZone zone(c.zone);
        const std::vector<mivora::PaymentTransaction> payments = {
            payment(c.from, 10, "cash", patient("R-1", "A", DateTime::utc(1990, 1, 1))),
            payment(c.change, 20, "cash", patient("R-2", "B", DateTime::utc(1990, 1, 1))),
            payment(c.till, 30, "cash", patient("R-3", "C", DateTime::utc(1990, 1, 1))),
        };
        // An empty method list means no method rows, so TOTAL closes the sheet.
        const auto sheet = opd_register::buildSheet(payments, QString::fromLatin1(c.from), QString::fromLatin1(c.till),
            u"OPD Register @ All"_s, {}, QDate(2025, 1, 1));
        QStringList days;
        for (const QStringList& row : texts(sheet.rows)) {
            // Picks out the day rows: payment rows carry a serial number in the first cell, the
            // head and the day totals have an empty second cell, the title has fewer than seven
            // cells, and TOTAL is excluded by name.
            if (row.size() == 7 && row[0].isEmpty() && !row[1].isEmpty() && row[1] != u"TOTAL")
                days << row[1];
        }
        // Formats a plain calendar date, which has no time of day, so the expected texts cannot
        // shift with the zone under test.
        const auto shown = [](const char* day) {
            return QDate::fromString(QString::fromLatin1(day), Qt::ISODate).toString(u"dd-MMM-yyyy"_s);
        };
        EXPECT_EQ(days, (QStringList{shown(c.from), shown(c.change), shown(c.till)})) << c.zone << " " << c.change;
        EXPECT_EQ(sheet.count, 3) << c.zone;
        // 10 + 20 + 30: a day visited twice or skipped would change this sum as well as the list
        // of days.
        EXPECT_DOUBLE_EQ(sheet.total, 60) << c.zone;
    }
}

TEST(OpdRegisterSheet, APaymentWithoutPatientOrMethodShowsDashes)
{
    // Neither a method nor a patient is set; the payment must still get its row and be counted.
    const std::vector<mivora::PaymentTransaction> payments{payment("2024-01-05", 75, nullptr, std::nullopt)};
    const std::vector<mivora::PaymentMethods> methods{method("cash", "Cash")};
    const auto sheet = opd_register::buildSheet(
        payments, u"2024-01-05"_s, u"2024-01-05"_s, u"OPD Register @ All"_s, methods, QDate(2024, 1, 5));
    ASSERT_GE(sheet.rows.size(), 4);
    // Row 3 is the first payment, after title, head and day. The amount is shown as usual and only
    // the unknown cells become dashes.
    EXPECT_EQ(texts(sheet.rows[3]), (QStringList{u"1"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"= 75.00"_s, u"-"_s}));
    // The 75 belongs to no method, so Cash stays at 0.00 and the method rows need not add up to
    // the total.
    EXPECT_EQ(texts(sheet.rows.last()), (QStringList{u""_s, u""_s, u"Cash"_s, u"= 0.00"_s, u""_s, u""_s, u""_s}));
    EXPECT_EQ(sheet.count, 1);
}

TEST(OpdRegisterSheet, BaseNameKeepsNoPathCharacter)
{
    struct Case {
        QString title;
        QString expected;
    };
    // Spaces become underscores and "@" is dropped, which is why " @ " leaves two underscores in a
    // row. Slashes, backslashes and the other characters tried in the last case each become one
    // underscore. Dots stay, so "../../etc/x" turns into ".._.._etc_x", a single name without a
    // separator. The ISO dates are rewritten as in the sheet's head.
    const std::vector<Case> cases = {
        {u"OPD Register @ All"_s, u"OPD_Register__All_05-Jan-2024_to_06-Jan-2024"_s},
        {u"OPD Register @ Dr. Gill"_s, u"OPD_Register__Dr._Gill_05-Jan-2024_to_06-Jan-2024"_s},
        {u"OPD Register @ ../../etc/x"_s, u"OPD_Register__.._.._etc_x_05-Jan-2024_to_06-Jan-2024"_s},
        {u"OPD Register @ a\\b:c*d?e\"f<g>h|i"_s, u"OPD_Register__a_b_c_d_e_f_g_h_i_05-Jan-2024_to_06-Jan-2024"_s},
    };
    for (const Case& c : cases) {
        const QString name = opd_register::sheetBaseName(c.title, u"2024-01-05"_s, u"2024-01-06"_s);
        EXPECT_EQ(name, c.expected) << c.title.toStdString();
        // Checked apart from the expected text, so the rule still holds if someone edits a case
        // and its expectation together.
        EXPECT_FALSE(name.contains(u'/') || name.contains(u'\\')) << name.toStdString();
    }
}

TEST(OpdRegisterSheet, AgeInWholeCalendarYears)
{
    struct Case {
        QDate birth, today;
        int years;
    };
    // A year counts from the birthday itself: 34 on 15 June 2024 but 33 the day before. Someone
    // born on 29 February is still 23 on 28 February 2024 and turns 24 on the 29th. In the year of
    // birth the age is 0.
    const Case cases[] = {
        {QDate(1990, 6, 15), QDate(2024, 6, 15), 34},
        {QDate(1990, 6, 15), QDate(2024, 6, 14), 33},
        {QDate(2000, 2, 29), QDate(2024, 2, 28), 23},
        {QDate(2000, 2, 29), QDate(2024, 2, 29), 24},
        {QDate(2024, 1, 1), QDate(2024, 12, 31), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(opd_register::ageInYears(c.birth, c.today), c.years) << c.birth.toString().toStdString();
}

TEST(OpdRegisterForm, ACleardDateIsSavedAsToday)
{
    const QString today = u"2024-03-09"_s;
    // An empty text, the word "null", a JSON null and an absent key all count as no date and take
    // the given day. A date that is present is kept.
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"transDate", "2024-01-05"}, {"transAmount", "500"}}, "2024-01-05"},
        {{{"transDate", ""}, {"transAmount", "500"}}, "2024-03-09"},
        {{{"transDate", "null"}}, "2024-03-09"},
        {{{"transDate", nullptr}}, "2024-03-09"},
        {{{"transAmount", "500"}}, "2024-03-09"},
    };
    for (const auto& [values, day] : cases) {
        const Json saved = opd_register::savedValues(values, today);
        EXPECT_EQ(saved["transDate"], day) << values.dump();
        // One case has no amount, and looking up an absent key in a const JSON object is not
        // allowed, so the amount is read only where it was given.
        if (values.contains("transAmount")) {
            EXPECT_EQ(saved["transAmount"], "500"); // the amount travels as typed
        }
    }
}
