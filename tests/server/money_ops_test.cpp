// Money and days on the server: the day a patient becomes chronic is stored as visit days are, the edit of a visit
// is priced from the visit before it, and every payment names a live payment method.

#include "clinic_fixture.h"

#include "../money_rounding_cases.h"

#include <QDate>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace server_test {
namespace {

// Sends requests to the server through call and checks the status, the message and the stored
// records. Suite setup fetches a patient category, a live payment method and a staff member and
// makes one deleted method, whose ids sit in static strings that the tests read. Each test makes
// its own patients, and ledger filters by patient, so a test sees just the entries written for
// them. Visits are placed by day offsets from today, which keeps "before" and "after" right
// whenever the tests run. Where a payment is refused, the ledger has to stay empty as well.
class MoneyOpsTest : public ClinicTest {
protected:
    // GoogleTest runs this once, before the suite's first test. It hides the function of the same
    // name in ClinicTest, so the base setup has to be called here by hand, ahead of the first
    // request.
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        // The lookups give no "useWhere", so a test must not depend on which record comes back.
        // Each must find one, since a null "_id" makes get<std::string> throw.
        categoryId_ = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        cashId_ = call("common/getOne", {{"useModel", "PaymentMethod"}}).data()["_id"].get<std::string>();
        doctorId_ = call("common/getOne", {{"useModel", "AdminStaff"}}).data()["_id"].get<std::string>();
        // A method the clinic removed.
        removedId_ = insertId("PaymentMethod", {{"methodName", "Cheque"}, {"remarks", ""}});
        // The id is kept after the deletion, so that tests can send a well-formed id which once
        // named a method and no longer names a live one.
        EXPECT_EQ(call("common/updateOne",
                      {{"useModel", "PaymentMethod"}, {"useUpdateWhere", removedId_}, {"isDelete", true}})
                      .status,
            200);
    }

    static std::string newPatient(const std::string& name)
    {
        // The registration number is built from the name ("Chetna" gives "M-Chetna"), so patients
        // get different numbers only while their names differ. The staff member's id serves as the
        // cabin.
        return insertId("MemberInfo",
            {{"memberName", name}, {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"regNo", "M-" + name},
                {"patientType", "ACUTE"}});
    }
    static std::string day(int offset)
    {
        // Qt::ISODate gives the plain date, year-month-day with no time part. A negative offset
        // lies in the past: -40 is forty days ago.
        return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString();
    }
    static std::string visit(const std::string& patient, int offset, int vialDays)
    {
        // The visit is already checked out and has a time in "cabinOut", so it stands as a
        // finished one. It carries no "paySortId", only the cabin.
        return insertId("Appointment",
            {{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"appointDate", day(offset)},
                {"appStatus", "CHECKOUT"}, {"cabinOut", "11:00"}, {"vialDays", vialDays}});
    }
    static Json ledger(const std::string& patient)
    {
        return call("common/getAll", {{"useModel", "MemberTransaction"}, {"useWhere", {{"memberId", patient}}}})
            .data()["docs"];
    }

    static inline std::string categoryId_;
    static inline std::string cashId_;
    static inline std::string doctorId_;
    static inline std::string removedId_;
};

TEST_F(MoneyOpsTest, TheDayOfTheConversionIsStoredAsVisitDaysAre)
{
    // The visit is dated today, the day on which the conversion is made, so both stored days must
    // come out the same.
    const std::string patient = newPatient("Chetna");
    const std::string caseVisit = insertId("Appointment",
        {{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"entryType", "case"},
            {"appointDate", day(0)}, {"appStatus", "CABIN"}});
    const HttpReply converted = call("custom/convertToChronic", {{"memberId", patient}});
    ASSERT_EQ(converted.status, 200) << converted.body.toStdString();
    const Json stored = call("common/getOne", {{"useModel", "Appointment"}, {"useWhere", {{"_id", caseVisit}}}}).data();
    // The first check fixes the form, the plain date followed by midnight in UTC. The second
    // compares it with what the visit really holds, and would fail if visits came to be stored in
    // another form.
    EXPECT_EQ(converted.data()["chronicDate"], day(0) + "T00:00:00.000Z");
    EXPECT_EQ(converted.data()["chronicDate"], stored["appointDate"]);
}

