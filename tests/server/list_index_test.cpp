// List reads of large tables go through indexes of the searched fields and kept orders of the sorts: every page
// (rows, order, ties, totals and page fields) must equal the whole table's search, on stored values of every kind
// and after writes, deletes and more writes than the indexes note.

#include "server_harness.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace server_test {
namespace {

// Past the size from which lists read indexes, and with more matches than a page sorts directly.
constexpr int kNotes = 6000;

// The same query with its where wrapped in an "$or" no index answers: the whole table is searched.
Json unindexed(const Json& body)
{
    Json copy = body;
    const Json where = body.contains("useWhere") ? body["useWhere"] : Json::object();
    copy["useWhere"] = {{"$or", Json::array({where, {{"$nor", Json::array({Json::object()})}}})}};
    return copy;
}

// A page with its records by "_id" (a stored date-time that is missing reads as the time of the read).
Json pageOfIds(Json page)
{
    for (Json& doc : page["docs"])
        doc = doc["_id"];
    return page;
}

// Expects every query's page, and its first record, to equal the whole table's answer.
void expectSameAnswers(
    HttpClient& client, const std::string& token, const std::vector<Json>& queries, const std::string& when)
{
    for (const Json& query : queries) {
        const HttpReply indexed = client.api("common/getAll", query, token);
        const HttpReply whole = client.api("common/getAll", unindexed(query), token);
        ASSERT_EQ(indexed.status, 200) << query.dump() << ": " << indexed.body.left(300).toStdString();
        ASSERT_EQ(whole.status, 200) << query.dump() << ": " << whole.body.left(300).toStdString();
        EXPECT_EQ(pageOfIds(indexed.data()), pageOfIds(whole.data())) << when << ": " << query.dump();
        const Json first = client.api("common/getOne", query, token).data();
        const Json wholeFirst = client.api("common/getOne", unindexed(query), token).data();
        EXPECT_EQ(first.is_object() ? first["_id"] : first, wholeFirst.is_object() ? wholeFirst["_id"] : wholeFirst)
            << when << ", the first record: " << query.dump();
    }
}

// A note's stored text: titles of every kind (missing, null, numbers, a list, an escaped text, a flag, day and
// date-time texts, texts with many ties), live, deleted and odd statuses, creation times over nine days with a
// few missing or of another kind. Ids run in another order than the rows.
std::string noteText(int i, std::string& id)
{
    char idText[25];
    std::snprintf(idText, sizeof idText, "%024x", (i * 7919) % 100000 + 1);
    id = idText;
    Json note = {{"_id", id}};
    std::string title;
    switch (i % 13) {
    case 0:
        break;
    case 1:
        note["noteTitle"] = nullptr;
        break;
    case 2:
        note["noteTitle"] = i % 5;
        break;
    case 3:
        note["noteTitle"] = i % 5 + 0.5;
        break;
    case 4:
        note["noteTitle"] = Json::array({"T" + std::to_string(i % 7), "zz"});
        break;
    case 5:
        title = "T\\u003" + std::to_string(i % 7); // "T<digit>" written with an escape
        break;
    case 6:
        note["noteTitle"] = true;
        break;
    case 7:
        note["noteTitle"] = "2026-03-0" + std::to_string(i % 3 + 1);
        break;
    case 8:
        note["noteTitle"] = "2026-03-01T10:00:00.000Z";
        break;
    default:
        note["noteTitle"] = "T" + std::to_string(i % 7);
    }
    if (i % 41 != 0)
        note["noteBody"] = i % 10 == 0 ? "Review stock" : "routine";
    note["status"] = i % 17 == 0 ? Json(0) : (i % 19 == 0 ? Json(1.0) : (i % 23 == 0 ? Json("1") : Json(1)));
    char created[40];
    std::snprintf(created, sizeof created, "2026-03-%02dT%02d:00:00.000Z", 1 + i % 9, i % 24);
    if (i % 37 == 0)
        note["createdAt"] = 5;
    else if (i % 31 == 0)
        note["createdAt"] = "2026-03-05";
    else if (i % 29 != 0)
        note["createdAt"] = created;
    std::string text = note.dump();
    if (!title.empty())
        text.insert(text.size() - 1, ",\"noteTitle\":\"" + title + "\"");
    return text;
}

std::vector<Json> noteQueries()
{
    const auto page = [](Json where, Json sort, int limit, int page) {
        Json body
            = {{"useModel", "GeneralNote"}, {"useWhere", std::move(where)}, {"useLimit", limit}, {"usePage", page}};
        if (!sort.is_null())
            body["useSort"] = std::move(sort);
        return body;
    };
    const Json live = {{"status", 1}};
    return {
        page(live, "noteTitle", 20, 1),
        page(live, "noteTitle", 20, 37),
        page(live, "-noteTitle", 25, 3),
        page(live, "noteTitle", 1, 5200),
        page(live, {{"noteTitle", -1}, {"createdAt", 1}}, 30, 2),
        page(live, "noteTitle", 0, 1),
        page(Json::object(), {{"noteTitle", 1}, {"createdAt", -1}}, 30, 2),
        page(Json::object(), nullptr, 20, 3),
        page({{"$and", Json::array({live})}}, nullptr, 20, 1),
        page({{"$and", Json::array({live})}}, nullptr, 20, 290),
        page({{"$and", Json::array({live})}}, nullptr, 20, 400),
        page({{"status", 0}}, nullptr, 0, 1),
        page({{"noteTitle", "T3"}}, "createdAt", 10, 1),
        page({{"noteTitle", "T0"}}, nullptr, 50, 2),
        page({{"noteTitle", {{"$in", {"T1", "T2", "T1"}}}}}, "-createdAt", 15, 2),
        page({{"noteTitle", {{"$in", Json::array()}}}}, nullptr, 10, 1),
        page({{"noteTitle", "2026-03-01"}}, nullptr, 10, 1),
        page({{"noteTitle", 3}}, "_id", 10, 1),
        page({{"createdAt", {{"$gte", "2026-03-03"}, {"$lte", "2026-03-05"}}}}, "noteTitle", 20, 4),
        page({{"$and",
                 Json::array({{{"createdAt", {{"$gt", "2026-03-02"}}}}, {{"createdAt", {{"$lt", "2026-03-06"}}}}})}},
            "-createdAt", 20, 2),
        page({{"createdAt", "2026-03-05"}}, "_id", 0, 1),
        page({{"createdAt", {{"$gt", "2026-03-05"}, {"$lt", "2026-03-05"}}}}, nullptr, 10, 1),
        page({{"$or", Json::array({{{"noteBody", "Review stock"}}, {{"noteTitle", "T5"}}})}}, "noteTitle", 50, 1),
        page({{"$or", Json::array({{{"noteBody", "Review stock"}}, {{"noteTitle", {{"$regex", "^T"}}}}})}}, nullptr, 10,
            1),
        page({{"status", 1}, {"noteBody", "routine"}}, {{"noteTitle", -1}}, 40, 2),
        page({{"status", 1}, {"noteBody", {{"$ne", "routine"}}}}, "createdAt", 40, 1),
    };
}

TEST(ListIndexes, PagesEqualTheWholeTableSearch)
{
    QTemporaryDir keep;
    std::string token;
    {
        ServerProcess first(ServerProcess::Options{false, true, {}, keep.path()});
        HttpClient client(first.baseUrl());
        token = client.signIn(kOwnerContact, kOwnerPassword);
    }
    std::vector<std::string> ids;
    {
        const QString name = QStringLiteral("list-index");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(
            keep.path() + QStringLiteral("/clinics/") + QString::fromLatin1(kClinicDb) + QStringLiteral(".sqlite"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        ASSERT_TRUE(db.transaction());
        QSqlQuery insert(db);
        ASSERT_TRUE(insert.prepare(QStringLiteral("INSERT INTO \"GeneralNote\" (id, doc) VALUES (?, ?)")));
        for (int i = 0; i < kNotes; ++i) {
            std::string id;
            const std::string text = noteText(i, id);
            insert.bindValue(0, QString::fromStdString(id));
            insert.bindValue(1, QString::fromStdString(text));
            ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
            ids.push_back(id);
        }
        ASSERT_TRUE(db.commit());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("list-index"));

    ServerProcess server(ServerProcess::Options{false, true, {}, keep.path()});
    HttpClient client(server.baseUrl());
    const std::vector<Json> queries = noteQueries();
    expectSameAnswers(client, token, queries, "as stored");

    const auto update = [&](const std::string& id, const Json& data) {
        const HttpReply reply = client.api(
            "common/updateOne", {{"useModel", "GeneralNote"}, {"useUpdateWhere", id}, {"useData", data}}, token, "PUT");
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    };
    const auto count = [&](const Json& where) {
        return client.api("common/getAll", {{"useModel", "GeneralNote"}, {"useWhere", where}, {"useLimit", 1}}, token)
            .data()["totalDocs"]
            .get<int>();
    };
    // A write is in the next read: a title moved into a list (note 9 was "T2"), two live notes deleted.
    const int threes = count({{"noteTitle", "T3"}});
    const int live = count({{"status", 1}});
    update(ids[9], {{"noteTitle", "T3"}});
    for (const std::size_t i : {10, 11}) {
        const HttpReply deleted = client.api("common/updateOne",
            {{"useModel", "GeneralNote"}, {"useUpdateWhere", ids[i]}, {"isDelete", true}}, token, "PUT");
        ASSERT_EQ(deleted.status, 200) << deleted.body.toStdString();
    }
    EXPECT_EQ(count({{"noteTitle", "T3"}}), threes + 1);
    EXPECT_EQ(count({{"status", 1}}), live - 2);

    // Titles moved among ties and kinds, notes deleted, brought back and added.
    for (int i = 100; i < 160; ++i)
        update(ids[static_cast<std::size_t>(i)], {{"noteTitle", i % 2 == 0 ? "T" + std::to_string(i % 4) : "A"}});
    for (int i = 200; i < 230; ++i)
        update(ids[static_cast<std::size_t>(i)], {{"status", i % 3 == 0 ? 1 : 0}});
    for (int i = 0; i < 25; ++i) {
        const HttpReply added = client.api("common/insertOne",
            {{"useModel", "GeneralNote"},
                {"useData", {{"noteTitle", "T" + std::to_string(i % 7)}, {"noteBody", "routine"}}}},
            token);
        ASSERT_EQ(added.status, 200) << added.body.toStdString();
    }
    expectSameAnswers(client, token, queries, "after writes");

    // More writes than the indexes note: they are made again.
    for (int i = 0; i < 1100; ++i)
        update(ids[static_cast<std::size_t>(1000 + i)], {{"noteBody", i % 3 == 0 ? "Review stock" : "routine"}});
    expectSameAnswers(client, token, queries, "after many writes");
}

// The client's own list reads of a demo clinic large enough for indexes: patients by name, the register's first
// page, today's OPD by token, a patient's visits newest first, the check-in's lookup of the day's highest token;
// before and after desk writes.
TEST(ListIndexes, ClientReadsEqualTheWholeTableSearch)
{
    ServerProcess server(
        {true, false, {QStringLiteral("--demo"), QStringLiteral("--demo-patients"), QStringLiteral("2100")}, {}});
    HttpClient client(server.baseUrl());
    const std::string token = client.signIn(MIVORA_DEMO_USER, MIVORA_DEMO_PASSWORD, "91", MIVORA_DEMO_CONTACT);
    const Json visit
        = client
              .api("common/getOne",
                  {{"useModel", "Appointment"}, {"useWhere", {{"appStatus", "CHECKOUT"}, {"status", 1}}}}, token)
              .data();
    ASSERT_TRUE(visit.is_object());
    const std::string patient = visit["patient"]["_id"].get<std::string>();
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    const Json live = {{"status", 1}};
    const Json patients = {{"useModel", "MemberInfo"}, {"useMessage", "Patient Info"}, {"useWhere", live},
        {"useSort", "memberName"}, {"useLimit", 20}, {"usePage", 1}};
    Json laterPatients = patients;
    laterPatients["usePage"] = 40;
    const Json opd = {{"useModel", "Appointment"}, {"useSort", "checkInNumber"}, {"useMessage", "Appointment Info"},
        {"useWhere",
            {{"$and",
                Json::array(
                    {{{"$and",
                         Json::array({{{"appointDate", {{"$gte", today}}}}, {{"appointDate", {{"$lte", today}}}}})}},
                        {{"$or",
                            Json::array(
                                {{{"appStatus", "PENDING"}}, {{"appStatus", "CHECKIN"}}, {{"appStatus", "CABIN"}}})}},
                        live})}}},
        {"useLimit", 1000}, {"usePage", 1}};
    const Json visits
        = {{"useModel", "Appointment"}, {"useSort", {{"appointDate", -1}}}, {"useMessage", "Timeline Info"},
            {"useWhere", {{"$and", Json::array({{{"patient", patient}}, {{"appStatus", "CHECKOUT"}}, live})}}},
            {"useLimit", 2000}, {"usePage", 1}};
    const std::vector<Json> reads = {patients, laterPatients,
        {{"useModel", "MemberInfo"}, {"useMessage", "Patient Info"}, {"useWhere", {{"$and", Json::array({live})}}},
            {"useLimit", 20}, {"usePage", 1}},
        opd, visits,
        {{"useModel", "Appointment"}, {"useWhere", {{"$and", Json::array({{{"appointDate", today}}, live})}}},
            {"useSort", {{"checkInNumber", -1}}}}};
    expectSameAnswers(client, token, reads, "as seeded");

    // A patient added ahead of everyone by name, one renamed, one deleted; a visit of today's queue checked out and
    // one of the patient's visits deleted.
    const Json category = client.api("common/getOne", {{"useModel", "PatientCategory"}}, token).data();
    const HttpReply added = client.api("common/insertOne",
        {{"useModel", "MemberInfo"},
            {"useData",
                {{"memberName", "AAA Desk"}, {"patientCategory", category["_id"]}, {"memberContact", "9400000001"}}}},
        token);
    ASSERT_EQ(added.status, 200) << added.body.toStdString();
    const Json firstPage = client.api("common/getAll", patients, token).data();
    const Json second = firstPage["docs"][1];
    const HttpReply renamed = client.api("common/updateOne",
        {{"useModel", "MemberInfo"}, {"useUpdateWhere", second["_id"]}, {"useData", {{"memberName", "zzz Renamed"}}}},
        token, "PUT");
    ASSERT_EQ(renamed.status, 200) << renamed.body.toStdString();
    const HttpReply gone = client.api("common/updateOne",
        {{"useModel", "MemberInfo"}, {"useUpdateWhere", firstPage["docs"][2]["_id"]}, {"isDelete", true}}, token,
        "PUT");
    ASSERT_EQ(gone.status, 200) << gone.body.toStdString();
    const Json queue = client.api("common/getAll", opd, token).data();
    ASSERT_FALSE(queue["docs"].empty());
    client.setVisitState(queue["docs"][0]["_id"].get<std::string>(), {{"appStatus", "CHECKOUT"}}, "demo_clinic");
    const HttpReply visitGone = client.api("common/updateOne",
        {{"useModel", "Appointment"}, {"useUpdateWhere", visit["_id"]}, {"isDelete", true}}, token, "PUT");
    ASSERT_EQ(visitGone.status, 200) << visitGone.body.toStdString();

    const Json after = client.api("common/getAll", patients, token).data();
    EXPECT_EQ(after["docs"][0]["_id"], added.data()["_id"]) << "the new patient comes first at once";
    EXPECT_EQ(after["totalDocs"], firstPage["totalDocs"].get<int>() - 1) << "one added, one deleted";
    EXPECT_EQ(client.api("common/getAll", opd, token).data()["totalDocs"], queue["totalDocs"].get<int>() - 1);
    expectSameAnswers(client, token, reads, "after desk writes");
}

} // namespace
} // namespace server_test
