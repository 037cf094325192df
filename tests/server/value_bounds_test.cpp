// The bounds of the values a request writes: an amount is rounded to paise first and then held to the bound, a
// patient's day price is -1 or an amount, and every whole number lies in its field's range, negatives included.

#include "../whole_number_cases.h"
#include "clinic_fixture.h"

#include <QDate>

#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace server_test {
namespace {

// Sends values at the ends of their ranges and just past them over the roads that write them, then
// checks the status, the message naming the key, and often the record as read back afterwards. The
// suite's set-up makes one patient, visit and series that the tests share and overwrite, so a test
// compares a shared record with what it last wrote itself. Tests that need an untouched patient
// make their own with newPatient. The constant is the most extreme negative a request can carry as
// a 64-bit number; negating it or taking one away would overflow.
constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();

class ValueBoundsTest : public ClinicTest {
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base class's one and GoogleTest calls only this, so the base
        // set-up has to be called here, ahead of the first request.
        ClinicTest::SetUpTestSuite();
        // No condition is given here or in the next two lines: the tests need the id of some
        // existing record, whichever comes back.
        categoryId_ = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        doctorId_ = call("common/getOne", {{"useModel", "AdminStaff"}}).data()["_id"].get<std::string>();
        clinicId_ = call("common/getOne", {{"useModel", "BusinessInfo"}}).data()["_id"].get<std::string>();
        // The order matters: newPatient reads the category and doctor ids set above, and the visit
        // below needs the patient's id.
        patientId_ = newPatient();
        visitId_ = insertId("Appointment",
            {{"patient", patientId_}, {"patientCategory", categoryId_}, {"cabin", doctorId_},
                {"appointDate", QDate::currentDate().toString(Qt::ISODate).toStdString()}, {"appStatus", "PENDING"}});
        // The series starts at 0 so that its "limitTill" can later be taken down to 0 without
        // falling below "limitFrom".
        seriesId_ = insertId("ChronicSeries", {{"useSeries", "B"}, {"limitFrom", 0}, {"limitTill", 50}});
    }

    static std::string newPatient()
    {
        // The counter lives as long as the program, so patients made by different tests get
        // different numbers: VB-1, VB-2 and so on.
        static int count = 0;
        return insertId("MemberInfo",
            {{"memberName", "Bounded"}, {"patientCategory", categoryId_}, {"cabin", doctorId_},
                {"regNo", "VB-" + std::to_string(++count)}});
    }
    static HttpReply update(const std::string& model, const std::string& id, const Json& data)
    {
        return call("common/updateOne", {{"useModel", model}, {"useUpdateWhere", id}, {"useData", data}});
    }
    // Adds a new entry at each call, for the shared patient, with everything but the amount fixed
    // and valid. A refusal is then about the amount.
    static HttpReply ledger(const Json& amount)
    {
        return call("common/insertOne",
            {{"useModel", "MemberTransaction"},
                {"useData",
                    {{"memberId", patientId_}, {"transAmount", amount}, {"transType", "Debit"},
                        {"transSource", "Manual"}}}});
    }
    // Reads the record with a request of its own, so that a test sees what was kept and not what a
    // reply claimed. The id must be one that the search finds, because the first element is taken
    // without a look at the list's length.
    static Json stored(const std::string& model, const std::string& id)
    {
        return call("common/getAll", {{"useModel", model}, {"useWhere", {{"_id", id}}}}).data()["docs"][0];
    }

    // Static, because the suite's set-up runs before any test object exists and each test gets a
    // new object.
    static inline std::string categoryId_, doctorId_, clinicId_, patientId_, visitId_, seriesId_;
};

