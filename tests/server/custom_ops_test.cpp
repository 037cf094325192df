// The clinic's own operations and their effects: tokens, day limits, payments and the ledger, prescriptions
// saved all or nothing, chronic series numbers, the calendar, and the printed document.

#include "clinic_fixture.h"

#include "data_models.h"

#include <QDate>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace server_test {
namespace {

// Shared ground for the tests below. Suite set-up looks up three ids once, and the static helpers
// build request bodies from them and send them through the fixture's call. The tests then read the
// stored rows back with rows, so a reply is checked against what was really saved and not just
// against its own text.
class CustomOpsTest : public ClinicTest {
protected:
    // GoogleTest runs this once before the first test of the suite, which is why the ids live in
    // static members and not in per-test ones. A body of this name hides the base version, so that
    // has to be called by hand, and before the lookups, which already talk to the server.
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        // No condition is sent with these lookups: any category, payment method and staff member
        // will do, as the tests need ids that exist and not particular rows. If one is absent,
        // reading _id as a string throws here, before a test has begun.
        categoryId_ = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        cashId_ = call("common/getOne", {{"useModel", "PaymentMethod"}}).data()["_id"].get<std::string>();
        doctorId_ = call("common/getOne", {{"useModel", "AdminStaff"}}).data()["_id"].get<std::string>();
    }

    static std::string newPatient(const std::string& name)
    {
        // The static counter outlives the call, so two patients named "Early" would get
        // "R-Early-1" and "R-Early-2". Tests can therefore reuse a name, as the token test does
        // when it makes several patients for the same date and token 0.
        static int count = 0; // file numbers are unique, names need not be
        return insertId("MemberInfo",
            {{"memberName", name}, {"patientCategory", categoryId_}, {"cabin", doctorId_},
                {"regNo", "R-" + name + "-" + std::to_string(++count)}});
    }
    // Body for custom/patientCheckIn. The day limit travels in the request itself, so each call
    // picks its own, and the default of 0 means no limit. The checkIn time is filled in for the
    // state "CHECKIN" alone; a "PENDING" booking sends an empty one.
    static Json checkIn(const std::string& patient, const std::string& day, const std::string& state, int limit = 0)
    {
        return {{"skipMiddleWare", true}, {"memberId", patient}, {"patientCategory", categoryId_},
            {"patientCategoryName", "General"}, {"useDayLimit", limit}, {"patientCabin", doctorId_},
            {"appointDate", day}, {"appointTime", "09:00"}, {"checkIn", state == "CHECKIN" ? "10:15" : ""},
            {"appStatus", state}};
    }
    // Reads the stored rows that match a condition and returns the docs array of the reply.
    // Callers index it with [0] when they ask by _id, and compare its size when they count what an
    // operation wrote.
    static Json rows(const std::string& model, const Json& where)
    {
        return call("common/getAll", {{"useModel", model}, {"useWhere", where}}).data()["docs"];
    }
    // Inserts the visit straight into the Appointment model instead of walking it through check-in
    // and cabin. The payment and print tests need a visit that is already "CHECKOUT", and this way
    // it takes no token and passes no day limit on the way there.
    static std::string checkedOutVisit(const std::string& patient)
    {
        return insertId("Appointment",
            {{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_},
                {"appointDate", QDate::currentDate().toString(Qt::ISODate).toStdString()}, {"appStatus", "CHECKOUT"}});
    }
    // Dates are counted from today, so the bookings stay in the present or future whenever the
    // suite runs. The text is ISO, for example "2031-01-04", which is the form the requests send
    // and the limit messages quote back.
    static std::string day(int offset)
    {
        return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString();
    }

    // Inline static members are defined here in the class and need no definition elsewhere. They
    // are written in SetUpTestSuite and only read afterwards; a test that changed one would change
    // it for the tests after it in the same process.
    static inline std::string categoryId_;
    static inline std::string cashId_;
    static inline std::string doctorId_;
};

TEST_F(CustomOpsTest, TwentyConcurrentCheckInsDrawTwentyDistinctTokens)
{
    // The patients are made one after another before the first check-in is sent, so the requests
    // that overlap are the check-ins alone and each is for a different patient. A repeated patient
    // would be turned away as already checked in and would draw no token.
    std::vector<std::string> patients;
    for (int i = 0; i < 20; ++i)
        patients.push_back(newPatient("Queue" + std::to_string(i)));
    // The fixture's call returns a finished reply, so it cannot have two requests open at once.
    // The test therefore posts through its own network manager, with the same JSON content type
    // and bearer token set by hand, and keeps the reply pointers until they have been read.
    QNetworkAccessManager network;
    std::vector<QNetworkReply*> replies;
    for (const auto& patient : patients) {
        QNetworkRequest request(QUrl(server().baseUrl() + QStringLiteral("tarnWell/_api/custom/patientCheckIn")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token()));
        replies.push_back(network.post(request, QByteArray::fromStdString(checkIn(patient, day(3), "CHECKIN").dump())));
    }
    // Replies report back through the event loop, so connecting after the posts misses no signal:
    // nothing is delivered until loop.exec runs. A failed request also emits finished, so the
    // count still falls from 20 to 0 and the loop ends, leaving the failure to the status check
    // below.
    QEventLoop loop;
    int pending = static_cast<int>(replies.size());
    for (auto* reply : replies)
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (--pending == 0)
                loop.quit();
        });
    loop.exec();
    // A set drops duplicates, so two patients with the same token would leave 19 entries. Twenty
    // distinct whole numbers with a smallest of 1 and a largest of 20 can only be 1 to 20, so the
    // three checks together also rule out gaps.
    std::set<std::int64_t> tokens;
    for (auto* reply : replies) {
        const Json body = Json::parse(reply->readAll().toStdString());
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << body.dump();
        tokens.insert(body["data"]["checkInNumber"].get<std::int64_t>());
        // The reply is still owned by the network manager; deleteLater frees it once its body has
        // been read, and not while Qt may still be handling it.
        reply->deleteLater();
    }
    EXPECT_EQ(tokens.size(), 20u);
    EXPECT_EQ(*tokens.begin(), 1);
    EXPECT_EQ(*tokens.rbegin(), 20);
}

