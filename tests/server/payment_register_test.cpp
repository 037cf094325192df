// The register of payments ("custom/getPayments"): the credits of a date range, a shift and a cabin as the
// register asks for them, each with its patient filled in (a deleted patient too), and the page right of the
// register's screen.

#include "clinic_fixture.h"

#include "data_models.h"

#include <set>

namespace server_test {
namespace {

// Checks which payments the register selects, what each row carries, which requests are refused
// and which access level may read it. The suite setup stores transactions around two days of
// January 2024 and puts a short name in each description. registerWhere() and registerBody() build
// the request, and names() reduces a reply to the set of those names for comparison. The tests
// share the stored payments and add none, so the expected sets hold in any test order.
class PaymentRegisterTest : public ClinicTest {
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base class's function of the same name, so the base setup runs
        // only through this call.
        ClinicTest::SetUpTestSuite();
        const std::string category
            = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        // Read before UPI is added, so the lookup cannot return that one; a test below expects
        // this method to be named Cash.
        cash_ = call("common/getOne", {{"useModel", "PaymentMethod"}}).data()["_id"].get<std::string>();
        upi_ = insertId("PaymentMethod", {{"methodName", "UPI"}});
        // The password is stored so that a test can prove it does not come back with the payments.
        patient_ = insertId("MemberInfo",
            {{"memberName", "Gurpreet"}, {"memberFavourOf", "S/O"}, {"memberFavourName", "Jagjit"},
                {"patientCategory", category}, {"regNo", "R-77"}, {"memberTehsil", "Kharar"},
                {"memberDistrict", "Mohali"}, {"memberDob", "1990-06-15"}, {"memberPassword", "secret@123"}});
        // The cases: name, day, time, amount, type, cabin, method, live.
        struct Entry {
            // Stored as transDescription, by which the tests recognise the payment.
            const char* name;
            const char* day;
            // The time of day as one number, hours, minutes and seconds: 93000 is 09:30:00 and
            // 160001 is one second after 4 PM.
            int time;
            double amount;
            const char* type;
            const char* cabin;
            bool upi;
            int status;
        };
        // atFour and afterFour lie on either side of the shift boundary, one second apart on the
        // clock. dayBefore and dayAfter lie just outside the two main days. debit and deleted fall
        // inside the range, so only their type or status can keep them out.
        const Entry entries[] = {
            {"morning", "2024-01-05", 93000, 500, "Credit", "docA", false, 1},
            {"atFour", "2024-01-05", 160000, 250.5, "Credit", "docB", true, 1},
            {"afterFour", "2024-01-06", 160001, 300, "Credit", "docA", true, 1},
            {"lateNight", "2024-01-06", 235959, 100, "Credit", "docB", false, 1},
            {"debit", "2024-01-05", 100000, 900, "Debit", "docA", false, 1},
            {"deleted", "2024-01-05", 110000, 700, "Credit", "docA", false, 0},
            {"dayBefore", "2024-01-04", 120000, 40, "Credit", "docA", false, 1},
            {"dayAfter", "2024-01-07", 120000, 60, "Credit", "docA", false, 1},
        };
        for (const Entry& e : entries) {
            Json data{{"memberId", patient_}, {"transDate", e.day}, {"transTime", e.time}, {"transAmount", e.amount},
                {"transDescription", e.name}, {"transType", e.type}, {"transSource", "Payment"},
                {"entryType", "Service"}, {"paySortId", e.cabin}, {"transPaymentMethod", e.upi ? upi_ : cash_}};
            const std::string id = insertId("MemberTransaction", data);
            // Entries are stored live and marked deleted by a later update, the same way the
            // patient below is.
            if (e.status == 0)
                call("common/updateOne",
                    {{"useModel", "MemberTransaction"}, {"useUpdateWhere", id}, {"useData", {{"status", 0}}},
                        {"isDelete", true}});
        }
        // A payment of a patient since deleted, without a method.
        const std::string gone = insertId("MemberInfo",
            {{"memberName", "Gone"}, {"memberFavourOf", "S/O"}, {"memberFavourName", "Jagjit"},
                {"patientCategory", category}, {"regNo", "R-78"}, {"memberTehsil", "Kharar"},
                {"memberDistrict", "Mohali"}, {"memberDob", "1990-06-15"}});
        // Deleted before the payment is stored, so that payment refers to a deleted patient from
        // the start.
        call("common/updateOne",
            {{"useModel", "MemberInfo"}, {"useUpdateWhere", gone}, {"useData", {{"status", 0}}}, {"isDelete", true}});
        // No transPaymentMethod is given, so the reply must cope without one. Noon puts it in the
        // first shift, and no other payment uses cabin docC.
        insertId("MemberTransaction",
            {{"memberId", gone}, {"transDate", "2024-01-05"}, {"transTime", 120000}, {"transAmount", 10},
                {"transDescription", "orphan"}, {"transType", "Credit"}, {"transSource", "Direct"},
                {"entryType", "topd"}, {"paySortId", "docC"}});
    }