// 9999999.995 is 10,000,000.00 once rounded to paise, the bound itself: refused on every road, as a number and as
// the text a form sends, either way for the one amount that may be negative.
TEST_F(ValueBoundsTest, AnAmountIsHeldToTheBoundOnceRoundedToPaise)
{
    struct Case {
        Json sent;
        bool kept;
        double stored;
    };
    // 9999999.994 rounds down to 9999999.99 and is kept, while 9999999.999 rounds up to
    // 10000000.00 and is refused. Held to the bound before the rounding, 9999999.995 would pass as
    // less than 10,000,000 and then be stored as the bound itself. The last member is not read for
    // refused cases.
    const std::vector<Case> positive{
        {9999999.99, true, 9999999.99},
        {9999999.994, true, 9999999.99},
        {"9999999.994", true, 9999999.99},
        {9999999.995, false, 0},
        {"9999999.995", false, 0},
        {9999999.999, false, 0},
    };
    for (const Case& c : positive) {
        SCOPED_TRACE(c.sent.dump());
        // Three roads take the same amount: an update of a patient, an insert into the ledger and
        // an update of the clinic.
        const HttpReply price = update("MemberInfo", patientId_, {{"priceValue", c.sent}});
        const HttpReply entry = ledger(c.sent);
        const HttpReply wallet = update("BusinessInfo", clinicId_, {{"walletAmount", c.sent}});
        for (const HttpReply* reply : {&price, &entry, &wallet}) {
            EXPECT_EQ(reply->status, c.kept ? 200 : 400) << reply->body.toStdString();
        }
        if (c.kept) {
            EXPECT_EQ(price.data()["priceValue"], c.stored);
            EXPECT_EQ(entry.data()["transAmount"], c.stored);
            EXPECT_EQ(wallet.data()["walletAmount"], c.stored);
        } else {
            EXPECT_EQ(price.message(), "ValidationError: Invalid priceValue");
            EXPECT_EQ(entry.message(), "ValidationError: Invalid transAmount");
            EXPECT_EQ(wallet.message(), "ValidationError: Invalid walletAmount");
        }
    }
    // Only the wallet takes these, as the other two amounts may not be below zero. The rounding
    // mirrors the positive side: -9999999.994 becomes -9999999.99, and -9999999.995 becomes
    // -10000000.00 and is refused.
    const std::vector<Case> negative{
        {-9999999.99, true, -9999999.99},
        {-9999999.994, true, -9999999.99},
        {"-9999999.994", true, -9999999.99},
        {-9999999.995, false, 0},
        {"-9999999.995", false, 0},
    };
    for (const Case& c : negative) {
        SCOPED_TRACE(c.sent.dump());
        const HttpReply wallet = update("BusinessInfo", clinicId_, {{"walletAmount", c.sent}});
        EXPECT_EQ(wallet.status, c.kept ? 200 : 400) << wallet.body.toStdString();
        if (c.kept) {
            EXPECT_EQ(wallet.data()["walletAmount"], c.stored);
        }
    }
    // Nothing refused reached the records.
    EXPECT_EQ(stored("MemberInfo", patientId_)["priceValue"], 9999999.99);
    // The negative cases ran last and went to the wallet alone, so it holds their last kept amount
    // while the patient's price still holds the positive one.
    EXPECT_EQ(stored("BusinessInfo", clinicId_)["walletAmount"], -9999999.99);
    // Ledger entries are added, not overwritten, so a leak is looked for by the amount that
    // 9999999.995 would have been stored as.
    const Json entries = call("common/getAll",
        {{"useModel", "MemberTransaction"}, {"useWhere", {{"memberId", patientId_}, {"transAmount", 10000000}}}})
                             .data()["docs"];
    EXPECT_TRUE(entries.empty()) << entries.dump();
}

// -1 says the day price is not set; any other negative is refused, also one above -1.
TEST_F(ValueBoundsTest, ADayPriceIsMinusOneOrAnAmount)
{
    struct Case {
        Json sent;
        bool kept;
        double stored;
    };
    // The order is part of the test. After "-1" is stored, the four refused values must leave -1
    // in place; then -0.004 rounds to 0 and is kept, whereas -0.01 is a whole paisa below zero and
    // is refused.
    const std::vector<Case> cases{
        {-1, true, -1.0},
        {"-1", true, -1.0},
        {-0.5, false, 0},
        {"-0.5", false, 0},
        {-0.01, false, 0},
        {-1.5, false, 0},
        {-0.004, true, 0.0}, // no paisa: 0
        {0, true, 0.0},
        {"30", true, 30.0},
    };
    const std::string patient = newPatient();
    // The price the record has to hold after each case; a kept case moves it and a refused one
    // does not.
    double last = -1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.dump());
        const HttpReply reply = update("MemberInfo", patient, {{"dayPrice", c.sent}});
        ASSERT_EQ(reply.status, c.kept ? 200 : 400) << reply.body.toStdString();
        if (c.kept) {
            last = c.stored;
            EXPECT_EQ(reply.data()["dayPrice"], c.stored);
        } else {
            EXPECT_EQ(reply.message(), "ValidationError: Invalid dayPrice");
        }
        EXPECT_EQ(stored("MemberInfo", patient)["dayPrice"], last);
    }
}