TEST_F(CustomOpsTest, ACheckInUpdateNeverStoresATokenTheDayHolds)
{
    // Day 6 holds tokens 1 and 4; day 7 holds token 2. Each case checks a booking of its day in with a token.
    auto visitOn = [&](const std::string& date, std::int64_t token) {
        // The visit starts as a plain booking, and a token above 0 is then given by a second write
        // that also sets "CHECKIN", because a token is accepted only along with its check-in. With
        // 0 the second write is left out and the booking is handed to the case under test
        // untouched.
        const std::string visit = insertId("Appointment",
            {{"patient", newPatient("Token" + date + std::to_string(token))}, {"patientCategory", categoryId_},
                {"cabin", doctorId_}, {"appointDate", date}, {"appStatus", "PENDING"}});
        if (token > 0)
            call("common/updateOne",
                {{"useModel", "Appointment"}, {"useUpdateWhere", visit},
                    {"useData", {{"appStatus", "CHECKIN"}, {"checkInNumber", token}}}});
        return visit;
    };
    // A check-in takes no token past the day's next: the gaps come from check-ins taken back.
    auto takeBack = [](const std::string& visit) {
        // Going back to "PENDING" and storing 0 in the same write frees the token. The ASSERT
        // needs a function that returns nothing, which this lambda does; on failure it leaves the
        // lambda, not the test.
        ASSERT_EQ(call("common/updateOne",
                      {{"useModel", "Appointment"}, {"useUpdateWhere", visit},
                          {"useData", {{"appStatus", "PENDING"}, {"checkInNumber", 0}}}})
                      .status,
            200);
    };
    // Order matters here. Tokens 1 to 4 are taken in turn, since asking for 4 on an empty day
    // would store 1 instead. Only then are 2 and 3 taken back, which leaves the gaps. Day 7 is
    // built the same way: 1 and 2 are given, then 1 is released.
    const std::string holder = visitOn(day(6), 1);
    const std::string second = visitOn(day(6), 2);
    const std::string third = visitOn(day(6), 3);
    EXPECT_EQ(rows("Appointment", {{"_id", visitOn(day(6), 4)}})[0]["checkInNumber"], 4);
    takeBack(second);
    takeBack(third);
    const std::string first = visitOn(day(7), 1);
    visitOn(day(7), 2);
    takeBack(first);
    EXPECT_EQ(rows("Appointment", {{"_id", holder}})[0]["checkInNumber"], 1);
    struct Case {
        const char* what;
        std::string date;
        Json token;
        int status;
        std::int64_t stored;
    };
    // The cases build on each other, as each accepted check-in stays on its day. Day 6 starts with
    // 1 and 4: 3 is free and kept, 4 is held and becomes 5, 1 becomes 6, the huge number 7, and 9
    // becomes 8 because 8 was next. Moving or removing a row changes the numbers expected after
    // it.
    const std::vector<Case> cases = {
        {"a free token is kept", day(6), 3, 200, 3},
        {"a token the day holds becomes the day's next", day(6), 4, 200, 5},
        {"the same again draws past the last", day(6), 1, 200, 6},
        {"a token far past the day's next becomes the day's next", day(6), 999999999999999LL, 200, 7},
        {"a token past the day's next by one becomes the day's next", day(6), 9, 200, 8},
        {"a booking given a token without its check-in is refused", day(7), 5, 400, 0},
        {"another day's token does not count", day(7), 1, 200, 1},
        {"taking a token back stores 0", day(7), 0, 200, 0},
        {"a negative token is refused", day(7), -2, 400, 0},
        {"a token that is no whole number is refused", day(7), 2.5, 400, 0},
    };
    for (const Case& c : cases) {
        const std::string visit = visitOn(c.date, 0);
        // The state sent follows from the expected result: a case that stores a token is a
        // check-in, one that stores 0 stays "PENDING". So token 5 on day 7 is refused for lacking
        // a check-in and not for its size. After a refusal the row must still read 0, which shows
        // that nothing was written.
        const HttpReply reply = call("common/updateOne",
            {{"useModel", "Appointment"}, {"useWhere", Json::object()}, {"useMessage", "Appointment Info"},
                {"useData", {{"appStatus", c.stored > 0 ? "CHECKIN" : "PENDING"}, {"checkInNumber", c.token}}},
                {"useUpdateWhere", visit}, {"skipMiddleWare", true}});
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(rows("Appointment", {{"_id", visit}})[0]["checkInNumber"], c.stored) << c.what;
    }
    // A visit keeps its own token when it is written again; a checked-in visit is given no other.
    const HttpReply again = call("common/updateOne",
        {{"useModel", "Appointment"}, {"useUpdateWhere", holder}, {"useData", {{"checkInNumber", 1}}}});
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    EXPECT_EQ(again.data()["checkInNumber"], 1);
    // Both forms are tried on the visit that already holds token 1: a bare change to 2, which is
    // free by now, and a change dressed as a new check-in. Neither may move the token, so a number
    // handed to a patient stays valid for as long as the visit is checked in.
    for (const Json& data : {Json{{"checkInNumber", 2}}, Json{{"appStatus", "CHECKIN"}, {"checkInNumber", 1000000}}}) {
        const HttpReply other
            = call("common/updateOne", {{"useModel", "Appointment"}, {"useUpdateWhere", holder}, {"useData", data}});
        EXPECT_EQ(other.message(), "ValidationError: checkInNumber Is Set By A Check-In Only") << data.dump();
        EXPECT_EQ(rows("Appointment", {{"_id", holder}})[0]["checkInNumber"], 1) << data.dump();
    }
}