TEST_F(MoneyOpsTest, AnEditIsPricedFromTheVisitBeforeTheEditedOne)
{
    // Three visits are needed to tell the rule from a simpler one: a server that took the
    // patient's latest visit as the previous one would answer with the visit of 5 days ago for
    // every edit.
    const std::string patient = newPatient("Devika");
    const std::string oldest = visit(patient, -60, 30);
    const std::string edited = visit(patient, -40, 10);
    const std::string newest = visit(patient, -5, 7);
    // Opens a visit for editing and returns the id of the visit it is priced from, which is the
    // second element of the reply. A null there becomes an empty string, so "no earlier visit" can
    // be compared like an id.
    auto previousOf = [&](const std::string& appointId) {
        const HttpReply opened
            = call("custom/updateCabinVisit", {{"patient", patient}, {"entryType", "Edit"}, {"appointId", appointId}});
        EXPECT_EQ(opened.status, 200) << opened.body.toStdString();
        const Json previous = opened.data()[1];
        return previous.is_null() ? std::string() : previous["_id"].get<std::string>();
    };
    EXPECT_EQ(previousOf(edited), oldest);
    EXPECT_EQ(previousOf(newest), edited);
    EXPECT_EQ(previousOf(oldest), std::string()); // nothing before the first visit
}