// -1 is the day price's alone: every other amount is refused below zero, -1 included, and nothing is stored.
TEST_F(ValueBoundsTest, NoOtherAmountIsNegative)
{
    const std::string patient = newPatient();
    // The text with spaces round it must be refused like the bare number, so padding is no way
    // past the check.
    for (const Json& sent : {Json(-1), Json("-1"), Json(-0.01), Json(" -0.5 "), Json(-100)}) {
        SCOPED_TRACE(sent.dump());
        const HttpReply price = update("MemberInfo", patient, {{"priceValue", sent}});
        EXPECT_EQ(price.message(), "ValidationError: Invalid priceValue");
        const HttpReply entry = ledger(sent);
        EXPECT_EQ(entry.message(), "ValidationError: Invalid transAmount");
        // A third road to the ledger: the debit that goes with a repeated prescription, whose
        // amount lies in "debitData" and not in the record's own data.
        const HttpReply bill = call("custom/repeatPrescription",
            {{"repeatApp", {{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_}}},
                {"debitData", {{"transAmount", sent}, {"transDescription", "REPEAT"}}}});
        EXPECT_EQ(bill.message(), "ValidationError: Invalid transAmount");
    }
    // This patient was made without a price, which reads as 0; a refused amount that was written
    // all the same would show here.
    EXPECT_EQ(stored("MemberInfo", patient)["priceValue"], 0.0);
    // The search names no patient, so it covers both the entries sent for the shared patient and
    // the bill for the new one.
    const Json entries
        = call("common/getAll", {{"useModel", "MemberTransaction"}, {"useWhere", {{"transAmount", {{"$lt", 0}}}}}})
              .data()["docs"];
    EXPECT_TRUE(entries.empty()) << entries.dump();
}