// A deleted patient is gone for the clinic's own operations: no visit, booking, bill, record or conversion is made
// for one, and each says the patient is not found.
TEST_F(CustomOpsTest, ADeletedPatientTakesNoVisitBillOrRecord)
{
    const std::string patient = newPatient("Deleted");
    // Deletion is asked for by the isDelete flag next to the condition, with no useData. The row
    // itself remains readable, which the last check of this test relies on when it fetches the
    // patient again by id.
    ASSERT_EQ(
        call("common/updateOne", {{"useModel", "MemberInfo"}, {"useUpdateWhere", patient}, {"isDelete", true}}).status,
        200);
    const Json debit{{"transAmount", 100}, {"transDescription", "REPEAT"}};
    // Each body carries what its operation needs to find the patient, and the key differs:
    // memberId in some, patient in others, and nested inside repeatApp or appData as well. An
    // operation added to the clinic that writes for a patient belongs in this list.
    const std::vector<std::pair<const char*, Json>> cases{
        {"custom/patientCheckIn", checkIn(patient, day(0), "CHECKIN")},
        {"custom/giveCaseApp", {{"memberId", patient}, {"appointDate", day(2)}, {"patientCabin", doctorId_}}},
        {"custom/convertToChronic", {{"memberId", patient}}},
        {"custom/getPatientBalance", {{"memberId", patient}}},
        {"custom/updateMedicalInfo", {{"patient", patient}, {"complaints", "Cough"}}},
        {"custom/repeatPrescription",
            {{"repeatApp", {{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_}}},
                {"debitData", debit}}},
        {"custom/savePrescription",
            {{"patient", patient}, {"nowEntryType", "TOPD"}, {"appointId", ""}, {"vialMedicine", "Placebo"},
                {"appData", {{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_}}}}},
        {"custom/updateCabinVisit", {{"patient", patient}, {"entryType", "TOPD"}, {"appointId", ""}}},
    };
    for (const auto& [operation, body] : cases) {
        const HttpReply reply = call(operation, body);
        EXPECT_EQ(reply.message(), "NotFoundError: Patient Not Found") << operation << ": " << reply.body.toStdString();
    }
    // The error message alone would not show that an operation stopped before its first write, so
    // the three models are searched for leftovers. Ledger entries name the patient under memberId,
    // the other two under patient.
    for (const char* model : {"Appointment", "MemberTransaction", "MedicalRecord"}) {
        const char* key = std::string(model) == "MemberTransaction" ? "memberId" : "patient";
        EXPECT_TRUE(rows(model, {{key, patient}}).empty()) << model;
    }
    // The conversion to chronic was among the refused calls, so the type must still be "ACUTE".
    EXPECT_EQ(rows("MemberInfo", {{"_id", patient}})[0]["patientType"], "ACUTE");
}

TEST_F(CustomOpsTest, CheckInBooksConvertsAndKeepsDayLimits)
{
    const std::string a = newPatient("Asha");
    const std::string b = newPatient("Balbir");
    const std::string c = newPatient("Chetan");
    const std::string d = newPatient("Daljit");
    const std::string date = day(5);
    struct Case {
        std::string patient;
        std::string state;
        int limit;
        int status;
        std::string message;
    };
    // One day is filled step by step, so the order of the rows is part of the test. Asha and
    // Balbir fill a limit of 2 and Chetan is refused. Asha's check-in passes at the same limit
    // because her booking already holds a place. Chetan then enters without a limit, making three
    // visits, so Daljit fails at 3 and passes at 4. Balbir never checks in, so the tokens are 1, 2
    // and 3.
    const std::vector<Case> cases = {
        {a, "PENDING", 2, 200, "Appointment Booked Successfully"},
        {a, "PENDING", 2, 400, "ValidationError: Appointment Already Booked"},
        {b, "PENDING", 2, 200, "Appointment Booked Successfully"},
        {c, "PENDING", 2, 400, "LimitError: Day Limit Reached for " + date},
        {a, "CHECKIN", 2, 200, "Patient Checked-In Successfully, Token 1"}, // the booking is checked in
        {a, "CHECKIN", 2, 400, "ValidationError: Patient Already Checked-In"},
        {c, "CHECKIN", 0, 200, "Patient Checked-In Successfully, Token 2"}, // no limit
        {d, "CHECKIN", 3, 400, "LimitError: Day Limit Reached for " + date}, // a walk-in counts as a booking does
        {d, "CHECKIN", 4, 200, "Patient Checked-In Successfully, Token 3"},
    };
    for (const auto& item : cases) {
        const HttpReply reply = call("custom/patientCheckIn", checkIn(item.patient, date, item.state, item.limit));
        EXPECT_EQ(reply.status, item.status) << reply.body.toStdString();
        EXPECT_EQ(reply.message(), item.message);
    }
    // A booking and a check-in were both accepted for this patient, yet one visit exists: the
    // check-in changed the booked row and did not add a second one.
    const Json visits = rows("Appointment", {{"patient", a}});
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0]["appStatus"], "CHECKIN");
    EXPECT_EQ(visits[0]["checkIn"], "10:15");

    // A day is closed by a calendar row with the status "OFF". The booking that follows sends no
    // limit and the patient has no visit on that day, so the calendar is the one thing that can
    // refuse it.
    insert("ClinicCalendar",
        {{"entryDate", day(6)}, {"entryYear", QDate::currentDate().addDays(6).year()}, {"entryStatus", "OFF"}});
    EXPECT_EQ(call("custom/patientCheckIn", checkIn(b, day(6), "PENDING")).message(),
        "ValidationError: Selected Date is a HOLIDAY");
}

