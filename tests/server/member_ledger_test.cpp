// What a patient's profile and ledger rely on of the server: a ledger read without a limit holds every active
// entry (the balance is summed from it), the ledger's page requests page, an entry as the ledger form sends it is
// stored with its types converted and refused when its amount is no number, and the medical record is written
// once per patient by a member with the edit right only.

#include "server_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace server_test {
namespace {

// Drives a running demo server over HTTP and checks the answers about ledger entries and medical
// records. One server process and one client are started for the suite and shared by its tests, so
// whatever a test stores is still there for the next one. For that reason the tests that need a
// known number of entries or records create a patient of their own, and the typed-entry test
// compares a count taken before with one taken after. Requests go through the helper that picks
// the HTTP verb, with the token of the owner, the front desk or a member made within the test
// deciding the rights.
class MemberLedgerTest : public testing::Test {
protected:
    // The order matters: the client needs the address of the started server, and newPatient reads
    // both owner_ and category_, so the sign-in and the category lookup come before it.
    static void SetUpTestSuite()
    {
        server_ = new ServerProcess({true, false, {QStringLiteral("--demo")}, {}});
        client_ = new HttpClient(server_->baseUrl());
        owner_ = signIn(MIVORA_DEMO_USER);
        desk_ = signIn("9876543220");
        const Json category = as(owner_, "common/getOne", {{"useModel", "PatientCategory"}}).data();
        category_ = category.value("_id", std::string());
        patient_ = newPatient("Ledger Patient", "L-1");
        method_ = as(owner_, "common/getOne", {{"useModel", "PaymentMethod"}}).data().value("_id", std::string());
        ASSERT_FALSE(method_.empty());
    }
    static void TearDownTestSuite()
    {
        delete client_;
        delete server_;
    }