// Each whole number in its range: the lowest 64-bit number, a negative where none is meant and a value past the
// field's top are refused and change nothing; the range's ends are kept.
TEST_F(ValueBoundsTest, EveryWholeNumberLiesInItsRange)
{
    struct Field {
        const char* model;
        std::string id;
        const char* key;
        std::int64_t lowest;
        std::int64_t highest;
    };
    const std::vector<Field> fields{
        {"Appointment", visitId_, "vialDays", 0, 3650},
        {"BusinessInfo", clinicId_, "acuteReactivationDays", 0, 3650},
        {"BusinessInfo", clinicId_, "nriReactivationDays", 0, 3650},
        {"BusinessInfo", clinicId_, "basicSeriesOneStart", 0, 999999999},
        {"BusinessInfo", clinicId_, "advanceSeriesTwoStart", 0, 999999999},
        {"BusinessInfo", clinicId_, "caseAppFullDayLimit", 0, 100000},
        {"BusinessInfo", clinicId_, "caseAppHalfDayLimit", 0, 100000},
        {"BusinessInfo", clinicId_, "medicineChargeDays", 0, 365},
        {"BusinessInfo", clinicId_, "smsLimit", 0, 100000000},
        {"BusinessInfo", clinicId_, "whatsappLimit", 0, 100000000},
        {"PatientCategory", categoryId_, "fullDayLimit", 0, 100000},
        {"PatientCategory", categoryId_, "halfDayLimit", 0, 100000},
        {"ChronicSeries", seriesId_, "limitTill", 0, 999999999},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(std::string(field.model) + "." + field.key);
        const std::string message = std::string("ValidationError: Invalid ") + field.key;
        // The highest value goes first and the lowest last, so the record is left at the lowest.
        // The check after the refused values relies on that.
        for (const std::int64_t end : {field.highest, field.lowest}) {
            const HttpReply kept = update(field.model, field.id, {{field.key, end}});
            ASSERT_EQ(kept.status, 200) << kept.body.toStdString();
            EXPECT_EQ(kept.data()[field.key], end);
        }
        // For "vialDays" these are the lowest 64-bit number, -1, "-1", 3651 and "3651": one step
        // past each end, as a number and as text, and the extreme.
        for (const Json& refused : {Json(kLowest), Json(field.lowest - 1), Json(std::to_string(field.lowest - 1)),
                 Json(field.highest + 1), Json(std::to_string(field.highest + 1))}) {
            const HttpReply reply = update(field.model, field.id, {{field.key, refused}});
            EXPECT_EQ(reply.status, 400) << refused.dump() << ": " << reply.body.toStdString();
            EXPECT_EQ(reply.message(), message) << refused.dump();
        }
        // Still the last kept value, so none of the five refused ones was written, not even cut
        // down to fit the range.
        EXPECT_EQ(stored(field.model, field.id)[field.key], field.lowest);
    }

    // The roads that add a record hold to the same ranges.
    struct Added {
        const char* what;
        const char* model;
        Json data;
        const char* message;
    };
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    // Each record is meant to have one wrong value, the one its message names. "240000" is the
    // first time past 235959, and the two refused days lie just outside the years 2000 to 2100.
    // The visit gets a patient of its own, as the shared one already has a visit today.
    const std::vector<Added> added{
        {"a ledger time below midnight", "MemberTransaction",
            {{"memberId", patientId_}, {"transAmount", 1}, {"transType", "Debit"}, {"transTime", kLowest}},
            "ValidationError: Invalid transTime"},
        {"a ledger time past the day", "MemberTransaction",
            {{"memberId", patientId_}, {"transAmount", 1}, {"transType", "Debit"}, {"transTime", "240000"}},
            "ValidationError: Invalid transTime"},
        {"a visit of negative days", "Appointment",
            {{"patient", newPatient()}, {"appointDate", today}, {"appStatus", "PENDING"}, {"vialDays", kLowest}},
            "ValidationError: Invalid vialDays"},
        {"a calendar year far back", "ClinicCalendar", {{"entryDate", "2044-01-01"}, {"entryYear", kLowest}},
            "ValidationError: Invalid entryYear"},
        {"a calendar year of none", "ClinicCalendar", {{"entryDate", "2044-01-01"}, {"entryYear", 0}},
            "ValidationError: Invalid entryYear"},
        {"a calendar day before the calendar's years", "ClinicCalendar", {{"entryDate", "1999-12-31"}},
            "ValidationError: Invalid entryDate"},
        {"a calendar day after the calendar's years", "ClinicCalendar", {{"entryDate", "2101-01-01"}},
            "ValidationError: Invalid entryDate"},
        {"a series from a negative number", "ChronicSeries",
            {{"useSeries", "N"}, {"limitFrom", kLowest}, {"limitTill", 5}}, "ValidationError: Invalid limitFrom"},
        {"a category of a negative limit", "PatientCategory", {{"categoryName", "Minus"}, {"halfDayLimit", kLowest}},
            "ValidationError: Invalid halfDayLimit"},
    };
    for (const Added& c : added) {
        const HttpReply reply = call("common/insertOne", {{"useModel", c.model}, {"useData", c.data}});
        EXPECT_EQ(reply.status, 400) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(reply.message(), c.message) << c.what;
    }
    // The counterpart of the refused times: the same kind of entry with the last second of the day
    // is taken, and the text is stored as a number.
    const HttpReply lastSecond = call("common/insertOne",
        {{"useModel", "MemberTransaction"},
            {"useData",
                {{"memberId", patientId_}, {"transAmount", 1}, {"transType", "Debit"}, {"transTime", "235959"}}}});
    ASSERT_EQ(lastSecond.status, 200) << lastSecond.body.toStdString();
    EXPECT_EQ(lastSecond.data()["transTime"], 235959);

    // The medicine slip reads the visit's days: what was refused never reached it.
    EXPECT_EQ(stored("Appointment", visitId_)["vialDays"], 0);
}