TEST_F(MoneyOpsTest, EveryPaymentNamesALiveMethod)
{
    const std::string patient = newPatient("Esha");
    // A null method leaves the key out of the credit altogether, while "" sends the key with an
    // empty value. The two are separate cases in the table below.
    auto repeat = [&](const Json& method) {
        Json credit{{"memberId", patient}, {"transAmount", 100.0}, {"transType", "Credit"},
            {"transDescription", "PAID AMOUNT FOR REPEAT"}};
        if (!method.is_null())
            credit["transPaymentMethod"] = method;
        return call("custom/repeatPrescription",
            {{"skipMiddleWare", true},
                {"repeatApp",
                    {{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_},
                        {"entryType", "repeat"}, {"appointDate", day(0)}, {"vialDays", 7}}},
                {"debitData", {{"memberId", patient}, {"transAmount", 100.0}, {"transType", "Debit"}}},
                {"creditData1", credit}});
    };
    // The advance comes as an amount and a method on the operation itself, not as a ledger entry,
    // so the method travels under another key here.
    auto caseApp = [&](const std::string& method) {
        return call("custom/giveCaseApp",
            {{"memberId", patient}, {"patientCategory", categoryId_}, {"patientCabin", doctorId_},
                {"appointDate", day(1)}, {"appointTime", "09:00"}, {"caseAdvanceAmt", 500},
                {"casePaymentMethod", method}});
    };
    auto atTheLedger = [&](const std::string& method) {
        return call("common/insertOne",
            {{"useModel", "MemberTransaction"},
                {"useData",
                    {{"memberId", patient}, {"transAmount", 50}, {"transType", "Credit"}, {"transSource", "Manual"},
                        {"transDescription", "Received"}, {"transDate", day(0)}, {"transPaymentMethod", method}}}});
    };
    // Each call makes a fresh visit, so no bill meets a visit that an earlier call has already
    // paid for. A refused bill still leaves its visit behind, but that does not show in the
    // ledger.
    auto bill = [&](const std::string& method) {
        return call("custom/prescriptionPayment",
            {{"appointId", visit(patient, 0, 7)}, {"patient", patient}, {"appData", {{"vialDays", "7"}}},
                {"debitData", {{"transAmount", 100}, {"transDescription", "BILL"}, {"transDate", day(0)}}},
                {"creditData1",
                    {{"transAmount", 100}, {"transDescription", "PAID"}, {"transDate", day(0)},
                        {"transPaymentMethod", method}}}});
    };
    // The request is held as a function, so it goes out when the loop reaches its row and not
    // while the table is being built. This lets the ledger be read between two requests.
    struct Case {
        const char* what;
        std::function<HttpReply()> send;
        int status;
    };
    const Case cases[] = {
        {"bill paid with a removed method", [&] { return bill(removedId_); }, 400},
        {"repeat without a method", [&] { return repeat(Json()); }, 400},
        {"repeat with an empty method", [&] { return repeat(""); }, 400},
        {"repeat with a removed method", [&] { return repeat(removedId_); }, 400},
        {"case advance with a removed method", [&] { return caseApp(removedId_); }, 400},
        {"money at the ledger with a removed method", [&] { return atTheLedger(removedId_); }, 400},
    };
    // The cases share one patient, so this loop has to come before any accepted payment. Reading
    // the ledger after each request ties a stray entry to the row that wrote it, and also catches
    // a debit left behind when its credit is refused.
    for (const Case& c : cases) {
        const HttpReply reply = c.send();
        EXPECT_EQ(reply.status, c.status) << c.what << ' ' << reply.body.toStdString();
        EXPECT_TRUE(ledger(patient).empty()) << c.what;
    }
    // The status alone would not tell a missing method from some other bad request, so the message
    // is checked too.
    EXPECT_EQ(repeat(Json()).message(), "ValidationError: Payment Method Required");

    // With a live method each is written.
    EXPECT_EQ(repeat(cashId_).status, 200);
    EXPECT_EQ(caseApp(cashId_).status, 200);
    EXPECT_EQ(bill(cashId_).status, 200);
    const HttpReply received = atTheLedger(cashId_);
    ASSERT_EQ(received.status, 200) << received.body.toStdString();
    // The repeat writes a debit and a credit, the case advance one entry, the bill a debit and a
    // credit, and the ledger insert one: 2 + 1 + 2 + 1 = 6.
    EXPECT_EQ(ledger(patient).size(), 6u);
    // A correction that keeps the entry's method stands after the method is removed.
    const std::string method = insertId("PaymentMethod", {{"methodName", "Wallet"}, {"remarks", ""}});
    // The entry has to be written while its method is live, since an insert with a removed method
    // is refused. The removal comes next, and last the change of the amount from 50 to 60, which
    // sends the same method again.
    const std::string entry = atTheLedger(method).data()["_id"].get<std::string>();
    call("common/updateOne", {{"useModel", "PaymentMethod"}, {"useUpdateWhere", method}, {"isDelete", true}});
    EXPECT_EQ(call("common/updateOne",
                  {{"useModel", "MemberTransaction"}, {"useUpdateWhere", entry},
                      {"useData", {{"transAmount", 60}, {"transPaymentMethod", method}}}})
                  .status,
        200);
}

