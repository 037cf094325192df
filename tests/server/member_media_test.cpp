// What the prescription page relies on of the server for a patient's media: a record dated by the day sent,
// the lists of one kind newest day first with the deleted ones left out, the soft delete with its message and
// the delete right.

#include "server_harness.h"

#include <gtest/gtest.h>

namespace server_test {
namespace {

class MemberMediaTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new ServerProcess({true, false, {QStringLiteral("--demo")}, {}});
        client_ = new HttpClient(server_->baseUrl());
        auto signIn
            = [](const char* user) { return client_->signIn(user, MIVORA_DEMO_PASSWORD, "91", MIVORA_DEMO_CONTACT); };
        owner_ = signIn(MIVORA_DEMO_USER);
        doctor_ = signIn("9876543211");
        desk_ = signIn("9876543220");
        const Json category = as(owner_, "common/getOne", {{"useModel", "PatientCategory"}}).data();
        patient_ = as(owner_, "common/insertOne",
            {{"useModel", "MemberInfo"},
                {"useData", {{"memberName", "Media Patient"}, {"patientCategory", category["_id"]}, {"regNo", "M-1"}}}})
                       .data()
                       .value("_id", std::string());
        ASSERT_FALSE(patient_.empty());
    }
    static void TearDownTestSuite()
    {
        delete client_;
        delete server_;
    }

    static HttpReply as(const std::string& token, const std::string& operation, const Json& body)
    {
        return client_->api(operation, body, token, operation == "common/updateOne" ? "PUT" : "POST");
    }
    // The record of an uploaded file, as the page sends it.
    static HttpReply record(const std::string& token, const std::string& file, const char* kind, const char* day)
    {
        return as(token, "common/insertOne",
            {{"useModel", "MemberMedia"}, {"useWhere", Json::object()},
                {"useData",
                    {{"profileImage", file}, {"memberId", patient_}, {"entryType", kind}, {"mediaDate", day}}}});
    }
    static std::vector<std::string> listed(const char* kind)
    {
        const HttpReply reply = as(doctor_, "common/getAll",
            {{"useModel", "MemberMedia"}, {"useMessage", "Media Info"}, {"useSort", {{"mediaDate", -1}}},
                {"useLimit", 20}, {"usePage", 1},
                {"useWhere",
                    {{"$and", Json::array({{{"memberId", patient_}}, {{"entryType", kind}}, {{"status", 1}}})}}}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        std::vector<std::string> files;
        for (const Json& doc : reply.data()["docs"])
            files.push_back(doc["profileImage"].get<std::string>() + "@" + doc["mediaDate"].get<std::string>());
        return files;
    }

    static inline ServerProcess* server_ = nullptr;
    static inline HttpClient* client_ = nullptr;
    static inline std::string owner_, doctor_, desk_, patient_;
};

TEST_F(MemberMediaTest, RecordsAreListedByKindNewestDayFirstAndASoftDeleteHidesThem)
{
    for (const auto& [file, kind, day] :
        std::vector<std::tuple<const char*, const char*, const char*>>{{"b1.webp", "Before", "2026-03-01"},
            {"b2.webp", "Before", "2026-03-07"}, {"a1.webp", "After", "2026-03-05"},
            {"w1.png", "Writing", "2026-03-07"}, {"b3.webp", "Before", "2026-03-03"}}) {
        const HttpReply reply = record(doctor_, file, kind, day);
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        const Json stored = reply.data();
        EXPECT_EQ(stored["status"], 1);
        EXPECT_EQ(stored["remarks"], ""); // every key present
        EXPECT_EQ(stored["mediaDate"], std::string(day) + "T00:00:00.000Z");
    }
    EXPECT_EQ(listed("Before"),
        (std::vector<std::string>{"b2.webp@2026-03-07T00:00:00.000Z", "b3.webp@2026-03-03T00:00:00.000Z",
            "b1.webp@2026-03-01T00:00:00.000Z"}));
    EXPECT_EQ(listed("After"), (std::vector<std::string>{"a1.webp@2026-03-05T00:00:00.000Z"}));
    EXPECT_EQ(listed("Writing"), (std::vector<std::string>{"w1.png@2026-03-07T00:00:00.000Z"}));

    const Json before
        = as(doctor_, "common/getOne", {{"useModel", "MemberMedia"}, {"useWhere", {{"profileImage", "b3.webp"}}}})
              .data();
    const Json remove{{"useModel", "MemberMedia"}, {"useWhere", Json::object()}, {"useMessage", "Media Entry"},
        {"useData", {{"status", 0}}}, {"useUpdateWhere", before["_id"]}, {"skipMiddleWare", true}, {"isDelete", true}};
    // The cabin and the front desk have no delete right in the demo clinic: nothing changes.
    for (const std::string* token : {&doctor_, &desk_}) {
        const HttpReply refused = as(*token, "common/updateOne", remove);
        EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
    }
    EXPECT_EQ(listed("Before").size(), 3u);

    const HttpReply deleted = as(owner_, "common/updateOne", remove);
    ASSERT_EQ(deleted.status, 200) << deleted.body.toStdString();
    EXPECT_EQ(deleted.message(), "Media Entry Deleted Successfully");
    EXPECT_EQ(deleted.data()["status"], 0);
    EXPECT_EQ(listed("Before"),
        (std::vector<std::string>{"b2.webp@2026-03-07T00:00:00.000Z", "b1.webp@2026-03-01T00:00:00.000Z"}));
}

} // namespace
} // namespace server_test