TEST_F(CustomOpsTest, PaymentChecksDayLimitsBeforeWritingAndRefusesASecondPayment)
{
    const std::string patient = newPatient("Gurpreet");
    const std::string visit = checkedOutVisit(patient);
    const std::string full = day(9);
    // This booking takes the single place that day 9 offers under the limit of 1 sent in
    // futureApp, so a payment that asks for a next visit on that day has to fail.
    call("custom/patientCheckIn", checkIn(newPatient("Early"), full, "PENDING"));
    // Builds and sends a whole payment in which just the day of the next visit varies: a debit of
    // 350 for the bill, a credit of 300 for the money taken, and the booking. Several numbers go
    // as text, as in dayPrice "25", vialDays "14" and transTime "101500"; the checks below expect
    // them stored as numbers.
    auto payment = [&](const std::string& futureDay) {
        Json body{{"patient", patient}, {"patientName", "Gurpreet"}, {"memberContact", ""}, {"nowNetBalance", 50.0},
            {"appointId", visit}, {"transDate", day(0)}, {"transTime", "101500"}, {"skipMiddleWare", true},
            {"useSorting", false}, {"memberInfo", {{"dayPrice", "25"}}},
            {"appData", {{"vialDays", "14"}, {"paySortId", doctorId_}, {"isPaymentDone", true}}},
            {"futureApp",
                {{"patient", patient}, {"patientCategory", categoryId_}, {"patientCategoryName", "General"},
                    {"useDayLimit", 1}, {"cabin", doctorId_}, {"appointDate", futureDay}, {"appointTime", "09:00"},
                    {"appointEndTime", "17:00"}, {"entryType", "en"}}},
            {"debitData",
                {{"memberId", patient}, {"transAmount", 350.0}, {"transDate", day(0)}, {"transTime", "101500"},
                    {"transDescription", "PHARMACY TOTAL"}, {"transType", "Debit"}, {"transSource", "Payment"},
                    {"entryType", "Service"}}},
            {"creditData1",
                {{"memberId", patient}, {"transDate", day(0)}, {"transTime", "101500"}, {"transAmount", 300.0},
                    {"transDescription", "PAID AMOUNT FOR PHARMACY TOTAL"}, {"transType", "Credit"},
                    {"transSource", "Payment"}, {"entryType", "Service"}, {"transPaymentMethod", cashId_}}}};
        return call("custom/prescriptionPayment", body);
    };

    const HttpReply refused = payment(full);
    EXPECT_EQ(refused.message(), "LimitError: Day Limit Reached for " + full);
    // The booking is the part that fails, but the ledger and the paid flag are what is inspected:
    // a limit found only after the entries were written would leave a bill behind for a payment
    // that was refused.
    EXPECT_TRUE(rows("MemberTransaction", {{"memberId", patient}}).empty());
    EXPECT_EQ(rows("Appointment", {{"_id", visit}})[0]["isPaymentDone"], false);

    const HttpReply paid = payment(day(10));
    ASSERT_EQ(paid.status, 200) << paid.body.toStdString();
    const Json visitRow = rows("Appointment", {{"_id", visit}})[0];
    EXPECT_EQ(visitRow["isPaymentDone"], true);
    EXPECT_EQ(visitRow["vialDays"], 14);
    EXPECT_EQ(visitRow["paySortId"], doctorId_);
    // One debit and one credit are expected. Neither was sent with a paySortId, so the value found
    // on them must have come from the visit's appData.
    const Json entries = rows("MemberTransaction", {{"memberId", patient}});
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& entry : entries) {
        EXPECT_EQ(entry["paySortId"], doctorId_);
        EXPECT_EQ(entry["transTime"], 101500);
    }
    EXPECT_EQ(rows("Appointment", {{"patient", patient}, {"appStatus", "PENDING"}}).size(), 1u);
    EXPECT_EQ(rows("MemberInfo", {{"_id", patient}})[0]["dayPrice"], 25.0);
    // The second number is the balance: 350 owed less 300 paid leaves 50. The first is 0 because
    // the request names no single transaction.
    EXPECT_EQ(call("custom/getPatientBalance", {{"memberId", patient}}).data(), Json::array({0.0, 50.0}));

    // Day 11 is free, so the next visit cannot be the reason for the refusal; what stops the call
    // is that the visit is already paid. The ledger must still hold two entries, as a repeated
    // request would otherwise bill the patient twice.
    const HttpReply twice = payment(day(11));
    EXPECT_EQ(twice.message(), "ValidationError: Payment Already Done");
    EXPECT_EQ(rows("MemberTransaction", {{"memberId", patient}}).size(), 2u);
}

// A payment body of the bill form; the parts under test are changed by the caller.
Json paymentBody(const std::string& patient, const std::string& visit, const std::string& method,
    const std::string& sortId, const std::string& today)
{
    // A valid body with a debit of 210 and a credit of 100, and with neither a futureApp nor a
    // caseApp. Callers add those parts or spoil one field, so a refusal can be put down to that
    // single change.
    return {{"patient", patient}, {"patientName", "Payer"}, {"memberContact", ""}, {"nowNetBalance", 0.0},
        {"appointId", visit}, {"transDate", today}, {"transTime", "120000"}, {"skipMiddleWare", true},
        {"useSorting", true}, {"memberInfo", {{"dayPrice", "30"}}},
        {"appData", {{"vialDays", "7"}, {"paySortId", sortId}, {"isPaymentDone", true}}},
        {"debitData",
            {{"memberId", patient}, {"transAmount", 210.0}, {"transDate", today}, {"transTime", "120000"},
                {"transDescription", "PHARMACY TOTAL [Medicine Charges : 210.0]"}, {"transType", "Debit"},
                {"transSource", "Payment"}, {"entryType", "Service"}}},
        {"creditData1",
            {{"memberId", patient}, {"transDate", today}, {"transTime", "120000"}, {"transAmount", 100.0},
                {"transDescription", "PAID AMOUNT FOR PHARMACY TOTAL [Medicine Charges : 210.0]"},
                {"transType", "Credit"}, {"transSource", "Payment"}, {"entryType", "Service"},
                {"transPaymentMethod", method}}}};
}