// Amounts are kept half away from zero on their decimal value, typed or sent as reals, as the client rounds them.
TEST_F(MoneyOpsTest, AmountsAreRoundedAsTheClientRoundsThem)
{
    const std::string patient = newPatient("Farida");
    // The negative cases are written to the clinic's own record, so its id is needed for the
    // update.
    const std::string clinic = call("common/getOne", {{"useModel", "BusinessInfo"}}).data()["_id"].get<std::string>();
    for (const auto& c : money_rounding::cases) {
        // Each amount goes out twice, once as text and once as a JSON number, and both must be
        // stored as the same rounded value.
        for (const Json& sent : {Json(c.typed), Json(c.value)}) {
            SCOPED_TRACE(std::string(c.typed) + " as " + sent.dump());
            // A day price is an amount or -1; the clinic's wallet may run below zero, so it takes the table's
            // negative cases.
            const bool negative = c.rounded < 0;
            const char* key = negative ? "walletAmount" : "dayPrice";
            const HttpReply priced = call("common/updateOne",
                {{"useModel", negative ? "BusinessInfo" : "MemberInfo"},
                    {"useUpdateWhere", negative ? clinic : patient}, {"useData", {{key, sent}}}});
            ASSERT_EQ(priced.status, 200) << priced.body.toStdString();
            // The comparison has no tolerance: the stored number must equal the table's value
            // exactly.
            EXPECT_EQ(priced.data()[key], c.rounded);
            // A negative case ends at the wallet; the ledger insert below takes only amounts that
            // round to zero or more.
            if (c.rounded < 0)
                continue;
            // The same amount also goes through an insert, so that rounding is checked on a new
            // ledger entry as well as on an updated field. A debit is accepted without a payment
            // method, so none is sent.
            const HttpReply entry = call("common/insertOne",
                {{"useModel", "MemberTransaction"},
                    {"useData",
                        {{"memberId", patient}, {"transAmount", sent}, {"transType", "Debit"},
                            {"transSource", "Manual"}, {"transDate", day(0)}}}});
            ASSERT_EQ(entry.status, 200) << entry.body.toStdString();
            EXPECT_EQ(entry.data()["transAmount"], c.rounded);
        }
    }
}

// The entries a bill, a repeat or a case advance writes are the operation's patient's and carry its visit's
// sort key, whatever "memberId" or "paySortId" the entries themselves say: no bill lands on another patient's
// ledger or in another cabin's takings.
TEST_F(MoneyOpsTest, AnOperationsEntriesAreItsOwnPatients)
{
    const std::string other = newPatient("Other Ledger");
    const Json foreign{{"memberId", other}, {"paySortId", "other-cabin"}};
    // The foreign keys are merged in last, so the entry names the other patient and the other
    // cabin's sort key whatever was set before.
    auto entry = [&](const char* type) {
        Json values{{"transAmount", 40}, {"transType", type}, {"transDescription", "ENTRY"}, {"transDate", day(0)},
            {"transPaymentMethod", cashId_}};
        values.update(foreign);
        return values;
    };
    // The last field is the number of entries the operation must leave on its own patient's
    // ledger. A count that is too low would mean that an entry was lost or went elsewhere.
    struct Road {
        const char* what;
        std::function<HttpReply(const std::string& patient)> send;
        std::size_t entries;
    };
    const std::vector<Road> roads{
        {"bill",
            [&](const std::string& patient) {
                return call("custom/prescriptionPayment",
                    {{"appointId", visit(patient, 0, 7)}, {"patient", patient}, {"appData", {{"vialDays", "7"}}},
                        {"debitData", entry("Debit")}, {"creditData1", entry("Credit")}});
            },
            2},
        {"repeat",
            [&](const std::string& patient) {
                return call("custom/repeatPrescription",
                    {{"repeatApp",
                         {{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_},
                             {"paySortId", doctorId_}}},
                        {"debitData", entry("Debit")}, {"creditData1", entry("Credit")}});
            },
            2},
        {"case advance",
            [&](const std::string& patient) {
                // This operation is sent no ledger entry, so there is nothing foreign to put in;
                // the row checks that the one entry it writes lands on the patient and carries the
                // sort key.
                Json body{{"memberId", patient}, {"patientCategory", categoryId_}, {"patientCabin", doctorId_},
                    {"paySortId", doctorId_}, {"appointDate", day(3)}, {"caseAdvanceAmt", 40},
                    {"casePaymentMethod", cashId_}};
                return call("custom/giveCaseApp", body);
            },
            1},
    };
    int n = 0;
    for (const Road& road : roads) {
        const std::string patient = newPatient("Own Ledger " + std::to_string(++n));
        const HttpReply reply = road.send(patient);
        ASSERT_EQ(reply.status, 200) << road.what << ": " << reply.body.toStdString();
        const Json entries = ledger(patient);
        EXPECT_EQ(entries.size(), road.entries) << road.what << ": " << entries.dump();
        for (const Json& written : entries) {
            // The visit behind the bill was made with a cabin and no sort key, and its entries are
            // still expected to carry the cabin's id. The other two operations send that id
            // themselves.
            EXPECT_EQ(written["paySortId"], doctorId_) << road.what;
        }
        EXPECT_TRUE(ledger(other).empty()) << road.what << ": " << ledger(other).dump();
    }
}