    static std::string signIn(const char* user)
    {
        return client_->signIn(user, MIVORA_DEMO_PASSWORD, "91", MIVORA_DEMO_CONTACT);
    }
    // The verb follows from the operation name: common/updateOne goes out as PUT, and everything
    // else as POST, custom/updateMedicalInfo included.
    static HttpReply as(const std::string& token, const std::string& operation, const Json& body)
    {
        return client_->api(operation, body, token, operation == "common/updateOne" ? "PUT" : "POST");
    }
    // Checks with EXPECT because gtest's ASSERT macros return without a value and do not compile
    // in a function that returns a string. Callers pass a different regNo for each patient, L-1 to
    // L-4.
    static std::string newPatient(const char* name, const char* regNo)
    {
        const HttpReply reply = as(owner_, "common/insertOne",
            {{"useModel", "MemberInfo"},
                {"useData", {{"memberName", name}, {"patientCategory", category_}, {"regNo", regNo}}}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.data().value("_id", std::string());
    }
    // The ledger page's request of one page (or, with limit 0, the profile's request of every entry).
    static Json ledgerQuery(const std::string& member, int limit, int page)
    {
        // The status 1 condition is what leaves deleted entries out. The same body also serves
        // inserts and edits, which add useData and, for an edit, useUpdateWhere to it.
        return {{"useModel", "MemberTransaction"}, {"useSort", {{"transDate", -1}}}, {"useMessage", "Ledger Entry"},
            {"useWhere", {{"$and", Json::array({{{"memberId", member}}, {{"status", 1}}})}}}, {"useLimit", limit},
            {"usePage", page}};
    }
    // The query part names patient_ whatever the entry says; the entry itself belongs to the
    // memberId in data, which may be another patient.
    static HttpReply insertEntry(const std::string& token, const Json& data)
    {
        Json body = ledgerQuery(patient_, 20, 1);
        body["useData"] = data;
        return as(token, "common/insertOne", body);
    }

    static inline ServerProcess* server_ = nullptr;
    static inline HttpClient* client_ = nullptr;
    static inline std::string owner_, desk_, category_, patient_, method_;
};

TEST_F(MemberLedgerTest, ALedgerReadWithoutLimitHoldsEveryActiveEntryWhilePagesStopAtTheirSize)
{
    // A patient of its own keeps the counts of 45 and 44 free of entries stored by other tests.
    const std::string member = newPatient("Long Ledger", "L-2");
    // 45 entries, one of them deleted afterwards: the sum the test keeps is the oracle of the balance.
    double debits = 0;
    double credits = 0;
    std::string deletedId;
    for (int i = 0; i < 45; ++i) {
        // Every third entry is a credit, so i = 0, 3, ... 42 gives 15 credits and the other 30 are
        // debits.
        const bool credit = i % 3 == 0;
        // Amounts run from 10.25 to 54.25. A quarter is exact in binary, so the sums come out the
        // same in whatever order the server returns the entries.
        const double amount = 10.25 + i;
        Json data{{"memberId", member}, {"transType", credit ? "Credit" : "Debit"}, {"transAmount", amount},
            {"transDate", "2026-02-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1)},
            {"transSource", "Direct"}, {"transTime", 101010}};
        if (credit)
            data["transPaymentMethod"] = method_;
        Json body = ledgerQuery(member, 20, 1);
        body["useData"] = data;
        const HttpReply stored = as(owner_, "common/insertOne", body);
        ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
        // The entry to be deleted is a debit of 17.25. It skips the sums here although it is
        // deleted after the loop, leaving credits of 468.75 and debits of 965.25 as the expected
        // totals.
        if (i == 7) {
            deletedId = stored.data()["_id"].get<std::string>();
            continue;
        }
        (credit ? credits : debits) += amount;
    }
    // Deleting is an update that sets status to 0, sent with the isDelete flag.
    const HttpReply removed = as(owner_, "common/updateOne",
        {{"useModel", "MemberTransaction"}, {"useUpdateWhere", deletedId}, {"useData", {{"status", 0}}},
            {"isDelete", true}, {"skipMiddleWare", true}});
    ASSERT_EQ(removed.status, 200) << removed.body.toStdString();

    const HttpReply all = as(desk_, "common/getAll",
        {{"useModel", "MemberTransaction"}, {"useMessage", "Ledger Entry"},
            {"useWhere", {{"$and", Json::array({{{"memberId", member}}, {{"status", 1}}})}}}, {"useLimit", 0}});
    ASSERT_EQ(all.status, 200) << all.body.toStdString();
    // 45 stored less the deleted one. This is more than two pages of 20, so a page size applied in
    // spite of limit 0 would show here.
    ASSERT_EQ(all.data()["docs"].size(), 44u);
    EXPECT_EQ(all.data()["hasNextPage"], false);
    double sumDebits = 0;
    double sumCredits = 0;
    for (const Json& entry : all.data()["docs"]) {
        EXPECT_EQ(entry["memberId"], member);
        EXPECT_NE(entry["_id"], deletedId);
        (entry["transType"] == "Credit" ? sumCredits : sumDebits) += entry["transAmount"].get<double>();
    }
    EXPECT_DOUBLE_EQ(sumDebits, debits);
    EXPECT_DOUBLE_EQ(sumCredits, credits);

    // The ledger page's pages: 20, 20, 4, newest day first, no entry twice.
    std::vector<std::string> seen;
    // Dates are compared as text, which for year-first dates is also their order in time; "9999"
    // sorts after any day of 2026, so the first entry passes.
    std::string lastDay = "9999";
    for (int page = 1; page <= 3; ++page) {
        const HttpReply reply = as(desk_, "common/getAll", ledgerQuery(member, 20, page));
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        EXPECT_EQ(reply.data()["docs"].size(), page < 3 ? 20u : 4u) << page;
        EXPECT_EQ(reply.data()["hasNextPage"], page < 3) << page;
        for (const Json& entry : reply.data()["docs"]) {
            const std::string day = entry["transDate"].get<std::string>();
            // Less or equal, since two entries may fall on the same day.
            EXPECT_LE(day, lastDay);
            lastDay = day;
            const std::string id = entry["_id"].get<std::string>();
            // Entries of the same day have no order from the sort key alone, so one could turn up
            // on two pages if ties were broken differently between requests.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0) << id;
            seen.push_back(id);
        }
    }
    // Together with the check for repeats, 44 ids mean that no entry was skipped between pages.
    EXPECT_EQ(seen.size(), 44u);
}

TEST_F(MemberLedgerTest, AnEntryAsTheLedgerFormSendsItIsStoredTypedAndABadOneWritesNothing)
{
    // Amount and time go out as text, the way a form holds them.
    const HttpReply stored = insertEntry(desk_,
        {{"profileImage", ""}, {"memberId", patient_}, {"transType", "Credit"}, {"transDate", "2026-03-04"},
            {"transAmount", "500.50"}, {"transPaymentMethod", method_}, {"transDescription", "Paid at desk"},
            {"transSource", "Direct"}, {"transTime", "093005"}, {"paySortId", "cabin-2"}});
    ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
    const Json entry = stored.data();
    EXPECT_EQ(entry["transAmount"], 500.5);
    // The time becomes a number, so "093005" loses its leading zero.
    EXPECT_EQ(entry["transTime"], 93005);
    EXPECT_EQ(entry["transDate"], "2026-03-04T00:00:00.000Z");
    // The method was sent as a bare id and comes back as an object that carries its _id.
    EXPECT_EQ(entry["transPaymentMethod"]["_id"], method_);
    EXPECT_EQ(entry["paySortId"], "cabin-2");
    EXPECT_EQ(entry["status"], 1);

    // The edit of a debit: the form sends no method; the type, source and time stay.
    const HttpReply debit = insertEntry(owner_,
        {{"memberId", patient_}, {"transType", "Debit"}, {"transDate", "2026-03-01"}, {"transAmount", 280},
            {"transSource", "Visit"}, {"transTime", 80000}, {"entryType", "Service"}});
    ASSERT_EQ(debit.status, 200) << debit.body.toStdString();
    Json edit = ledgerQuery(patient_, 20, 1);
    edit["useData"] = {{"profileImage", ""}, {"memberId", patient_}, {"transType", "Debit"},
        {"transDate", "2026-03-02"}, {"transAmount", "300"}, {"transDescription", "Corrected"}};
    edit["useUpdateWhere"] = debit.data()["_id"];
    const HttpReply edited = as(desk_, "common/updateOne", edit);
    ASSERT_EQ(edited.status, 200) << edited.body.toStdString();
    EXPECT_EQ(edited.data()["transType"], "Debit");
    // Source and time were not part of the edit, so their old values show that an update leaves
    // unsent fields alone.
    EXPECT_EQ(edited.data()["transSource"], "Visit");
    EXPECT_EQ(edited.data()["transTime"], 80000);
    EXPECT_EQ(edited.data()["transAmount"], 300.0);
    EXPECT_TRUE(edited.data()["transPaymentMethod"].is_null());

    const auto count = [] { return as(owner_, "common/getAll", ledgerQuery(patient_, 0, 1)).data()["docs"].size(); };
    const std::size_t before = count();
    struct Case {
        const char* name;
        Json data;
    };
    // "12abc" and "9:30" begin with digits, so a conversion that stops at the first bad character
    // would accept them as 12 and 9.
    const std::vector<Case> refused{
        {"an amount that is no number", {{"memberId", patient_}, {"transType", "Credit"}, {"transAmount", "12abc"}}},
        {"a date that is no date", {{"memberId", patient_}, {"transType", "Credit"}, {"transDate", "4th of March"}}},
        {"a time that is no time", {{"memberId", patient_}, {"transType", "Credit"}, {"transTime", "9:30"}}},
        {"a method that does not exist",
            {{"memberId", patient_}, {"transType", "Credit"}, {"transPaymentMethod", "0123456789abcdef01234567"}}},
        {"a method given as a query", {{"memberId", patient_}, {"transPaymentMethod", {{"$ne", ""}}}}},
    };
    for (const Case& c : refused) {
        const HttpReply reply = insertEntry(desk_, c.data);
        EXPECT_EQ(reply.status, 400) << c.name << ": " << reply.body.toStdString();
    }
    // Catches an entry that was stored in spite of the 400.
    EXPECT_EQ(count(), before);
}

TEST_F(MemberLedgerTest, AMemberIdThatIsAQueryTextMatchesNoEntryOfAnyOtherPatient)
{
    const std::string member = newPatient("Other Ledger", "L-3");
    // Without a stored entry the empty lists below would prove nothing.
    ASSERT_EQ(insertEntry(owner_, {{"memberId", member}, {"transType", "Debit"}, {"transAmount", 5}}).status, 200);
    // The texts try a closing single quote, a wildcard, and the patient's real id followed by a
    // closing double quote. Each must be taken as a plain value: status 200 and no match, not an
    // error.
    for (const Json& where :
        {Json{{"memberId", "' OR 1=1 --"}}, Json{{"memberId", "%"}}, Json{{"memberId", member + "\" OR \"1\"=\"1"}}}) {
        const HttpReply reply = as(desk_, "common/getAll",
            {{"useModel", "MemberTransaction"}, {"useWhere", {{"$and", Json::array({where, {{"status", 1}}})}}},
                {"useLimit", 0}});
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        EXPECT_TRUE(reply.data()["docs"].empty()) << where.dump();
    }
}

TEST_F(MemberLedgerTest, TheMedicalRecordIsWrittenOncePerPatientAndOnlyWithTheEditRight)
{
    const std::string member = newPatient("Medical Patient", "L-4");
    const auto record = [&member] {
        return as(desk_, "common/getOne",
            {{"useModel", "MedicalRecord"}, {"useWhere", {{"patient", member}}}, {"useMessage", "Medical Info"}});
    };
    const HttpReply none = record();
    ASSERT_EQ(none.status, 200) << none.body.toStdString();
    // A patient without a record is answered with 200 and null data, not with 404.
    EXPECT_TRUE(none.data().is_null());

    // A level without the edit right, made by the owner.
    const HttpReply level = as(owner_, "common/insertOne",
        {{"useModel", "AccessLevel"},
            {"useData",
                {{"accessName", "Viewer"}, {"status", 1},
                    {"activityControls", {{"add_data", true}, {"edit_data", false}, {"delete_data", false}}}}}});
    ASSERT_EQ(level.status, 200) << level.body.toStdString();
    const HttpReply viewer = as(owner_, "common/insertOne",
        {{"useModel", "AdminStaff"},
            {"useData",
                {{"staffName", "Viewer"}, {"staffContact", "9876543290"}, {"staffPassword", MIVORA_DEMO_PASSWORD},
                    {"accessLevel", level.data()["_id"]}}}});
    ASSERT_EQ(viewer.status, 200) << viewer.body.toStdString();
    const std::string viewerToken = signIn("9876543290");
    ASSERT_FALSE(viewerToken.empty());

    // The desk later saves this same body successfully, so the viewer's refusal comes from the
    // rights and not from the content.
    const Json body{{"patient", member}, {"complaints", "Headache"}, {"history", "Migraine since 2019"}};
    EXPECT_EQ(as(viewerToken, "custom/updateMedicalInfo", body).status, 403);
    EXPECT_TRUE(record().data().is_null());

    struct Case {
        const char* name;
        Json body;
        int status;
    };
    // A value of the wrong type in a text field gives 400; a patient that is missing, unknown or
    // not an id gives 404.
    const std::vector<Case> refused{
        {"complaints that are no text", {{"patient", member}, {"complaints", 12}, {"history", ""}}, 400},
        {"a history that is a map", {{"patient", member}, {"history", {{"$set", "x"}}}}, 400},
        {"no patient", {{"complaints", "Cough"}}, 404},
        {"an unknown patient", {{"patient", "0123456789abcdef01234567"}, {"complaints", "Cough"}}, 404},
        {"a patient given as a query", {{"patient", {{"$ne", ""}}}, {"complaints", "Cough"}}, 404},
    };
    for (const Case& c : refused)
        EXPECT_EQ(as(desk_, "custom/updateMedicalInfo", c.body).status, c.status) << c.name;
    EXPECT_TRUE(record().data().is_null());

    // The first save creates the record and the second must overwrite it, so 2018 is the year read
    // back.
    for (const char* history : {"Migraine since 2019", "Migraine since 2018"}) {
        Json changed = body;
        changed["history"] = history;
        const HttpReply saved = as(desk_, "custom/updateMedicalInfo", changed);
        ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
        EXPECT_EQ(saved.message(), "Medical Info Updated Successfully");
    }
    const HttpReply stored = record();
    EXPECT_EQ(stored.data()["complaints"], "Headache");
    EXPECT_EQ(stored.data()["history"], "Migraine since 2018");
    // Has no status condition and no limit, so a second record made by the second save would be
    // counted here.
    const HttpReply all = as(
        owner_, "common/getAll", {{"useModel", "MedicalRecord"}, {"useWhere", {{"patient", member}}}, {"useLimit", 0}});
    EXPECT_EQ(all.data()["docs"].size(), 1u);
}

} // namespace
} // namespace server_test