TEST_F(CustomOpsTest, RefusedPaymentsWriteNothing)
{
    const std::string patient = newPatient("Jaswant");
    const std::string visit = checkedOutVisit(patient);
    // A second visit that is not checked out, used by the first case as the wrong visit to pay.
    // With the checked-out one it makes two visits for this patient, the number that must not
    // change while payments are being refused.
    const std::string pending = insertId("Appointment",
        {{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"appointDate", day(0)},
            {"appStatus", "PENDING"}});
    const std::string holiday = day(20);
    insert("ClinicCalendar",
        {{"entryDate", holiday}, {"entryYear", QDate::currentDate().addDays(20).year()}, {"entryStatus", "OFF"}});
    // Complete and acceptable as it stands: its day is open and it has an amount and a method. The
    // advance cases copy it into the body and spoil one field of the copy, so the original is
    // still good for the payment that succeeds at the end.
    const Json caseApp{{"patient", patient}, {"patientCategory", categoryId_}, {"patientCategoryName", "General"},
        {"useDayLimit", 10}, {"cabin", doctorId_}, {"appointDate", day(3)}, {"appointTime", "09:00"},
        {"entryType", "case"}, {"caseAdvanceAmt", 500.0}, {"casePaymentMethod", cashId_}, {"paySortId", doctorId_}};
    // The limit is 0, meaning none, so that the holiday is the only ground on which this visit can
    // be refused.
    const Json futureApp{{"patient", patient}, {"patientCategory", categoryId_}, {"patientCategoryName", "General"},
        {"useDayLimit", 0}, {"cabin", doctorId_}, {"appointDate", holiday}, {"appointTime", "09:00"},
        {"appointEndTime", "17:00"}, {"entryType", "en"}};

    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::string message;
    };
    // Each change edits a fresh body in place. The unknown method is well formed, 24 hexadecimal
    // digits, but names no stored row, and it must get the same message as an empty one: the id
    // has to be looked up, not merely be present.
    const std::vector<Case> cases{
        {"visit not checked out", [&](Json& b) { b["appointId"] = pending; }, "ValidationError: Visit Not Checked Out"},
        {"negative paid amount", [](Json& b) { b["creditData1"]["transAmount"] = -5.0; },
            "ValidationError: Invalid transAmount"},
        {"money without a method", [](Json& b) { b["creditData1"]["transPaymentMethod"] = ""; },
            "ValidationError: Payment Method Required"},
        {"unknown method", [](Json& b) { b["creditData1"]["transPaymentMethod"] = "0123456789abcdef01234567"; },
            "ValidationError: Payment Method Required"},
        {"negative advance",
            [&](Json& b) {
                b["caseApp"] = caseApp;
                b["caseApp"]["caseAdvanceAmt"] = -1.0;
            },
            "ValidationError: Invalid caseAdvanceAmt"},
        {"advance without a method",
            [&](Json& b) {
                b["caseApp"] = caseApp;
                b["caseApp"]["casePaymentMethod"] = "";
            },
            "ValidationError: Case Appointment Payment Method Required"},
        {"future visit on a day off", [&](Json& b) { b["futureApp"] = futureApp; },
            "ValidationError: Selected Date is a HOLIDAY"},
    };
    // The same checked-out visit serves every case and then the successful payment. That works
    // only while each refusal leaves it unpaid, which is why the paid flag is read again each time
    // and the case name is added to the failures.
    for (const auto& c : cases) {
        Json body = paymentBody(patient, visit, cashId_, doctorId_, day(0));
        c.change(body);
        const HttpReply refused = call("custom/prescriptionPayment", body);
        EXPECT_EQ(refused.status, 400) << c.name;
        EXPECT_EQ(refused.message(), c.message) << c.name;
        EXPECT_TRUE(rows("MemberTransaction", {{"memberId", patient}}).empty()) << c.name;
        EXPECT_EQ(rows("Appointment", {{"patient", patient}}).size(), 2u) << c.name;
        EXPECT_EQ(rows("Appointment", {{"_id", visit}})[0]["isPaymentDone"], false) << c.name;
    }

    // The same body with a case visit and its advance: every ledger entry carries the visit's sort id.
    Json body = paymentBody(patient, visit, cashId_, doctorId_, day(0));
    body["caseApp"] = caseApp;
    const HttpReply paid = call("custom/prescriptionPayment", body);
    ASSERT_EQ(paid.status, 200) << paid.body.toStdString();
    const Json entries = rows("MemberTransaction", {{"memberId", patient}});
    // Three entries are expected: the bill, the money paid for it and the advance. The set of
    // sources has two members because the first two both carry "Payment"; the advance is told
    // apart by "Case".
    ASSERT_EQ(entries.size(), 3u);
    std::set<std::string> sources;
    for (const auto& entry : entries) {
        EXPECT_EQ(entry["paySortId"], doctorId_);
        sources.insert(entry["transSource"].get<std::string>());
    }
    EXPECT_EQ(sources, (std::set<std::string>{"Payment", "Case"}));
    const Json caseVisits = rows("Appointment", {{"patient", patient}, {"entryType", "case"}});
    ASSERT_EQ(caseVisits.size(), 1u);
    // The stored appointDate may carry more than the day, so its first ten characters, the length
    // of a date such as "2031-01-04", are compared.
    EXPECT_EQ(caseVisits[0]["appointDate"].get<std::string>().substr(0, 10), day(3));
    EXPECT_FALSE(caseVisits[0]["caseAppTransaction"].get<std::string>().empty());
    // Debit 210, paid 100 and the advance 500.
    EXPECT_EQ(call("custom/getPatientBalance", {{"memberId", patient}}).data(), Json::array({0.0, -390.0}));
}

TEST_F(CustomOpsTest, SavePrescriptionIsAllOrNothing)
{
    const std::string patient = newPatient("Harbhajan");
    // Shaped like a real id but belonging to no row, so the request is well formed and fails
    // because the vial repetition it names cannot be found.
    const std::string missingId = "0123456789abcdef01234567";
    // The body touches three models at once: the visit in appData, the complaints and history of
    // the medical record, and the patient's prices. The empty appointId with the type "TOPD" asks
    // for a new visit. appData starts it as "CHECKIN" while the outer part closes it as "CHECKOUT"
    // at 11:20, and the outer state is the one expected in the stored row.
    auto body = [&](const std::string& vialRepeat) {
        return Json{{"vialMedicine", "Placebo"}, {"vialRepeat", vialRepeat}, {"vialDays", "7"}, {"appNote", ""},
            {"visitDetails", "Knee pain"}, {"priceValue", "500.0"}, {"dayPrice", "30.0"}, {"discount", "0.0"},
            {"rubrics1", "Knee, pain"}, {"rubrics2", ""}, {"rubrics3", ""}, {"rubrics4", ""}, {"rubrics5", ""},
            {"rubrics6", ""}, {"complaints", "Knee pain"}, {"history", "None"}, {"priceHead", "consultation_charges"},
            {"patient", patient}, {"nowEntryType", "TOPD"}, {"appointId", ""}, {"attendCabin", doctorId_},
            {"appStatus", "CHECKOUT"}, {"cabinOut", "11:20"}, {"skipMiddleWare", true},
            {"appData",
                {{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"entryType", "topd"},
                    {"isTOpd", true}, {"appointDate", day(0)}, {"appointTime", "11:00"}, {"checkIn", "11:00"},
                    {"cabinIn", "11:00"}, {"appStatus", "CHECKIN"}}}};
    };
    // A prescription is a cabin doctor's.
    insertId("AdminStaff",
        {{"staffName", "Dr. All Or Nothing"}, {"staffContact", "9000000331"}, {"staffPassword", "cabin@331"},
            {"accessLevel", cabinLevelId()}});
    const std::string doctor = client().signIn("9000000331", "cabin@331");
    const HttpReply failed = client().api("custom/savePrescription", body(missingId), doctor);
    EXPECT_EQ(failed.status, 400) << failed.body.toStdString();
    // Each of the three models is checked on its own. A price of 500 on the patient, or a visit
    // without its prescription, would mean that the save had kept a part of its work when the
    // repetition was not found.
    EXPECT_TRUE(rows("Appointment", {{"patient", patient}}).empty());
    EXPECT_TRUE(rows("MedicalRecord", {{"patient", patient}}).empty());
    EXPECT_EQ(rows("MemberInfo", {{"_id", patient}})[0]["priceValue"], 0.0);

    const std::string repetition = insertId("MedicineInfo", {{"valueType", "VIAL REPETITION"}, {"valueName", "TDS"}});
    const HttpReply saved = client().api("custom/savePrescription", body(repetition), doctor);
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    const Json visits = rows("Appointment", {{"patient", patient}});
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0]["appStatus"], "CHECKOUT");
    EXPECT_EQ(visits[0]["cabinOut"], "11:20");
    EXPECT_EQ(visits[0]["vialDays"], 7);
    // The request sent the id of the repetition, but the row comes back with the repetition itself
    // in its place, so its name can be read directly.
    EXPECT_EQ(visits[0]["vialRepeat"]["valueName"], "TDS");
    EXPECT_EQ(rows("MemberInfo", {{"_id", patient}})[0]["priceValue"], 500.0);

    // The next cabin visit reads the standing complaints and this visit back.
    const HttpReply cabin = call("custom/updateCabinVisit",
        {{"patient", patient}, {"entryType", "Edit"}, {"appointId", visits[0]["_id"]}, {"attendCabin", doctorId_},
            {"cabinIn", "12:00"}, {"isOldClinic", false}});
    ASSERT_EQ(cabin.status, 200) << cabin.body.toStdString();
    // The reply is a list read by position: the standing complaints and history first, then the
    // patient's other visit or null, and at index 3 the visit that was asked for. The first part
    // is compared whole, so an extra field in it would fail the test.
    EXPECT_EQ(cabin.data()[0], Json({{"complaints", "Knee pain"}, {"history", "None"}}));
    EXPECT_TRUE(cabin.data()[1].is_null()); // no other visit
    EXPECT_EQ(cabin.data()[3]["_id"], visits[0]["_id"]);
    // The client's own reader takes a list of appointments, so the single visit is wrapped in an
    // array. This ties the server's reply to the data model: a field of the wrong type would make
    // the parser throw.
    EXPECT_NO_THROW(mivora::appointment::appointmentFromJson(Json::array({cabin.data()[3]}).dump()));
}