// A balance deducts an advance once: only the patient's own live credit entry named by "transactionId" is taken
// out as the advance; a debit, another patient's credit or a deleted one is no advance and changes nothing.
TEST_F(MoneyOpsTest, OnlyThePatientsOwnLiveCreditIsAnAdvance)
{
    const std::string patient = newPatient("Advance");
    const std::string other = newPatient("Advance Other");
    // Returns the new entry's id, which the cases below pass as "transactionId".
    auto entry = [&](const std::string& who, const char* type, double amount) {
        return insertId("MemberTransaction",
            {{"memberId", who}, {"transAmount", amount}, {"transType", type}, {"transSource", "Manual"},
                {"transDate", day(0)}, {"transPaymentMethod", cashId_}});
    };
    entry(patient, "Debit", 1000);
    const std::string credit = entry(patient, "Credit", 300);
    const std::string debit = entry(patient, "Debit", 50);
    const std::string othersCredit = entry(other, "Credit", 70);
    const std::string deleted = entry(patient, "Credit", 20);
    // The deletion must come before the balances are read: with the credit of 20 still live, the
    // plain balance would be 730 and not 750.
    ASSERT_EQ(
        call("common/updateOne", {{"useModel", "MemberTransaction"}, {"useUpdateWhere", deleted}, {"isDelete", true}})
            .status,
        200);
    struct Case {
        const char* what;
        std::string transactionId;
        Json expected; // [advance, balance]
    };
    // The live entries give 1000 + 50 - 300 = 750. Naming the credit of 300 moves it out of the
    // sum into the first place, and the balance becomes 1050. The other ids must leave the pair as
    // it is with no id at all.
    const std::vector<Case> cases{
        {"no advance", "", Json::array({0.0, 750.0})},
        {"the patient's credit", credit, Json::array({300.0, 1050.0})},
        {"the patient's debit", debit, Json::array({0.0, 750.0})},
        {"another patient's credit", othersCredit, Json::array({0.0, 750.0})},
        {"a deleted credit", deleted, Json::array({0.0, 750.0})},
    };
    for (const Case& c : cases) {
        const Json balance
            = call("custom/getPatientBalance", {{"memberId", patient}, {"transactionId", c.transactionId}}).data();
        EXPECT_EQ(balance, c.expected) << c.what;
    }
}

// A bill is taken for the visit's own patient: a body that names another patient pays nothing and writes nothing.
TEST_F(MoneyOpsTest, ABillNamesTheVisitsOwnPatient)
{
    const std::string patient = newPatient("Billed");
    const std::string other = newPatient("Billed Other");
    const std::string visited = visit(patient, 0, 7);
    // No credit is sent, so a payment method cannot be the reason for the refusal; the mismatch of
    // the two patients is left to decide it.
    const HttpReply reply = call("custom/prescriptionPayment",
        {{"appointId", visited}, {"patient", other}, {"appData", {{"vialDays", "7"}}},
            {"debitData", {{"transAmount", 100}, {"transDescription", "BILL"}, {"transDate", day(0)}}}});
    EXPECT_EQ(reply.message(), "ValidationError: Appointment of Another Patient");
    // Both ledgers are read, since a debit could land on the patient named in the body or on the
    // visit's own.
    EXPECT_TRUE(ledger(other).empty());
    EXPECT_TRUE(ledger(patient).empty());
    const Json stored = call("common/getOne", {{"useModel", "Appointment"}, {"useWhere", {{"_id", visited}}}}).data();
    EXPECT_EQ(stored["isPaymentDone"], false);
}

