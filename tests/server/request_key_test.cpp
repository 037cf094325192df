// Writes sent with a request key ("Idempotency-Key"): a repeat is answered with the first answer and writes
// nothing, also after a restart; the key with another request is refused; a refused first send keeps no key.

#include "clinic_fixture.h"

#include <QDate>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace server_test {
namespace {

// A POST with "Idempotency-Key": status and JSON body (status 0 when no reply came).
HttpReply sendKeyed(const QString& base, const std::string& token, const std::string& operation, const Json& body,
    const QByteArray& key)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(base + QStringLiteral("tarnWell/_api/") + QString::fromStdString(operation)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token));
    request.setRawHeader("Idempotency-Key", key);
    QNetworkReply* reply = network.post(request, QByteArray::fromStdString(body.dump()));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.json = Json::parse(out.body.toStdString(), nullptr, false);
    if (out.json.is_discarded())
        out.json = nullptr;
    delete reply;
    return out;
}

class RequestKeyTest : public ClinicTest {
protected:
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        categoryId_ = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        doctorId_ = call("common/getOne", {{"useModel", "AdminStaff"}}).data()["_id"].get<std::string>();
    }

    // The write sent with the key, as the client sends it.
    static HttpReply keyed(const std::string& operation, const Json& body, const QByteArray& key)
    {
        return sendKeyed(server().baseUrl(), token(), operation, body, key);
    }
    static std::size_t count(const std::string& model)
    {
        return call("common/getAll", {{"useModel", model}, {"useWhere", Json::object()}, {"useLimit", 0}})
            .data()["docs"]
            .size();
    }
    static Json registration(const std::string& name)
    {
        const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
        return {{"skipMiddleWare", true}, {"profileImage", ""}, {"memberName", name}, {"memberFavourOf", "S/O"},
            {"memberFavourName", "Father"}, {"memberContact", "9811100000"}, {"patientCategory", categoryId_},
            {"cabin", doctorId_}, {"giveAppointment", true}, {"registrationType", "NEW"}, {"regNo", ""},
            {"patientType", "ACUTE"}, {"memberTehsil", "Khanna"}, {"memberDistrict", "Ludhiana"},
            {"appointDate", today}, {"appointTime", "09:00"}, {"checkIn", "09:00"}, {"memberDob", "1990-01-01"}};
    }

    static inline std::string categoryId_, doctorId_;
};

// Each write sent three times with one key: one record, and every answer is the first one.
TEST_F(RequestKeyTest, ARepeatedWriteIsAnsweredWithTheFirstAnswerAndWritesNothing)
{
    struct Case {
        const char* what;
        std::string operation;
        Json body;
        std::vector<std::string> models; // counted before and after
        bool twiceAllowed; // the same values twice are two records
    };
    const std::vector<Case> cases{
        {"registration with its visit", "custom/saveNewMember", registration("Once Only"),
            {"MemberInfo", "Appointment"}, true},
        {"note", "common/insertOne",
            {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", "Once"}, {"noteBody", "Only"}}}}, {"GeneralNote"},
            true},
        {"series", "common/insertOne",
            {{"useModel", "ChronicSeries"},
                {"useData", {{"useSeries", "K-1"}, {"limitFrom", "1"}, {"limitTill", "9"}}}},
            {"ChronicSeries"}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray key = "once-" + QByteArray::number(++n);
        std::vector<std::size_t> before;
        for (const auto& model : c.models)
            before.push_back(count(model));
        const HttpReply first = keyed(c.operation, c.body, key);
        ASSERT_EQ(first.status, 200) << first.body.toStdString();
        for (int again = 0; again < 2; ++again) {
            const HttpReply repeat = keyed(c.operation, c.body, key);
            EXPECT_EQ(repeat.status, 200);
            EXPECT_EQ(repeat.json, first.json);
        }
        for (std::size_t i = 0; i < c.models.size(); ++i)
            EXPECT_EQ(count(c.models[i]), before[i] + 1) << c.models[i];
        // With another key the write is a new one.
        if (c.twiceAllowed) {
            EXPECT_EQ(keyed(c.operation, c.body, key + "-other").status, 200);
            EXPECT_EQ(count(c.models.front()), before.front() + 2);
        }
    }
}

TEST_F(RequestKeyTest, TheKeyWithAnotherRequestIsRefusedAndWritesNothing)
{
    const std::size_t before = count("MemberInfo");
    const HttpReply first = keyed("custom/saveNewMember", registration("First Values"), "changed-1");
    ASSERT_EQ(first.status, 200);
    Json changed = registration("Other Values");
    const HttpReply refused = keyed("custom/saveNewMember", changed, "changed-1");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.message(), "ConflictError: This Form Was Already Saved");
    // The refusal names the stored record, and only its id, so the client can go on from it.
    EXPECT_EQ(refused.json["data"], (Json{{"_id", first.json["data"]["_id"]}}));
    // Another operation with the key is another request too.
    EXPECT_EQ(
        keyed("common/insertOne", {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", "x"}}}}, "changed-1").status,
        409);
    EXPECT_EQ(count("MemberInfo"), before + 1);
}

TEST_F(RequestKeyTest, ARefusedFirstSendKeepsNoKeyAndBadKeysAreRefused)
{
    Json body = registration("Late Category");
    body["patientCategory"] = "0123456789abcdef01234567";
    const std::size_t before = count("MemberInfo");
    const HttpReply refused = keyed("custom/saveNewMember", body, "refused-1");
    ASSERT_EQ(refused.status, 400) << refused.body.toStdString();
    // The same key with the mended values is taken: the refused send stored nothing, its key included.
    const HttpReply taken = keyed("custom/saveNewMember", registration("Late Category"), "refused-1");
    EXPECT_EQ(taken.status, 200) << taken.body.toStdString();
    EXPECT_EQ(count("MemberInfo"), before + 1);

    for (const QByteArray& bad : {QByteArray("with space"), QByteArray(129, 'k'), QByteArray("semi;colon")}) {
        const HttpReply reply = keyed("custom/saveNewMember", registration("Bad Key"), bad);
        EXPECT_EQ(reply.status, 400) << bad.toStdString();
        EXPECT_EQ(reply.message(), "ValidationError: Invalid Idempotency-Key");
    }
    EXPECT_EQ(count("MemberInfo"), before + 1);
}

// The answers are kept in the clinic's database: a server started again on it still knows them.
TEST(RequestKeyRestartTest, AKeptAnswerOutlivesARestart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ServerProcess::Options options;
    options.dataFolder = folder.path();
    const Json note{{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", "Kept"}, {"noteBody", "Day"}}}};
    const Json all{{"useModel", "GeneralNote"}, {"useWhere", Json::object()}, {"useLimit", 0}};
    Json firstAnswer;
    {
        ServerProcess server(options);
        HttpClient client(server.baseUrl());
        const std::string token = client.signIn(kOwnerContact, kOwnerPassword);
        const HttpReply first = sendKeyed(server.baseUrl(), token, "common/insertOne", note, "restart-1");
        ASSERT_EQ(first.status, 200) << first.body.toStdString();
        firstAnswer = first.json;
    }
    ServerProcess again(options);
    HttpClient client(again.baseUrl());
    const std::string token = client.signIn(kOwnerContact, kOwnerPassword);
    const HttpReply repeat = sendKeyed(again.baseUrl(), token, "common/insertOne", note, "restart-1");
    EXPECT_EQ(repeat.status, 200);
    EXPECT_EQ(repeat.json, firstAnswer);
    EXPECT_EQ(client.api("common/getAll", all, token).data()["docs"].size(), 1u);
}

} // namespace
} // namespace server_test