TEST_F(CustomOpsTest, CabinVisitOpensTheCheckedInVisit)
{
    const std::string patient = newPatient("Inder");
    const HttpReply booked = call("custom/patientCheckIn", checkIn(patient, day(0), "CHECKIN"));
    const std::string visit = booked.data()["_id"].get<std::string>();
    // The same request is sent twice, first by the suite's sign-in and then by a doctor, so the
    // difference in outcome comes from who asks and not from what is asked.
    const Json request = {{"patient", patient}, {"entryType", "Cabin"}, {"appointId", visit},
        {"attendCabin", doctorId_}, {"cabinIn", "10:40"}, {"isOldClinic", false}};
    // The owner is no doctor: the visit stays checked in.
    const HttpReply refused = call("custom/updateCabinVisit", request);
    EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
    EXPECT_EQ(refused.message(), "ForbiddenError: Only A Cabin Member Can Open A Visit");
    EXPECT_EQ(rows("Appointment", {{"_id", visit}})[0]["appStatus"], "CHECKIN");

    std::string cabinLevel;
    // Cabin staff are recognised by the status 3 of their access level. The level's id is needed
    // for the new staff member, and the check after the loop stops the test with a clear failure
    // if no such level exists.
    for (const Json& level : rows("AccessLevel", Json::object())) {
        if (level["status"] == 3)
            cabinLevel = level["_id"].get<std::string>();
    }
    ASSERT_FALSE(cabinLevel.empty());
    insert("AdminStaff",
        {{"staffName", "Dr. Inder Cabin"}, {"staffContact", "9000000191"}, {"staffPassword", "cabin@191"},
            {"accessLevel", cabinLevel}});
    const std::string doctor = client().signIn("9000000191", "cabin@191");
    ASSERT_FALSE(doctor.empty());
    const HttpReply cabin = client().api("custom/updateCabinVisit", request, doctor);
    ASSERT_EQ(cabin.status, 200) << cabin.body.toStdString();
    EXPECT_EQ(cabin.data().size(), 3u);
    const Json row = rows("Appointment", {{"_id", visit}})[0];
    EXPECT_EQ(row["appStatus"], "CABIN");
    EXPECT_EQ(row["cabinIn"], "10:40");
    // The member recorded as attending is the one named in the request. The doctor who signed in
    // here is a different staff member, added just above.
    EXPECT_EQ(row["attendCabin"], doctorId_);
    // A patient in the cabin is checked in for the day: neither a second check-in nor a booking is taken.
    for (const char* state : {"CHECKIN", "PENDING"}) {
        EXPECT_EQ(call("custom/patientCheckIn", checkIn(patient, day(0), state)).message(),
            "ValidationError: Patient Already Checked-In")
            << state;
    }
    EXPECT_EQ(rows("Appointment", {{"patient", patient}}).size(), 1u);
}

TEST_F(CustomOpsTest, ChronicConversionDrawsSeriesNumbersInTurn)
{
    const Json clinic = call("common/getOne", {{"useModel", "BusinessInfo"}}).data();
    // The clinic draws chronic numbers from the series only when this setting is on, so it is
    // switched on before the first conversion.
    call("common/updateOne",
        {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinic["_id"]}, {"useData", {{"useChronicSeries", true}}}});
    // Series A holds two numbers, 7 and 8, so that the third conversion has to move on to B. The
    // limits are sent as text and are used as numbers afterwards.
    insert("ChronicSeries", {{"useSeries", "A"}, {"limitFrom", "7"}, {"limitTill", "8"}});
    insert("ChronicSeries", {{"useSeries", "B"}, {"limitFrom", "100"}, {"limitTill", "200"}});
    const std::vector<std::string> expected = {"A/7", "A/8", "B/100"};
    for (const auto& number : expected) {
        const HttpReply reply
            = call("custom/convertToChronic", {{"memberId", newPatient("Chronic" + number)}, {"skipMiddleWare", true}});
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        EXPECT_EQ(reply.data()["regNo"], number);
        EXPECT_EQ(reply.data()["patientType"], "BASIC CHRONIC");
        EXPECT_NO_THROW(mivora::member_info::memberInfoFromJson(Json::array({reply.data()}).dump()));
    }
    const Json series = rows("ChronicSeries", Json::object());
    // A gave out its last number, 8, and is closed. B has become the current series, and its
    // currentlyAt of 100 is the number last given, not the next one.
    EXPECT_EQ(series[0]["seriesStatus"], "COMPLETED");
    EXPECT_EQ(series[1]["seriesStatus"], "CURRENT");
    EXPECT_EQ(series[1]["currentlyAt"], 100);
    const std::string chronic = rows("MemberInfo", {{"regNo", "A/7"}})[0]["_id"].get<std::string>();
    EXPECT_EQ(call("custom/convertToChronic", {{"memberId", chronic}}).message(),
        "ValidationError: Patient is Already Chronic");
    // Set back to acute (a change open to every level) and made chronic again, the patient keeps its number and
    // the series draws nothing.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(
            call("common/updateOne",
                {{"useModel", "MemberInfo"}, {"useUpdateWhere", chronic}, {"useData", {{"patientType", "ACUTE"}}}})
                .status,
            200);
        const HttpReply again = call("custom/convertToChronic", {{"memberId", chronic}});
        ASSERT_EQ(again.status, 200) << again.body.toStdString();
        EXPECT_EQ(again.data()["regNo"], "A/7");
        EXPECT_EQ(again.data()["patientType"], "BASIC CHRONIC");
    }
    EXPECT_EQ(rows("ChronicSeries", Json::object())[1]["currentlyAt"], 100);
    // An acute patient with a number of no series still gets the series' next.
    const HttpReply fresh = call("custom/convertToChronic", {{"memberId", newPatient("ChronicB/101")}});
    EXPECT_EQ(fresh.data()["regNo"], "B/101");
}

