// "common/updateOne": writes by "_id" only, soft deletes, unknown records, passwords and sign-in revocation.

#include "clinic_fixture.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QUrl>

#include <set>

namespace server_test {
namespace {

// Sends updates to a running server and reads the records back with separate requests, so that
// both the reply and the stored state are checked. The tests that change a record insert it first
// and address it by the id they got. The staff test follows one person's sign-in tokens through a
// password change and a sign-out, and the last test posts inserts side by side instead of updates.
class UpdateTest : public ClinicTest {
protected:
    static HttpReply update(const Json& body) { return call("common/updateOne", body); }
};

TEST_F(UpdateTest, SoftDeleteKeepsTheRecordWithStatusZero)
{
    const std::string id = insertId("GeneralNote", {{"noteTitle", "Old"}, {"noteBody", "x"}});
    // Only "useUpdateWhere" picks the record. "isDelete" goes with the "Deleted" wording of the
    // reply; the update further down, sent without it, is answered with "Updated".
    const HttpReply deleted
        = update({{"useModel", "GeneralNote"}, {"useWhere", {{"status", 1}}}, {"useMessage", "Note Info"},
            {"useData", {{"status", 0}}}, {"useUpdateWhere", id}, {"skipMiddleWare", true}, {"isDelete", true}});
    ASSERT_EQ(deleted.status, 200);
    EXPECT_EQ(deleted.message(), "Note Info Deleted Successfully");
    EXPECT_EQ(deleted.data()["status"], 0);

    const Json live = call("common/getAll", {{"useModel", "GeneralNote"}, {"useWhere", {{"status", 1}}}}).data();
    for (const auto& row : live["docs"])
        EXPECT_NE(row["_id"], id);
    // Read by "_id" with no condition on the status, the record is still there with its title, so
    // the delete changed the status and removed nothing.
    const Json kept = call("common/getOne", {{"useModel", "GeneralNote"}, {"useWhere", {{"_id", id}}}}).data();
    EXPECT_EQ(kept["noteTitle"], "Old");
    EXPECT_EQ(kept["status"], 0);
}

TEST_F(UpdateTest, WritesGoByIdentifierOnlyAndIgnoreCopiedListKeys)
{
    const std::string first = insertId("ChronicSeries", {{"useSeries", "A"}, {"limitFrom", 1}, {"limitTill", 100}});
    const std::string second = insertId("ChronicSeries", {{"useSeries", "B"}, {"limitFrom", 101}, {"limitTill", 200}});
    const Json before = call("common/getOne", {{"useModel", "ChronicSeries"}, {"useWhere", {{"_id", first}}}}).data();
    // The body points at the second series twice, in "useWhere" and in the "_id" of the data,
    // while "useUpdateWhere" names the first. If either were followed, the second series would
    // lose its 200 or the first its identity.
    const HttpReply reply = update({{"useModel", "ChronicSeries"}, {"useSort", "seriesStatus"},
        {"useWhere", {{"useSeries", "B"}}}, {"useLimit", 1}, {"usePage", 9}, {"useMessage", "Chronic Series"},
        {"useData", {{"limitTill", "900"}, {"_id", second}, {"createdAt", "2000-01-01"}, {"unknownKey", 1}}},
        {"useUpdateWhere", first}});
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_EQ(reply.message(), "Chronic Series Updated Successfully");
    const Json after = reply.data();
    EXPECT_EQ(after["_id"], first);
    // The limit was sent as the text "900" and comes back as a number.
    EXPECT_EQ(after["limitTill"], 900);
    EXPECT_EQ(after["createdAt"], before["createdAt"]);
    EXPECT_FALSE(after.contains("unknownKey"));
    // Comparing as text orders date-times only while both have the same fixed-width layout. Equal
    // values pass, since the insert and the update may fall in the same instant.
    EXPECT_GE(after["updatedAt"].get<std::string>(), before["updatedAt"].get<std::string>());
    const Json untouched
        = call("common/getOne", {{"useModel", "ChronicSeries"}, {"useWhere", {{"_id", second}}}}).data();
    EXPECT_EQ(untouched["limitTill"], 200);
}

TEST_F(UpdateTest, UnknownOrMalformedRecordIdentifiers)
{
    struct Case {
        Json target;
        int status;
        const char* message;
    };
    // The first target has the right form, 24 hex digits, but no record, hence 404 and not 400.
    // The object shows that a query operator is not taken in place of an identifier.
    const std::vector<Case> cases = {
        {"0123456789abcdef01234567", 404, "NotFoundError: Record Not Found"},
        {"abc", 400, "ValidationError: Invalid Record Id"},
        {nullptr, 400, "ValidationError: Invalid Record Id"},
        {{{"$ne", ""}}, 400, "ValidationError: Invalid Record Id"},
    };
    for (const auto& c : cases) {
        Json body = {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", "x"}}}};
        // A null target stands for a request without the key at all.
        if (!c.target.is_null())
            body["useUpdateWhere"] = c.target;
        const HttpReply reply = update(body);
        EXPECT_EQ(reply.status, c.status) << c.target.dump();
        EXPECT_EQ(reply.message(), c.message) << c.target.dump();
    }
}

TEST_F(UpdateTest, StaffPasswordIsHashedAndEmptySessionListSignsOut)
{
    const std::string levelId = call("common/getOne", {{"useModel", "AccessLevel"}, {"useWhere", {{"status", 3}}}})
                                    .data()["_id"]
                                    .get<std::string>();
    const std::string nurseId = insertId("AdminStaff",
        {{"profileImage", ""}, {"accessLevel", levelId}, {"staffName", "Nurse"}, {"staffContact", "9000000010"},
            {"staffPassword", "first@1"}});
    // Taken before the password changes, so that the same token can be tried again afterwards.
    std::string nurseToken = client().signIn("9000000010", "first@1");
    ASSERT_FALSE(nurseToken.empty());

    // The staff form with "Change Password" ticked.
    const HttpReply changed = update({{"useModel", "AdminStaff"}, {"useMessage", "Staff Info"},
        {"useData", {{"staffPassword", "second@2"}, {"enablePassword", true}}}, {"useForPassword", "staffPassword"},
        {"useUpdateWhere", nurseId}});
    ASSERT_EQ(changed.status, 200);
    // The reply carries an empty text in place of the password, neither the new one nor its hash.
    EXPECT_EQ(changed.data()["staffPassword"], "");
    EXPECT_EQ(client()
                  .api("entry/signIn",
                      {{"countryCode", kCountryCode}, {"regContact", kMasterContact}, {"loginUserName", "9000000010"},
                          {"loginPassword", "first@1"}})
                  .status,
        400);
    // One request serves for every token below, so a change from 401 to 200 can only come from the
    // token.
    const Json whoAmI = {{"useModel", "AdminStaff"}, {"useWhere", {{"_id", nurseId}}}};
    // The new password ended the sign-in made with the old one.
    EXPECT_EQ(client().api("common/getOne", whoAmI, nurseToken).status, 401);
    nurseToken = client().signIn("9000000010", "second@2");
    ASSERT_FALSE(nurseToken.empty());
    EXPECT_EQ(client().api("common/getOne", whoAmI, nurseToken).status, 200);
    // An empty list ends the sign-in without touching the password.
    const HttpReply revoked = update({{"useModel", "AdminStaff"},
        {"useData", {{"loginToken", Json::array()}, {"removeLogin", true}}}, {"useUpdateWhere", nurseId}});
    ASSERT_EQ(revoked.status, 200);
    const HttpReply after = client().api("common/getOne", whoAmI, nurseToken);
    EXPECT_EQ(after.status, 401);
    EXPECT_EQ(after.message(), "UnauthorizedError: Invalid Token");
    // Any other value under "loginToken" is ignored.
    EXPECT_EQ(
        update({{"useModel", "AdminStaff"}, {"useData", {{"loginToken", {"forged"}}}}, {"useUpdateWhere", nurseId}})
            .status,
        200);
}

TEST_F(UpdateTest, ParallelWritesAllLandWithDistinctIdentifiers)
{
    // The harness client waits for each reply, so the posts go through a manager of their own. Qt
    // limits the connections to one host and queues the rest, so fewer than 20 may be under way at
    // once.
    QNetworkAccessManager network;
    std::vector<QNetworkReply*> replies;
    for (int i = 0; i < 20; ++i) {
        QNetworkRequest request(QUrl(server().baseUrl() + QStringLiteral("tarnWell/_api/common/insertOne")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token()));
        const Json body = {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", "parallel " + std::to_string(i)}}}};
        replies.push_back(network.post(request, QByteArray::fromStdString(body.dump())));
    }
    std::set<std::string> ids;
    for (QNetworkReply* reply : replies) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply may have finished while the loop of an earlier one ran. Its signal is then
        // already gone, and waiting for it would never end.
        if (!reply->isFinished())
            loop.exec();
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QByteArray text = reply->readAll();
        // With exceptions off, a body that is not JSON gives a discarded value, which is no
        // object; its id is then missing from the count below.
        const Json json = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
        if (json.is_object() && json["data"].is_object())
            ids.insert(json["data"]["_id"].get<std::string>());
        reply->deleteLater();
    }
    // The set folds equal ids together, so two inserts sharing one would leave 19.
    EXPECT_EQ(ids.size(), 20u);
}

} // namespace
} // namespace server_test