    // The register's where map: the range clause when asked, the cabin when chosen, credits, live entries.
    static Json registerWhere(const std::string& from, const std::string& till, int shift, const std::string& cabin)
    {
        Json range = Json::array();
        // Both ends are needed; with just one of them the request has no date clause. Both bounds
        // are inclusive, so equal dates select one day.
        if (!from.empty() && !till.empty()) {
            range.push_back({{"transDate", {{"$gte", from}}}});
            range.push_back({{"transDate", {{"$lte", till}}}});
        }
        if (shift != 0) {
            // Shift 1 covers 0 to 160000 and shift 2 covers 160001 to 235959. The times are whole
            // numbers, so no payment falls between the shifts or into both.
            range.push_back({{"transTime", {{"$gte", shift == 1 ? 0 : 160001}}}});
            range.push_back({{"transTime", {{"$lte", shift == 1 ? 160000 : 235959}}}});
        }
        // For 2024-01-05 to 2024-01-06, shift 2 and docA this holds four parts: an inner $and with
        // two date and two time clauses, the cabin, the type and the status.
        Json all = Json::array();
        if (!range.empty())
            all.push_back({{"$and", range}});
        if (!cabin.empty())
            all.push_back({{"paySortId", cabin}});
        all.push_back({{"transType", "Credit"}});
        all.push_back({{"status", 1}});
        return {{"$and", all}};
    }
    // The limit is 0, and the cases expect no next page, so the whole selection has to come in one
    // reply.
    static Json registerBody(const Json& where)
    {
        return {{"useModel", "MemberTransaction"}, {"useSort", "transDate"}, {"useMessage", "Payment Info"},
            {"useWhere", where}, {"useLimit", 0}, {"usePage", 1}};
    }
    // A set ignores order and folds repeated names, so the comparison says which payments came,
    // not how they were sorted.
    static std::set<std::string> names(const HttpReply& reply)
    {
        std::set<std::string> out;
        for (const Json& doc : reply.data()["docs"])
            out.insert(doc["transDescription"].get<std::string>());
        return out;
    }