TEST_F(CustomOpsTest, RegistrationCaseAppointmentRepeatAndPharmacy)
{
    // A new patient gets a file number and a checked-in first visit; the enquiry it came from is closed.
    const std::string enquiry = insertId("MemberEnquiry", {{"memberName", "Kiran"}});
    const HttpReply saved = call("custom/saveNewMember",
        {{"skipMiddleWare", true}, {"profileImage", ""}, {"memberName", "Kiran"}, {"memberContact", "9811111111"},
            {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"registrationType", "NEW"}, {"regNo", ""},
            {"patientType", "ACUTE"}, {"memberDob", "1990-04-01"}, {"appointDate", day(0)}, {"appointTime", "09:00"},
            {"checkIn", "09:05"}, {"enquiryId", enquiry}});
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    const std::string patient = saved.data()["_id"].get<std::string>();
    EXPECT_FALSE(saved.data()["regNo"].get<std::string>().empty());
    const Json first = rows("Appointment", {{"patient", patient}});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["appStatus"], "CHECKIN");
    EXPECT_GT(first[0]["checkInNumber"], 0);
    EXPECT_EQ(rows("MemberEnquiry", {{"_id", enquiry}})[0]["status"], 0);

    // A case appointment with an advance: the credit, and the booking that names it.
    const HttpReply caseApp = call("custom/giveCaseApp",
        {{"skipMiddleWare", true}, {"paySortId", doctorId_}, {"memberId", patient}, {"patientCategory", categoryId_},
            {"patientCategoryName", "General"}, {"useDayLimit", 5}, {"patientCabin", doctorId_}, {"transDate", day(0)},
            {"transTime", "093000"}, {"appointDate", day(2)}, {"appointTime", "09:00"}, {"caseAdvanceAmt", "500"},
            {"casePaymentMethod", cashId_}, {"caseMakeChronic", ""}});
    ASSERT_EQ(caseApp.status, 200) << caseApp.body.toStdString();
    const std::string advanceId = caseApp.data()["caseAppTransaction"].get<std::string>();
    EXPECT_EQ(caseApp.data()["entryType"], "case");
    // Naming the advance sets it apart: its 500 comes first and the balance without it is 0.
    // Without a transaction the same 500 counts into the balance, which becomes -500, meaning the
    // patient has paid ahead.
    EXPECT_EQ(call("custom/getPatientBalance", {{"memberId", patient}, {"transactionId", advanceId}}).data(),
        Json::array({500.0, 0.0}));
    EXPECT_EQ(call("custom/getPatientBalance", {{"memberId", patient}}).data(), Json::array({0.0, -500.0}));

    // A repeat of medicine: a checked-out, paid visit and its ledger entries.
    const HttpReply repeat = call("custom/repeatPrescription",
        {{"skipMiddleWare", true},
            {"repeatApp",
                {{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"entryType", "repeat"},
                    {"appointDate", day(0)}, {"vialMedicine", "Placebo"}, {"vialDays", 14}, {"paySortId", doctorId_}}},
            {"debitData", {{"memberId", patient}, {"transAmount", 280.0}, {"transType", "Debit"}}}});
    ASSERT_EQ(repeat.status, 200) << repeat.body.toStdString();
    EXPECT_EQ(repeat.data()["appStatus"], "CHECKOUT");
    EXPECT_EQ(repeat.data()["isPaymentDone"], true);

    // Clearing the pharmacy marks exactly the visits of the condition.
    const Json queue = {{"$and", Json::array({{{"patient", patient}}, {{"appStatus", "CHECKOUT"}}})}};
    const HttpReply cleared
        = call("custom/clearPharmacy", {{"useModel", "Appointment"}, {"useWhere", queue}, {"skipMiddleWare", true}});
    ASSERT_EQ(cleared.status, 200) << cleared.body.toStdString();
    EXPECT_EQ(rows("Appointment", {{"patient", patient}, {"isPharmacyDone", true}}).size(), 1u);
    // An empty condition would match every visit of the clinic, so it is refused and not run.
    EXPECT_EQ(call("custom/clearPharmacy", {{"useModel", "Appointment"}, {"useWhere", Json::object()}}).status, 400);

    // Medical info is kept once per patient.
    for (const char* complaint : {"Cough", "Cough at night"})
        EXPECT_EQ(
            call("custom/updateMedicalInfo", {{"patient", patient}, {"complaints", complaint}, {"history", ""}}).status,
            200);
    const Json records = rows("MedicalRecord", {{"patient", patient}});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["complaints"], "Cough at night");

    // The register of payments carries each entry's patient.
    const HttpReply payments = call("custom/getPayments",
        {{"useModel", "MemberTransaction"}, {"useWhere", {{"memberId", patient}, {"transType", "Credit"}}},
            {"useLimit", 0}, {"usePage", 1}});
    ASSERT_EQ(payments.data()["docs"].size(), 1u);
    EXPECT_EQ(payments.data()["docs"][0]["memberId"]["memberName"], "Kiran");
    EXPECT_NO_THROW(mivora::payment_transaction::paymentTransactionFromJson(docsText(payments)))
        << payments.body.toStdString();
}

