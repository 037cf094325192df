// A table large enough for searches to read column copies of the searched fields and to share pattern matching
// among threads: answers must equal those of a record-by-record reading, and stay right after writes.

#include "clinic_fixture.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QUrl>

namespace server_test {
namespace {

constexpr int kNotes = 8200;

class LargeTableTest : public ClinicTest {
protected:
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        // Sent in batches of concurrent requests; the server still takes them one at a time.
        QNetworkAccessManager network;
        for (int start = 0; start < kNotes; start += 200) {
            std::vector<QNetworkReply*> replies;
            for (int i = start; i < std::min(kNotes, start + 200); ++i) {
                QNetworkRequest request(QUrl(server().baseUrl() + QStringLiteral("tarnWell/_api/common/insertOne")));
                request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
                request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token()));
                Json data = {
                    {"noteTitle", "Note " + std::to_string(i)}, {"noteBody", i % 10 == 0 ? "Review stock" : "routine"}};
                const Json body = {{"useModel", "GeneralNote"}, {"useData", data}};
                replies.push_back(network.post(request, QByteArray::fromStdString(body.dump())));
            }
            for (QNetworkReply* reply : replies) {
                QEventLoop loop;
                QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                if (!reply->isFinished())
                    loop.exec();
                ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
                reply->deleteLater();
            }
        }
    }

    static std::int64_t count(const Json& where)
    {
        const HttpReply reply
            = call("common/getAll", {{"useModel", "GeneralNote"}, {"useWhere", where}, {"useLimit", 1}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.data()["totalDocs"].get<std::int64_t>();
    }
};

TEST_F(LargeTableTest, SearchesCountTheSameAsOnSmallTables)
{
    struct Case {
        const char* name;
        Json where;
        std::int64_t expected;
    };
    const std::vector<Case> cases = {
        {"all live", {{"status", 1}}, kNotes},
        {"text equality", {{"noteBody", "Review stock"}}, kNotes / 10},
        {"plain text search", {{"noteBody", {{"$regex", "REVIEW"}, {"$options", "i"}}}}, kNotes / 10},
        {"pattern over many records", {{"noteTitle", {{"$regex", "^note 1\\d{2}$"}, {"$options", "i"}}}}, 100},
        {"pattern or text", {{"$or", {{{"noteTitle", {{"$regex", "^Note 9\\d$"}}}}, {{"noteBody", "Review stock"}}}}},
            kNotes / 10 + 9},
        {"not equal", {{"noteBody", {{"$ne", "routine"}}}}, kNotes / 10},
        {"missing field", {{"noSuchField", {{"$exists", false}}}}, kNotes},
        {"range on text", {{"noteTitle", {{"$gte", "Note 8"}, {"$lt", "Note 9"}}}}, 1 + 10 + 100 + 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(count(c.where), c.expected) << c.name;
}

TEST_F(LargeTableTest, ColumnsFollowInsertsAndUpdates)
{
    const Json review = {{"noteBody", {{"$regex", "review"}, {"$options", "i"}}}};
    const std::int64_t before = count(review);
    const std::string id = insertId("GeneralNote", {{"noteTitle", "Late"}, {"noteBody", "Review later"}});
    EXPECT_EQ(count(review), before + 1);
    ASSERT_EQ(call("common/updateOne",
                  {{"useModel", "GeneralNote"}, {"useData", {{"noteBody", "done"}}}, {"useUpdateWhere", id}})
                  .status,
        200);
    EXPECT_EQ(count(review), before);
    ASSERT_EQ(
        call("common/updateOne",
            {{"useModel", "GeneralNote"}, {"useData", {{"status", 0}}}, {"useUpdateWhere", id}, {"isDelete", true}})
            .status,
        200);
    EXPECT_EQ(count({{"status", 0}}), 1);
    EXPECT_EQ(count({{"$and", {{{"status", 0}}, {{"noteTitle", {{"$regex", "^la"}, {"$options", "i"}}}}}}}), 1);
}

} // namespace
} // namespace server_test
