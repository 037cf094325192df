// Writes sent with a request key ("Idempotency-Key"): a repeat is answered with the first answer and writes
// nothing, also after a restart; the key with another request is refused; a refused first send keeps no key.

#include "clinic_fixture.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace server_test {
namespace {

// A request with "Idempotency-Key" (POST unless `method` says otherwise; the body `bytes` when given, else `body`
// as the client writes it): status and JSON body (status 0 when no
// reply came).
HttpReply sendKeyed(const QString& base, const std::string& token, const std::string& operation, const Json& body,
    const QByteArray& key, const QByteArray& method = "POST", const std::string& bytes = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(base + QStringLiteral("tarnWell/_api/") + QString::fromStdString(operation)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token));
    request.setRawHeader("Idempotency-Key", key);
    QNetworkReply* reply
        = network.sendCustomRequest(request, method, QByteArray::fromStdString(bytes.empty() ? body.dump() : bytes));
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

// The kept answers of request keys in a clinic's database (of one member when `member` is given): how many, and
// the bytes they take. `keptAt` moves every answer's time by that many seconds first.
struct KeptAnswers {
    std::size_t count = 0;
    qint64 bytes = 0;
};
KeptAnswers keptAnswers(const QString& dataFolder, const std::string& member = {}, qint64 keptAtShift = 0)
{
    KeptAnswers out;
    const QString name = QStringLiteral("kept-%1").arg(QDateTime::currentMSecsSinceEpoch());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(
            dataFolder + QStringLiteral("/clinics/") + QString::fromLatin1(kClinicDb) + QStringLiteral(".sqlite"));
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery query(db);
        if (keptAtShift != 0) {
            query.prepare(QStringLiteral("UPDATE _requestKeys SET keptAt = keptAt + ?"));
            query.addBindValue(keptAtShift);
            EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
        query.prepare(QStringLiteral("SELECT COUNT(*), TOTAL(length(CAST(requestKey AS BLOB)) + length(fingerprint) "
                                     "+ length(CAST(reply AS BLOB))) FROM _requestKeys WHERE ? = '' OR requestKey "
                                     "LIKE ? || '/%'"));
        query.addBindValue(QString::fromStdString(member));
        query.addBindValue(QString::fromStdString(member));
        EXPECT_TRUE(query.exec() && query.next()) << query.lastError().text().toStdString();
        out.count = query.value(0).toULongLong();
        out.bytes = static_cast<qint64>(query.value(1).toDouble());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

Json noteBody(const std::string& title)
{
    return {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", title}, {"noteBody", "Body of " + title}}}};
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

// The key with another request is refused, and every refusal names the request that was stored, by the SHA-256 of
// its operation, a line break and its body's bytes, and the record it stored, so that a client that sent several
// requests under the key can tell which one the server holds.
TEST_F(RequestKeyTest, TheKeyWithAnotherRequestIsRefusedAndWritesNothing)
{
    const std::size_t before = count("MemberInfo");
    const Json stored = registration("First Values");
    const HttpReply first = keyed("custom/saveNewMember", stored, "changed-1");
    ASSERT_EQ(first.status, 200);
    QByteArray storedBytes("custom/saveNewMember\n");
    storedBytes.append(QByteArray::fromStdString(stored.dump()));
    const std::string storedRequest
        = QCryptographicHash::hash(storedBytes, QCryptographicHash::Sha256).toHex().toStdString();
    const Json named{{"_id", first.json["data"]["_id"]}, {"requestFingerprint", storedRequest}};
    struct Case {
        const char* what;
        std::string operation;
        std::string body; // as sent
    };
    const std::vector<Case> cases{
        {"other values", "custom/saveNewMember", registration("Other Values").dump()},
        {"more values", "custom/saveNewMember", registration("More Values").dump()},
        {"the same values written otherwise", "custom/saveNewMember", stored.dump(2)},
        {"another operation", "common/insertOne",
            Json{{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", "x"}}}}.dump()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply refused = sendKeyed(server().baseUrl(), token(), c.operation, {}, "changed-1", "POST", c.body);
        EXPECT_EQ(refused.status, 409);
        EXPECT_EQ(refused.message(), "ConflictError: This Form Was Already Saved");
        EXPECT_EQ(refused.json["data"], named);
    }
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

// A key means something on a create only: a read sent twice with one key reads twice (nothing kept, so no stale
// answer and no write lock), an update sent twice with one key and other values makes both changes.
TEST_F(RequestKeyTest, ReadsAndUpdatesIgnoreTheKey)
{
    const KeptAnswers before = keptAnswers(server().dataFolder());
    const Json all{{"useModel", "GeneralNote"}, {"useWhere", Json::object()}, {"useLimit", 0}};
    const HttpReply first = keyed("common/getAll", all, "read-1");
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const std::string noteId = insertId("GeneralNote", {{"noteTitle", "Fresh"}, {"noteBody", "x"}});
    const HttpReply again = keyed("common/getAll", all, "read-1");
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.data()["docs"].size(), first.data()["docs"].size() + 1) << "a keyed read answered from before";
    // The key's form is not looked at either.
    EXPECT_EQ(keyed("common/getAll", all, "with space").status, 200);

    for (const char* title : {"Changed Once", "Changed Twice"}) {
        const HttpReply update = sendKeyed(server().baseUrl(), token(), "common/updateOne",
            {{"useModel", "GeneralNote"}, {"useUpdateWhere", noteId}, {"useData", {{"noteTitle", title}}}}, "update-1",
            "PUT");
        EXPECT_EQ(update.status, 200) << update.body.toStdString();
        EXPECT_EQ(update.data()["noteTitle"], title);
    }
    EXPECT_EQ(keptAnswers(server().dataFolder()).count, before.count);
}

// A repeat is answered only to a member who may still do what the first send did.
TEST_F(RequestKeyTest, ARepeatChecksTheMembersRightsAgain)
{
    const std::string level = insertId("AccessLevel",
        {{"accessName", "Desk Notes"}, {"pageControls", {{"generalNotes", true}}},
            {"activityControls", {{"add_data", true}, {"edit_data", true}, {"delete_data", false}}}});
    insertId("AdminStaff",
        {{"staffName", "Desk Writer"}, {"staffContact", "9000000055"}, {"staffPassword", "desk@5555"},
            {"accessLevel", level}});
    const std::string desk = client().signIn("9000000055", "desk@5555");
    const std::size_t notes = count("GeneralNote");
    const HttpReply first = sendKeyed(server().baseUrl(), desk, "common/insertOne", noteBody("Rights"), "rights-1");
    ASSERT_EQ(first.status, 200) << first.body.toStdString();

    auto setLevel = [&](const Json& values) {
        const HttpReply changed
            = call("common/updateOne", {{"useModel", "AccessLevel"}, {"useUpdateWhere", level}, {"useData", values}});
        ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    };
    struct Case {
        const char* what;
        Json level;
        int status;
    };
    const std::vector<Case> cases{
        {"notes screen taken away", {{"pageControls", {{"generalNotes", false}}}}, 403},
        {"adding taken away", {{"pageControls", {{"generalNotes", true}}}, {"activityControls", {{"add_data", false}}}},
            403},
        {"both given back", {{"activityControls", {{"add_data", true}}}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setLevel(c.level);
        const HttpReply repeat
            = sendKeyed(server().baseUrl(), desk, "common/insertOne", noteBody("Rights"), "rights-1");
        EXPECT_EQ(repeat.status, c.status) << repeat.body.toStdString();
        if (c.status == 200) {
            EXPECT_EQ(repeat.json, first.json);
        }
    }
    EXPECT_EQ(count("GeneralNote"), notes + 1);
}

// Kept answers are bounded per member and per clinic, in number and in bytes: the oldest go first, so the newest
// keys still protect their writes and an evicted one is a new write.
TEST(RequestKeyBoundsTest, KeptAnswersAreBoundedPerMemberAndClinic)
{
    ServerProcess::Options options;
    options.extraArguments = {QStringLiteral("--key-replies-per-member"), QStringLiteral("3"),
        QStringLiteral("--key-reply-kib-per-member"), QStringLiteral("2"), QStringLiteral("--key-replies-per-clinic"),
        QStringLiteral("4")};
    ServerProcess server(options);
    HttpClient client(server.baseUrl());
    const std::string owner = client.signIn(kOwnerContact, kOwnerPassword);
    const std::string ownerId
        = client.api("common/getOne", {{"useModel", "AdminStaff"}}, owner).data()["_id"].get<std::string>();
    const std::string levelId
        = client.api("common/getOne", {{"useModel", "AccessLevel"}, {"useWhere", {{"status", 2}}}}, owner)
              .data()["_id"]
              .get<std::string>();
    ASSERT_EQ(client
                  .api("common/insertOne",
                      {{"useModel", "AdminStaff"},
                          {"useData",
                              {{"staffName", "Second"}, {"staffContact", "9000000066"}, {"staffPassword", "second@66"},
                                  {"accessLevel", levelId}}}},
                      owner)
                  .status,
        200);
    const std::string second = client.signIn("9000000066", "second@66");
    const std::string secondId
        = client
              .api("common/getOne", {{"useModel", "AdminStaff"}, {"useWhere", {{"staffContact", "9000000066"}}}}, owner)
              .data()["_id"]
              .get<std::string>();
    auto notes = [&] {
        return client.api("common/getAll", {{"useModel", "GeneralNote"}, {"useLimit", 0}}, owner).data()["docs"].size();
    };

    std::vector<Json> answers;
    for (int i = 0; i < 6; ++i) {
        const HttpReply reply = sendKeyed(server.baseUrl(), owner, "common/insertOne",
            noteBody("Owner " + std::to_string(i)), "bound-" + QByteArray::number(i));
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        answers.push_back(reply.json);
    }
    const KeptAnswers ofOwner = keptAnswers(server.dataFolder(), ownerId);
    EXPECT_EQ(ofOwner.count, 3u);
    EXPECT_LE(ofOwner.bytes, 2 * 1024);
    // The newest key still answers with its first answer; the oldest was let go and writes again.
    const std::size_t before = notes();
    EXPECT_EQ(sendKeyed(server.baseUrl(), owner, "common/insertOne", noteBody("Owner 5"), "bound-5").json, answers[5]);
    EXPECT_EQ(notes(), before);
    const HttpReply evicted = sendKeyed(server.baseUrl(), owner, "common/insertOne", noteBody("Owner 0"), "bound-0");
    EXPECT_EQ(evicted.status, 200);
    EXPECT_NE(evicted.json, answers[0]);
    EXPECT_EQ(notes(), before + 1);

    // Another member's answers count against the clinic's bound, which lets the oldest of any member go.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(sendKeyed(server.baseUrl(), second, "common/insertOne", noteBody("Second " + std::to_string(i)),
                      "bound-" + QByteArray::number(i))
                      .status,
            200);
    }
    EXPECT_EQ(keptAnswers(server.dataFolder(), secondId).count, 3u);
    EXPECT_EQ(keptAnswers(server.dataFolder(), ownerId).count, 1u);
    EXPECT_EQ(keptAnswers(server.dataFolder()).count, 4u);

    // A long answer counts by its bytes: one of about 1.9 KiB leaves no room for the member's others.
    const HttpReply large
        = sendKeyed(server.baseUrl(), second, "common/insertOne", noteBody(std::string(800, 'L')), "bound-large");
    ASSERT_EQ(large.status, 200);
    EXPECT_EQ(keptAnswers(server.dataFolder(), secondId).count, 1u);
    EXPECT_LE(keptAnswers(server.dataFolder(), secondId).bytes, 2 * 1024);
    // An answer over the member's bytes is not kept: the write is done, and its repeat is a new one.
    const std::size_t written = notes();
    const Json huge = noteBody(std::string(2048, 'H'));
    EXPECT_EQ(sendKeyed(server.baseUrl(), second, "common/insertOne", huge, "bound-huge").status, 200);
    EXPECT_EQ(keptAnswers(server.dataFolder(), secondId).count, 1u);
    EXPECT_EQ(sendKeyed(server.baseUrl(), second, "common/insertOne", huge, "bound-huge").status, 200);
    EXPECT_EQ(notes(), written + 2);
}

// An answer is kept a day: one older than that is gone when its clinic opens, and its key writes again.
TEST(RequestKeyRestartTest, AnAnswerOlderThanADayIsLetGo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ServerProcess::Options options;
    options.dataFolder = folder.path();
    const Json all{{"useModel", "GeneralNote"}, {"useWhere", Json::object()}, {"useLimit", 0}};
    {
        ServerProcess server(options);
        HttpClient client(server.baseUrl());
        const std::string token = client.signIn(kOwnerContact, kOwnerPassword);
        ASSERT_EQ(sendKeyed(server.baseUrl(), token, "common/insertOne", noteBody("Day Old"), "day-1").status, 200);
    }
    EXPECT_EQ(keptAnswers(folder.path(), {}, -(24 * 3600 + 5)).count, 1u);
    ServerProcess again(options);
    HttpClient client(again.baseUrl());
    const std::string token = client.signIn(kOwnerContact, kOwnerPassword);
    EXPECT_EQ(keptAnswers(folder.path()).count, 0u);
    EXPECT_EQ(sendKeyed(again.baseUrl(), token, "common/insertOne", noteBody("Day Old"), "day-1").status, 200);
    EXPECT_EQ(client.api("common/getAll", all, token).data()["docs"].size(), 2u);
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
