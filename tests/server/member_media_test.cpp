// What the prescription page relies on of the server for a patient's media: a record dated by the day sent,
// the lists of one kind newest day first with the deleted ones left out, the soft delete with its message and
// the delete right, and a drawing's upload that replaces the files of its earlier forms.

#include "server_harness.h"

#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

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

// The upload of a drawing changed after an answer was lost names the request keys of the uploads of its
// earlier forms: their files leave the folder and the live records that named them name the new file. A key of
// another member's, or one that stored nothing, replaces nothing; a member who may not edit records is refused
// the replacement, and nothing of it is kept.
TEST_F(MemberMediaTest, ADrawingsUploadReplacesTheFilesOfItsEarlierForms)
{
    const auto uploadTo = [](const QString& folder, const std::string& token, const QByteArray& key,
                              const QByteArrayList& replaces, char fill) {
        QByteArray body = "--rb\r\nContent-Disposition: form-data; name=\"mediaFile\"\r\n\r\n"
            + QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(300, fill);
        for (const QByteArray& replaced : replaces)
            body += "\r\n--rb\r\nContent-Disposition: form-data; name=\"replaces\"\r\n\r\n" + replaced;
        body += "\r\n--rb--\r\n";
        return client_->raw(QStringLiteral("tarnWell/_api/common/media/") + folder, "POST", body,
            "multipart/form-data; boundary=rb", token, {{"Idempotency-Key", key}});
    };
    const auto upload = [&](const std::string& token, const QByteArray& key, const QByteArrayList& replaces,
                            char fill) { return uploadTo(QStringLiteral("documents"), token, key, replaces, fill); };
    const auto onDisk = [](const std::string& name) {
        QDirIterator files(server_->dataFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            if (QFileInfo(files.next()).fileName() == QString::fromStdString(name))
                return true;
        }
        return false;
    };
    const auto fileOf = [](const std::string& recordId) {
        return as(owner_, "common/getOne", {{"useModel", "MemberMedia"}, {"useWhere", {{"_id", recordId}}}})
            .data()["profileImage"];
    };

    const HttpReply first = upload(doctor_, "pad-first", {}, '\x01');
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const std::string firstFile = first.data().get<std::string>();
    const std::string recordId = record(doctor_, firstFile, "Writing", "2026-03-09").data()["_id"].get<std::string>();
    const HttpReply second = upload(doctor_, "pad-second", {"pad-first", "pad-never-sent"}, '\x02');
    ASSERT_EQ(second.status, 200) << second.body.toStdString();
    const std::string secondFile = second.data().get<std::string>();
    EXPECT_EQ(fileOf(recordId), secondFile);
    EXPECT_FALSE(onDisk(firstFile));
    EXPECT_TRUE(onDisk(secondFile));
    // Sent again as it was: the first answer, nothing replaced twice.
    const HttpReply repeated = upload(doctor_, "pad-second", {"pad-first", "pad-never-sent"}, '\x02');
    EXPECT_EQ(repeated.data(), secondFile);

    // A profile picture replaces nothing, and an upload names at most eight earlier ones: both are refused, the
    // doctor's file where it is.
    struct Refused {
        const char* what;
        QString folder;
        QByteArrayList replaces;
        const char* message;
    };
    const std::vector<Refused> refusals{
        {"picture", QStringLiteral("profilePicture"), {"pad-second"},
            "ValidationError: Only Documents Can Be Replaced"},
        {"nine-earlier", QStringLiteral("documents"), {"pad-second", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"},
            "ValidationError: Invalid replaces"},
    };
    for (const Refused& r : refusals) {
        const HttpReply reply = uploadTo(r.folder, doctor_, QByteArray("refused-") + r.what, r.replaces, '\x06');
        EXPECT_EQ(reply.message(), r.message) << r.what << ": " << reply.body.toStdString();
        EXPECT_EQ(fileOf(recordId), secondFile) << r.what;
        EXPECT_TRUE(onDisk(secondFile)) << r.what;
    }

    // The desk's upload naming the doctor's key: the doctor's file stays where it is.
    const HttpReply desks = upload(desk_, "desk-pad", {"pad-second"}, '\x03');
    ASSERT_EQ(desks.status, 200) << desks.body.toStdString();
    EXPECT_EQ(fileOf(recordId), secondFile);
    EXPECT_TRUE(onDisk(secondFile));

    // A member who adds but may not edit: refused, the record and its file as they were, the new file not kept.
    const std::string level = as(owner_, "common/insertOne",
        {{"useModel", "AccessLevel"},
            {"useData",
                {{"accessName", "Adds Only"}, {"activityControls", {{"add_data", true}, {"edit_data", false}}}}}})
                                  .data()["_id"]
                                  .get<std::string>();
    ASSERT_EQ(as(owner_, "common/insertOne",
                  {{"useModel", "AdminStaff"},
                      {"useData",
                          {{"staffName", "Adds Only"}, {"staffContact", "9500000071"}, {"staffPassword", "adds@071"},
                              {"accessLevel", level}}}})
                  .status,
        200);
    const std::string adder = client_->signIn("9500000071", "adds@071", "91", MIVORA_DEMO_CONTACT);
    const HttpReply own = upload(adder, "adder-first", {}, '\x04');
    ASSERT_EQ(own.status, 200) << own.body.toStdString();
    const std::string ownFile = own.data().get<std::string>();
    const std::string ownRecord = record(adder, ownFile, "Writing", "2026-03-09").data()["_id"].get<std::string>();
    const HttpReply refused = upload(adder, "adder-second", {"adder-first"}, '\x05');
    EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
    EXPECT_EQ(fileOf(ownRecord), ownFile);
    EXPECT_TRUE(onDisk(ownFile));
    const HttpReply afterRefusal = upload(adder, "adder-second", {"adder-first"}, '\x05');
    EXPECT_EQ(afterRefusal.status, 403) << "a refused send keeps nothing";
}

} // namespace
} // namespace server_test