// Sums of amounts are exact to the paisa, as the client's sums are: a patient's balance of entries whose reals
// add up inexactly (0.1 + 0.2), and the day's takings on the home screen.
TEST_F(MoneyOpsTest, BalancesAndTakingsAreExactToThePaisa)
{
    struct Case {
        std::vector<double> debits, credits;
        double balance;
    };
    // The balance is debits less credits, so credits alone give a negative one. As plain doubles
    // 0.1 + 0.7 is 0.7999999999999999, and taking 0.8 from it leaves a tiny negative number where
    // exactly 0 is expected.
    const std::vector<Case> cases{
        {{0.1, 0.2}, {}, 0.3},
        {{}, {0.1, 0.2}, -0.3},
        {{0.7, 0.1}, {}, 0.8},
        {{0.1, 0.7}, {0.8}, 0.0},
        {{19.99, 19.99, 19.99}, {0.01}, 59.96},
    };
    // True when rounding to two decimals gives back the very same double. 0.30000000000000004
    // scales to about 30, rounds to 30 and returns as 0.3, which differs, so it fails.
    auto paisa = [](double amount) { return std::round(amount * 100.0) / 100.0 == amount; };
    int n = 0;
    for (const Case& c : cases) {
        const std::string patient = newPatient("Exact " + std::to_string(++n));
        SCOPED_TRACE(patient);
        // std::pair deduces const char* for both words although their lengths differ, so the two
        // pairs have one type and can stand in one braced list.
        for (const auto& [type, amounts] : {std::pair{"Debit", c.debits}, std::pair{"Credit", c.credits}}) {
            for (const double amount : amounts) {
                ASSERT_EQ(call("common/insertOne",
                              {{"useModel", "MemberTransaction"},
                                  {"useData",
                                      {{"memberId", patient}, {"transAmount", amount}, {"transType", type},
                                          {"transSource", "Manual"}, {"transDate", day(0)},
                                          {"transPaymentMethod", cashId_}}}})
                              .status,
                    200);
            }
        }
        const Json balance = call("custom/getPatientBalance", {{"memberId", patient}}).data();
        EXPECT_EQ(balance, Json::array({0.0, c.balance})) << balance.dump();
        // The request names no patient, so the figure is not tied to this case's entries. The test
        // therefore expects no fixed sum, only a whole number of paise.
        const double takings = call("custom/dashboardData", Json::object()).data()["allPayments"].get<double>();
        EXPECT_TRUE(paisa(takings)) << takings;
    }
}

// A discount is a share of the cost: from 0 to 100 %.
TEST_F(MoneyOpsTest, ADiscountOutsideNoneToAllIsRefused)
{
    const std::string patient = newPatient("Gauri");
    auto discount = [&](const Json& value) {
        return call("common/updateOne",
            {{"useModel", "MemberInfo"}, {"useUpdateWhere", patient}, {"useData", {{"discount", value}}}});
    };
    // Both ends of the range are allowed, and a value may come as a number or as text.
    for (const Json& kept : {Json(0), Json("100"), Json(12.5)})
        EXPECT_EQ(discount(kept).status, 200) << kept.dump();
    // "100.01" and "-0.5" lie just outside the range, so a check that first cut the value to a
    // whole number would let them through.
    for (const Json& refused : {Json(250), Json("100.01"), Json(-1), Json("-0.5")}) {
        const HttpReply reply = discount(refused);
        EXPECT_EQ(reply.status, 400) << refused.dump();
        EXPECT_NE(reply.body.toStdString().find("Invalid discount"), std::string::npos) << reply.body.toStdString();
    }
    // The fraction has to survive in the stored value, which the status alone does not show.
    EXPECT_EQ(discount(12.5).data()["discount"], 12.5);
}

} // namespace
} // namespace server_test
