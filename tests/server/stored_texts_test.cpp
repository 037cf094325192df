// Records are kept as the database holds their texts and read field by field when searched: texts written in
// other layouts (spacing, escaped keys, nested objects with the same keys, a key that disagrees with "_id")
// must open and answer searches, sorts and reads as their parsed records would.

#include "server_harness.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace server_test {
namespace {

// More than a search reads record by record.
constexpr int kNotes = 300;

// Runs `body` on the test clinic's database in `folder` (the server stopped).
template <class F> void withClinicDatabase(const QString& folder, F&& body)
{
    const QString name = QStringLiteral("stored-texts");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(
            folder + QStringLiteral("/clinics/") + QString::fromLatin1(kClinicDb) + QStringLiteral(".sqlite"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void setText(QSqlDatabase& db, const std::string& id, const std::string& text)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE \"GeneralNote\" SET doc = ? WHERE id = ?"));
    query.addBindValue(QString::fromStdString(text));
    query.addBindValue(QString::fromStdString(id));
    ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    ASSERT_EQ(query.numRowsAffected(), 1);
}

TEST(StoredTexts, TextsInOtherLayoutsAreSearchedAsTheirRecords)
{
    QTemporaryDir keep;
    std::string token;
    std::vector<Json> notes;
    {
        ServerProcess first(ServerProcess::Options{false, true, {}, keep.path()});
        HttpClient client(first.baseUrl());
        token = client.signIn(kOwnerContact, kOwnerPassword);
        for (int i = 0; i < kNotes; ++i) {
            const HttpReply reply = client.api("common/insertOne",
                {{"useModel", "GeneralNote"},
                    {"useData", {{"noteTitle", "Note " + std::to_string(1000 + i)}, {"noteBody", "routine"}}}},
                token);
            ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
            notes.push_back(reply.data());
        }
    }
    // Note 0: spaced and broken over lines, the title's key escaped. Note 1: an object and a list holding the
    // searched keys ahead of the record's own, and a title with quotes, braces and an escaped slash.
    // Note 2: its "_id" not its row's key and "status" last. Note 3: not an object at all.
    Json spaced = notes[0];
    spaced["noteBody"] = "Review stock";
    std::string spacedText = spaced.dump(2);
    const std::string titleKey = "\"noteTitle\"";
    spacedText.replace(spacedText.find(titleKey), titleKey.size(), "\"note\\u0054itle\"");
    Json nested = Json::object();
    nested["extra"] = {{"noteBody", "Review stock"}, {"status", 0}, {"list", {"}", "{", "\"", {{"noteTitle", "x"}}}}};
    for (const auto& [key, value] : notes[1].items())
        nested[key] = value;
    nested["noteTitle"] = "Note \"{quoted}\" a/b";
    std::string nestedText = nested.dump();
    nestedText.replace(nestedText.find("a/b"), 3, "a\\/b");
    Json moved = Json::object();
    for (const auto& [key, value] : notes[2].items()) {
        if (key != "status")
            moved[key] = value;
    }
    moved["_id"] = "000000000000000000000000";
    moved["noteBody"] = "Review stock";
    moved["status"] = 1;
    withClinicDatabase(keep.path(), [&](QSqlDatabase& db) {
        setText(db, notes[0]["_id"].get<std::string>(), spacedText);
        setText(db, notes[1]["_id"].get<std::string>(), nestedText);
        setText(db, notes[2]["_id"].get<std::string>(), moved.dump());
        setText(db, notes[3]["_id"].get<std::string>(), "[1, 2]");
    });

    ServerProcess second(ServerProcess::Options{false, true, {}, keep.path()});
    HttpClient client(second.baseUrl());
    const auto page = [&](const Json& where, const Json& sort = nullptr) {
        Json body = {{"useModel", "GeneralNote"}, {"useWhere", where}, {"useLimit", 0}};
        if (!sort.is_null())
            body["useSort"] = sort;
        const HttpReply reply = client.api("common/getAll", body, token);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.data();
    };
    const auto ids = [](const Json& data) {
        std::vector<std::string> out;
        for (const auto& doc : data["docs"])
            out.push_back(doc["_id"].get<std::string>());
        return out;
    };

    EXPECT_EQ(page({{"status", 1}})["totalDocs"], kNotes - 1) << "the row that is not an object is left out";
    EXPECT_EQ(ids(page({{"noteBody", "Review stock"}})), (std::vector<std::string>{notes[0]["_id"], notes[2]["_id"]}))
        << "values inside a nested object are not the record's own";
    EXPECT_EQ(ids(page({{"noteTitle", "Note 1000"}})), std::vector<std::string>{notes[0]["_id"]})
        << "an escaped key is the key it spells";
    EXPECT_EQ(ids(page({{"noteTitle", "Note \"{quoted}\" a/b"}})), std::vector<std::string>{notes[1]["_id"]});
    EXPECT_EQ(page({{"_id", "000000000000000000000000"}})["totalDocs"], 0) << "a row's key is its record's identity";
    EXPECT_EQ(ids(page({{"_id", notes[2]["_id"]}})), std::vector<std::string>{notes[2]["_id"]});

    const Json sorted = page({{"status", 1}}, {{"noteTitle", -1}});
    ASSERT_EQ(sorted["docs"].size(), static_cast<std::size_t>(kNotes - 1));
    EXPECT_EQ(sorted["docs"][0]["noteTitle"], "Note " + std::to_string(1000 + kNotes - 1));
    EXPECT_EQ(sorted["docs"][kNotes - 3]["noteTitle"], "Note 1000");
    EXPECT_EQ(sorted["docs"][kNotes - 2]["noteTitle"], "Note \"{quoted}\" a/b");

    // A write keeps the searched columns in step, in its own layout.
    const HttpReply updated = client.api("common/updateOne",
        {{"useModel", "GeneralNote"}, {"useUpdateWhere", notes[0]["_id"]},
            {"useData", {{"noteBody", "routine"}, {"noteTitle", "Note 0999"}}}},
        token, "PUT");
    ASSERT_EQ(updated.status, 200) << updated.body.toStdString();
    EXPECT_EQ(ids(page({{"noteBody", "Review stock"}})), std::vector<std::string>{notes[2]["_id"]});
    const Json ascending = page({{"status", 1}}, {{"noteTitle", 1}});
    EXPECT_EQ(ascending["docs"][0]["_id"], notes[1]["_id"]);
    EXPECT_EQ(ascending["docs"][1]["_id"], notes[0]["_id"]);
}

// A large table is read at open in pieces by ranges of rowid, on several threads: the rows must still come in
// their stored order, whatever the rowids (negative, far apart), with none lost or read twice.
TEST(StoredTexts, LargeTablesOpenWithEveryRowInItsStoredOrder)
{
    QTemporaryDir keep;
    std::string token;
    Json note;
    {
        ServerProcess first(ServerProcess::Options{false, true, {}, keep.path()});
        HttpClient client(first.baseUrl());
        token = client.signIn(kOwnerContact, kOwnerPassword);
        const HttpReply reply = client.api("common/insertOne",
            {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", "Template"}, {"noteBody", "routine"}}}}, token);
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        note = reply.data();
    }
    // Writes notes at `rowids` (in their order), then checks that a fresh start lists them in that order.
    const auto storeAndList = [&](const std::vector<long long>& rowids) {
        std::vector<std::string> expected;
        withClinicDatabase(keep.path(), [&](QSqlDatabase& db) {
            ASSERT_TRUE(db.transaction());
            QSqlQuery clear(db);
            ASSERT_TRUE(clear.exec(QStringLiteral("DELETE FROM \"GeneralNote\"")));
            QSqlQuery insert(db);
            ASSERT_TRUE(
                insert.prepare(QStringLiteral("INSERT INTO \"GeneralNote\" (rowid, id, doc) VALUES (?, ?, ?)")));
            for (std::size_t i = 0; i < rowids.size(); ++i) {
                char id[25];
                std::snprintf(id, sizeof id, "%024zx", i + 1);
                Json record = note;
                record["_id"] = id;
                record["noteTitle"] = "Note " + std::to_string(i);
                insert.bindValue(0, rowids[i]);
                insert.bindValue(1, QString::fromLatin1(id));
                insert.bindValue(2, QString::fromStdString(record.dump()));
                ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
                expected.emplace_back(id);
            }
            ASSERT_TRUE(db.commit());
        });
        ServerProcess server(ServerProcess::Options{false, true, {}, keep.path()});
        HttpClient client(server.baseUrl());
        const HttpReply reply = client.api("common/getAll", {{"useModel", "GeneralNote"}, {"useLimit", 0}}, token);
        ASSERT_EQ(reply.status, 200) << reply.body.left(300).toStdString();
        const Json data = reply.data();
        EXPECT_EQ(data["totalDocs"], expected.size());
        std::vector<std::string> ids;
        for (const auto& doc : data["docs"])
            ids.push_back(doc["_id"].get<std::string>());
        EXPECT_EQ(ids, expected);
        const std::size_t middle = expected.size() / 2;
        const HttpReply one = client.api(
            "common/getOne", {{"useModel", "GeneralNote"}, {"useWhere", {{"_id", expected[middle]}}}}, token);
        ASSERT_EQ(one.status, 200) << one.body.toStdString();
        EXPECT_EQ(one.data()["noteTitle"], "Note " + std::to_string(middle));
    };

    // A negative rowid, a dense run over several pieces, then a sparse run.
    std::vector<long long> dense{-7};
    for (long long rowid = 1; rowid <= 70000; ++rowid)
        dense.push_back(rowid);
    for (long long rowid = 1000000; rowid < 2000000; rowid += 5000)
        dense.push_back(rowid);
    storeAndList(dense);
    // Rowids from the lowest to the highest there are.
    std::vector<long long> spread{std::numeric_limits<long long>::min()};
    for (long long rowid = -4000; rowid <= 4000; ++rowid)
        spread.push_back(rowid * 1000000000000000LL);
    spread.push_back(std::numeric_limits<long long>::max());
    storeAndList(spread);
}

} // namespace
} // namespace server_test