// A file number is at most 40 characters, and one of digits alone at most 999,999,999 by its normal form, on each
// road that takes a typed number: the bound's ends are kept, one past them refused and never stored.
TEST_F(ValueBoundsTest, AFileNumberIsHeldToItsLengthAndRange)
{
    // Switched on before any typed number is sent. The setting belongs to the shared clinic and is
    // not switched back here.
    ASSERT_EQ(update("BusinessInfo", clinicId_, {{"allowOldReg", true}}).status, 200);
    struct Case {
        std::string regNo;
        bool kept;
    };
    // The length counts the characters as typed: 39 letters and a digit make 40 and are kept, one
    // letter more is refused. The range counts the value: "0999999999" has ten digits but comes to
    // 999999999 and is kept, while "0001000000000" comes to 1000000000 and is refused, as is the
    // one with a plus sign.
    const std::vector<Case> cases{
        {std::string(39, 'L') + "1", true},
        {std::string(40, 'L') + "2", false},
        {"999999999", true},
        {"0999999999", true},
        {"1000000000", false},
        {"+1000000000", false},
        {"0001000000000", false},
        {"9999999990", false},
    };
    // Each road takes the number in turn and gives it up before the next.
    auto roads = [](const std::string& regNo, int n) {
        const Json patient{{"memberName", "Bound " + std::to_string(n)}, {"patientCategory", categoryId_},
            {"registrationType", "OLD"}, {"regNo", regNo}, {"giveAppointment", false}};
        // The requests are wrapped in functions so that each is sent only when the loop reaches
        // it, after the road before has given the number up. They copy what they use, since they
        // outlive this call and its parameters.
        return std::vector<std::pair<const char*, std::function<HttpReply()>>>{
            {"edit",
                [=] {
                    // The patient is made with a number of its own first, so this road tests
                    // changing a number and not adding one.
                    return update("MemberInfo", newPatient(), {{"regNo", regNo}});
                }},
            {"insert",
                [=] {
                    return call("common/insertOne", {{"useModel", "MemberInfo"}, {"useData", patient}});
                }},
            {"old file", [=] { return call("custom/saveNewMember", patient); }},
        };
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.regNo);
        // The counter rises here for each case and again for each number given up, so names and
        // FREED numbers do not repeat: the first case is 1 and frees its three as FREED-2 to
        // FREED-4.
        for (const auto& [road, send] : roads(c.regNo, ++n)) {
            const HttpReply reply = send();
            ASSERT_EQ(reply.status, c.kept ? 200 : 400) << road << ": " << reply.body.toStdString();
            if (!c.kept) {
                EXPECT_EQ(reply.message(), "ValidationError: Invalid regNo") << road;
                // A refused number was given to no record, so there is nothing to free.
                continue;
            }
            // The number comes back as typed, leading zeros included; the normal form serves only
            // for the check.
            EXPECT_EQ(reply.data()["regNo"], c.regNo) << road;
            ASSERT_EQ(
                update("MemberInfo", reply.data()["_id"], {{"regNo", "FREED-" + std::to_string(++n)}}).status, 200);
        }
        // Empty for either kind of case: a kept number has been given up by all three roads, and a
        // refused one must never have been stored.
        const Json held
            = call("common/getAll", {{"useModel", "MemberInfo"}, {"useWhere", {{"regNo", c.regNo}}}}).data()["docs"];
        EXPECT_TRUE(held.empty()) << held.dump();
    }
}

// The whole numbers of the shared table, sent as a form sends them: the texts the client's fields take are kept as
// the numbers the client reads them as, and those its fields refuse are refused here, naming their key.
TEST_F(ValueBoundsTest, WholeNumbersAsTheFormsSendThem)
{
    // The record each key is written to, and what else the write needs (a series' other end).
    auto send = [](const std::string& key, const std::string& typed) {
        // A calendar year is not written by an update: it goes with a setting for each of the
        // seven weekdays.
        if (key == "entryYear") {
            Json week = {{"entryYear", typed}};
            for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
                week[day] = "FULL";
            return call("custom/saveCalendar", week);
        }
        if (key == "vialDays")
            return update("Appointment", visitId_, {{key, typed}});
        if (key == "fullDayLimit" || key == "halfDayLimit")
            return update("PatientCategory", categoryId_, {{key, typed}});
        // The other end is sent at its extreme, here and for "limitTill" below, so that the typed
        // number is judged by its own range and not by the order of the two ends.
        if (key == "limitFrom")
            return update("ChronicSeries", seriesId_, {{"limitFrom", typed}, {"limitTill", "999999999"}});
        if (key == "limitTill")
            return update("ChronicSeries", seriesId_, {{"limitFrom", "0"}, {"limitTill", typed}});
        // Every key not named above is taken for one of the clinic's, so a key of another record
        // added to the shared table needs a branch of its own.
        return update("BusinessInfo", clinicId_, {{key, typed}});
    };
    std::vector<whole_numbers::Case> cases = whole_numbers::boundCases();
    cases.insert(cases.end(), std::begin(whole_numbers::texts), std::end(whole_numbers::texts));
    for (const whole_numbers::Case& c : cases) {
        SCOPED_TRACE(c.key + " \"" + c.typed + "\"");
        const HttpReply reply = send(c.key, c.typed);
        ASSERT_EQ(reply.status, c.kept ? 200 : 400) << reply.body.toStdString();
        if (!c.kept) {
            EXPECT_EQ(reply.message(), "ValidationError: Invalid " + c.key);
        } else if (c.key == "entryYear") {
            // The year is looked for among the calendar's records, by the number it should have
            // become, and not in the reply to the save.
            EXPECT_EQ(call("common/getOne", {{"useModel", "ClinicCalendar"}, {"useWhere", {{"entryYear", c.stored}}}})
                          .data()["entryYear"],
                c.stored);
        } else {
            EXPECT_EQ(reply.data()[c.key], c.stored);
        }
    }
}

} // namespace
} // namespace server_test