TEST_F(CustomOpsTest, CalendarYearReleaseNoteDashboardAndRubrics)
{
    // The weekday pattern is spread over the whole year, 365 rows for 2031. That year begins on a
    // Wednesday and has 52 weeks and one day, so the extra day is a Wednesday and there are 52
    // Sundays marked "OFF".
    const HttpReply calendar = call("custom/saveCalendar",
        {{"entryYear", "2031"}, {"Monday", "FULL"}, {"Tuesday", "FULL"}, {"Wednesday", "FULL"}, {"Thursday", "FULL"},
            {"Friday", "FULL"}, {"Saturday", "HALF"}, {"Sunday", "OFF"}});
    ASSERT_EQ(calendar.status, 200) << calendar.body.toStdString();
    EXPECT_EQ(rows("ClinicCalendar", {{"entryYear", 2031}}).size(), 365u);
    EXPECT_EQ(rows("ClinicCalendar", {{"entryYear", 2031}, {"entryStatus", "OFF"}}).size(), 52u);
    EXPECT_EQ(rows("ClinicCalendar", {{"entryDate", "2031-01-04"}})[0]["entryStatus"], "HALF"); // a Saturday
    // The year goes as a number this time and as text before; both are accepted. Saving a year
    // again replaces its rows: the count stays at 365 and the Saturday turns from "HALF" to
    // "FULL".
    call("custom/saveCalendar",
        {{"entryYear", 2031}, {"Monday", "FULL"}, {"Tuesday", "FULL"}, {"Wednesday", "FULL"}, {"Thursday", "FULL"},
            {"Friday", "FULL"}, {"Saturday", "FULL"}, {"Sunday", "OFF"}});
    EXPECT_EQ(rows("ClinicCalendar", {{"entryYear", 2031}}).size(), 365u);
    EXPECT_EQ(rows("ClinicCalendar", {{"entryDate", "2031-01-04"}})[0]["entryStatus"], "FULL");
    EXPECT_EQ(call("custom/saveCalendar", {{"entryYear", "2031"}, {"Sunday", "MAYBE"}}).status, 400);

    EXPECT_EQ(call("custom/releaseNote", {{"softVersion", "9.9.9"}, {"countryCode", "91"}}).status, 200);
    EXPECT_EQ(call("common/getOne", {{"useModel", "BusinessInfo"}}).data()["softVersion"], "9.9.9");

    newPatient("Figures"); // each test runs in a process of its own: make the patient it counts
    const HttpReply dashboard = call("custom/dashboardData", Json::object());
    ASSERT_EQ(dashboard.status, 200);
    const auto figures = mivora::dashboard_data::dashboardDataFromJson(dashboard.data().dump());
    EXPECT_EQ(figures.visitGraph.size(), 8u);
    EXPECT_GT(figures.allPatients, 0);

    // Each hit must contain the searched word whatever its capitals, hence the lower-casing before
    // the search. The two letters "kn" give an empty list although they begin the same word: a
    // search that short returns nothing.
    const Json rubrics = call("custom/searchRubrics", {{"searchData", "knee"}, {"useMessage", "Rubrics Data"}}).data();
    ASSERT_TRUE(rubrics.is_array());
    EXPECT_FALSE(rubrics.empty());
    for (const auto& rubric : rubrics)
        EXPECT_NE(QString::fromStdString(rubric.get<std::string>()).toLower().indexOf(QStringLiteral("knee")), -1);
    EXPECT_TRUE(call("custom/searchRubrics", {{"searchData", "kn"}}).data().empty());
}

TEST_F(CustomOpsTest, PrintedDocumentsArePdfFilesAndEmailsGoToTheOutbox)
{
    const std::string patient = newPatient("Jaswinder");
    const std::string visit = checkedOutVisit(patient);
    const std::string entry = insertId("MemberTransaction",
        {{"memberId", patient}, {"transAmount", "150"}, {"transType", "Credit"}, {"transDate", day(0)}});
    // One request for each of the three kinds of document. The slips name a visit through appId,
    // while the receipt of a single entry names it through transactionId.
    const std::vector<Json> requests = {
        {{"selectedId", patient}, {"selectedType", "medicineSlip"}, {"useEmail", ""}, {"useContact", ""},
            {"nowBalance", 0}, {"appId", visit}},
        {{"selectedId", patient}, {"selectedType", "paymentSlip"}, {"nowBalance", 0}, {"appId", visit}},
        {{"selectedId", patient}, {"selectedType", "transaction"}, {"nowBalance", -150}, {"transactionId", entry}},
    };
    for (const auto& request : requests) {
        const HttpReply reply = call("share/getPdf", request);
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        const auto buffer = mivora::pdf_buffer::pdfBufferFromJson(reply.data().dump());
        // The size is an ASSERT because the loop below reads the first four bytes by index; it
        // also rules out a near-empty document. A PDF file begins with "%PDF", so those bytes tell
        // it from an error text sent with status 200.
        ASSERT_GT(buffer.pdfServerBuffer.data.size(), 500u);
        std::string head;
        for (std::size_t i = 0; i < 4; ++i)
            head += static_cast<char>(buffer.pdfServerBuffer.data[i]);
        EXPECT_EQ(head, "%PDF") << request["selectedType"];
    }
    // The medicine slip is asked for again, now with an address and sendEmail set. The message is
    // then read from the outbox of the clinic's database through the control channel, where the
    // newest entry is the last.
    Json mail = requests[0];
    mail["useThisEmail"] = "patient@example.in";
    mail["sendEmail"] = true;
    ASSERT_EQ(call("share/getPdf", mail).status, 200);
    const Json outbox = client().control({{"action", "outbox"}, {"dbName", kClinicDb}});
    ASSERT_TRUE(outbox.is_array() && !outbox.empty()) << outbox.dump();
    EXPECT_EQ(outbox.back()["to"], "patient@example.in");

    // A visit or patient that cannot be found gives 404, while a request that is wrong in itself,
    // by its document type or its address, gives 400. The last case names a real patient and
    // visit, so the address is all it can be refused for.
    const std::vector<std::pair<Json, int>> refused = {
        {{{"selectedId", patient}, {"selectedType", "medicineSlip"}, {"appId", "0123456789abcdef01234567"}}, 404},
        {{{"selectedId", patient}, {"selectedType", "../etc"}}, 400},
        {{{"selectedId", "nobody"}, {"selectedType", "medicineSlip"}}, 404},
        {{{"selectedId", patient}, {"selectedType", "medicineSlip"}, {"appId", visit}, {"sendEmail", true},
             {"useThisEmail", "not an address"}},
            400},
    };
    for (const auto& [request, status] : refused)
        EXPECT_EQ(call("share/getPdf", request).status, status) << request.dump();
}

} // namespace
} // namespace server_test