    static inline std::string cash_, upi_, patient_;
};

TEST_F(PaymentRegisterTest, SelectsTheCreditsOfTheRangeShiftAndCabin)
{
    struct Case {
        const char* what;
        std::string from, till;
        int shift; // 0 whole day, 1 before 4 PM, 2 after 4 PM
        std::string cabin;
        std::set<std::string> expected;
    };
    // Shift 2 for docB from the 4th to the 7th gives only lateNight, because atFour is at 160000
    // and belongs to shift 1. With no dates, shift 1 for docA also reaches dayBefore and dayAfter,
    // while the debit and the deleted entry of that cabin stay out.
    const std::vector<Case> cases = {
        {"two days, whole day", "2024-01-05", "2024-01-06", 0, "",
            {"morning", "atFour", "afterFour", "lateNight", "orphan"}},
        {"before 4 PM takes 16:00:00", "2024-01-05", "2024-01-06", 1, "", {"morning", "atFour", "orphan"}},
        {"after 4 PM starts at 16:00:01", "2024-01-05", "2024-01-06", 2, "", {"afterFour", "lateNight"}},
        {"one cabin", "2024-01-05", "2024-01-06", 0, "docA", {"morning", "afterFour"}},
        {"one cabin after 4 PM", "2024-01-04", "2024-01-07", 2, "docB", {"lateNight"}},
        {"one day", "2024-01-07", "2024-01-07", 0, "", {"dayAfter"}},
        {"no range, a shift", "", "", 1, "docA", {"morning", "dayBefore", "dayAfter"}},
        {"a day without payments", "2024-02-01", "2024-02-01", 0, "", {}},
    };
    for (const Case& c : cases) {
        const HttpReply reply
            = call("custom/getPayments", registerBody(registerWhere(c.from, c.till, c.shift, c.cabin)));
        ASSERT_EQ(reply.status, 200) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(names(reply), c.expected) << c.what;
        EXPECT_EQ(reply.data()["hasNextPage"], false) << c.what;
    }
}

// Decodes the reply through the data model instead of reading raw fields, so a shape the model
// cannot take fails here as well.
TEST_F(PaymentRegisterTest, EachPaymentCarriesItsPatientDeletedOrNotAndDecodes)
{
    const HttpReply reply = call("custom/getPayments", registerBody(registerWhere("2024-01-05", "2024-01-05", 0, "")));
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const auto rows = mivora::payment_transaction::paymentTransactionFromJson(reply.data()["docs"].dump());
    // The 5th holds five payments; the debit and the deleted one drop out, which leaves three.
    ASSERT_EQ(rows.size(), 3u);
    std::set<std::string> seen;
    for (const auto& row : rows) {
        seen.insert(row.transDescription);
        ASSERT_TRUE(row.memberId.has_value()) << row.transDescription;
        if (row.transDescription == "orphan") {
            EXPECT_EQ(row.memberId->memberName, "Gone");
            EXPECT_EQ(row.memberId->regNo, "R-78");
            // A payment stored without a method must decode to an empty optional.
            EXPECT_FALSE(row.transPaymentMethod.has_value());
            // The checks that follow are for the other patient and for payments that have a
            // method.
            continue;
        }
        EXPECT_EQ(row.memberId->memberName, "Gurpreet");
        EXPECT_EQ(row.memberId->memberTehsil, "Kharar");
        EXPECT_EQ(row.memberId->memberDob.toDateText(), "1990-06-15");
        ASSERT_TRUE(row.transPaymentMethod.has_value());
        // Of this day's credits only atFour was stored with the UPI id.
        EXPECT_EQ(row.transPaymentMethod->methodName, row.transDescription == "atFour" ? "UPI" : "Cash");
    }
    EXPECT_EQ(seen, (std::set<std::string>{"morning", "atFour", "orphan"}));
    // The patient's password never travels with it.
    EXPECT_EQ(reply.body.indexOf("secret@123"), -1);
    // Where the patient is filled in, the password field is expected to be there but empty.
    for (const Json& doc : reply.data()["docs"]) {
        if (doc["memberId"].is_object()) {
            EXPECT_EQ(doc["memberId"]["memberPassword"], "");
        }
    }
}

TEST_F(PaymentRegisterTest, RefusesMalformedRequests)
{
    // Each body has one thing wrong: the model, the type of the where value, or the operator
    // inside it.
    const std::vector<std::pair<const char*, Json>> cases = {
        {"another model", {{"useModel", "MemberInfo"}, {"useWhere", Json::object()}}},
        {"a where that is not a map", {{"useModel", "MemberTransaction"}, {"useWhere", "transType"}}},
        {"an unknown operator", {{"useModel", "MemberTransaction"}, {"useWhere", {{"transTime", {{"$where", 1}}}}}}},
    };
    for (const auto& [what, body] : cases) {
        const HttpReply reply = call("custom/getPayments", body);
        EXPECT_EQ(reply.status, 400) << what << ": " << reply.body.toStdString();
    }
}

TEST_F(PaymentRegisterTest, OnlyLevelsWithTheRegisterScreenReadIt)
{
    // This level has the register's screen switched off, the one setting the second half of the
    // test changes.
    const std::string level
        = insertId("AccessLevel", {{"accessName", "Reception Night"}, {"pageControls", {{"opdRegister", false}}}});
    insertId("AdminStaff",
        {{"staffName", "Night Desk"}, {"staffContact", "9000000055"}, {"staffPassword", "night@123"},
            {"accessLevel", level}});
    const std::string night = client().signIn("9000000055", "night@123");
    // Without this check a failed sign-in could be mistaken for the refusal tested below.
    ASSERT_FALSE(night.empty());
    // The same body and token serve both requests, so only the change of level can turn the 403
    // into a 200.
    const Json body = registerBody(registerWhere("2024-01-05", "2024-01-06", 0, ""));
    const HttpReply refused = client().api("custom/getPayments", body, night);
    EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
    EXPECT_EQ(refused.message(), "ForbiddenError: This Screen Is Not Allowed For Your Access Level");

    // Given the screen, the same member reads the register.
    call("common/updateOne",
        {{"useModel", "AccessLevel"}, {"useUpdateWhere", level},
            {"useData", {{"pageControls", {{"opdRegister", true}}}}}, {"skipMiddleWare", true}});
    // No new sign-in comes between, so the changed level must take effect for a token already
    // issued.
    EXPECT_EQ(client().api("custom/getPayments", body, night).status, 200);
}

} // namespace
} // namespace server_test
