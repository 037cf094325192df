// List reads of large tables go through indexes of the searched fields and kept orders of the sorts: every page
// (rows, order, ties, totals and page fields) must equal the whole table's search, on stored values of every kind
// and after writes, deletes and more writes than the indexes note.

#include "server_harness.h"

#include "../time_scale.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace server_test {
namespace {

// Past the size from which lists read indexes, and with more matches than a page sorts directly.
constexpr int kNotes = 6000;

// The same query with its where under a "$nor" no index answers, beside a condition every record meets: the whole
// table is searched.
Json unindexed(const Json& body)
{
    Json copy = body;
    const Json where = body.contains("useWhere") ? body["useWhere"] : Json::object();
    copy["useWhere"] = {{"$nor", Json::array({{{"$nor", Json::array({where})}}, {{"_id", {{"$exists", false}}}}})}};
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

// A clinic of kNotes notes of noteText, stored while no server ran, under a server of its own with the owner's token.
struct NoteClinic {
    QTemporaryDir keep;
    std::string token;
    std::vector<std::string> ids;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<HttpClient> client;
};

void openNoteClinic(NoteClinic& clinic, bool testControls)
{
    const QString folder = clinic.keep.path();
    {
        ServerProcess first(ServerProcess::Options{false, true, {}, folder});
        HttpClient client(first.baseUrl());
        clinic.token = client.signIn(kOwnerContact, kOwnerPassword);
    }
    {
        const QString name = QStringLiteral("list-index");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(
            folder + QStringLiteral("/clinics/") + QString::fromLatin1(kClinicDb) + QStringLiteral(".sqlite"));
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
            clinic.ids.push_back(id);
        }
        ASSERT_TRUE(db.commit());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("list-index"));
    clinic.server = std::make_unique<ServerProcess>(ServerProcess::Options{testControls, true, {}, folder});
    clinic.client = std::make_unique<HttpClient>(clinic.server->baseUrl());
}

TEST(ListIndexes, PagesEqualTheWholeTableSearch)
{
    NoteClinic notes;
    ASSERT_NO_FATAL_FAILURE(openNoteClinic(notes, false));
    HttpClient& client = *notes.client;
    const std::string& token = notes.token;
    const std::vector<std::string>& ids = notes.ids;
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

// The first list reads after a start make the columns, indexes and orders they read: the server's own work, which
// takes no part of a request's search budget however long it takes (here each piece takes twice the budget).
TEST(ListIndexes, FirstReadsAfterAStartAnswerWithinTheirBudget)
{
    NoteClinic notes;
    ASSERT_NO_FATAL_FAILURE(openNoteClinic(notes, true));
    HttpClient& client = *notes.client;
    const std::string& token = notes.token;
    const int budgetMs = scaledWait(500);
    client.control({{"action", "searchBudget"}, {"ms", budgetMs}});
    client.control({{"action", "slowOwnWork"}, {"ms", 2 * budgetMs}});

    struct Read {
        const char* name;
        const char* operation;
        Json body;
    };
    const std::vector<Read> reads = {
        {"a first record of two equalities (the clinic read, two indexes made)", "common/getOne",
            {{"useModel", "GeneralNote"}, {"useWhere", {{"noteBody", "Review stock"}, {"status", 1}}}}},
        {"a page in the order of the titles (an order made)", "common/getAll",
            {{"useModel", "GeneralNote"}, {"useWhere", {{"status", 1}}}, {"useSort", "noteTitle"}, {"useLimit", 20},
                {"usePage", 37}}},
        {"a search by pattern (a column made)", "common/getAll",
            {{"useModel", "GeneralNote"}, {"useWhere", {{"createdAt", {{"$regex", "^2026-03-0[1-3]"}}}}},
                {"useLimit", 20}}},
    };
    std::vector<Json> first;
    for (const Read& read : reads) {
        const HttpReply reply = client.api(read.operation, read.body, token);
        EXPECT_EQ(reply.status, 200) << read.name << ": " << reply.body.toStdString();
        first.push_back(reply.data());
    }
    // Once made, the same reads give the same answers.
    client.control({{"action", "slowOwnWork"}, {"ms", 0}});
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const HttpReply again = client.api(reads[i].operation, reads[i].body, token);
        ASSERT_EQ(again.status, 200) << reads[i].name << ": " << again.body.toStdString();
        EXPECT_FALSE(again.data().is_null()) << reads[i].name;
        EXPECT_EQ(first[i], again.data()) << reads[i].name;
    }
}

// A field no model has is missing from every record: a where or sort naming such fields is answered as for missing
// fields, on every operation that reads one, without making a column, index or kept order for them (each piece of
// the server's own work here takes longer than any answer may).
TEST(ListIndexes, NamesNoModelHasAreAnsweredAsMissingWithoutTheServersOwnWork)
{
    NoteClinic notes;
    ASSERT_NO_FATAL_FAILURE(openNoteClinic(notes, true));
    HttpClient& client = *notes.client;
    const std::string& token = notes.token;

    Json manyNames = Json::object();
    for (int i = 1; i <= 498; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "zq%06d", i);
        manyNames[name] = "x";
    }
    const Json none = {{"_id", "000000000000000000000000"}};
    const Json review = {{"noteBody", "Review stock"}};
    const auto notesWhere = [](const Json& where, const Json& sort = nullptr) {
        Json body = {{"useModel", "GeneralNote"}, {"useWhere", where}, {"useLimit", 20}, {"usePage", 3}};
        if (!sort.is_null())
            body["useSort"] = sort;
        return body;
    };
    const auto twenty = [](const Json& query) {
        Json body = {{"useData", Json::array()}};
        for (int i = 0; i < 20; ++i)
            body["useData"].push_back(query);
        return body;
    };
    struct Case {
        const char* name;
        const char* operation;
        Json body;
        Json sameAs; // a body naming only the model's fields, answered the same
    };
    const std::vector<Case> cases = {
        {"498 names in a list read", "common/getAll", notesWhere(manyNames), notesWhere(none)},
        {"498 names in each of 20 queries", "common/getMultipleAll",
            twenty({{"useModel", "GeneralNote"}, {"useWhere", manyNames}}),
            twenty({{"useModel", "GeneralNote"}, {"useWhere", none}})},
        {"a first record", "common/getOne", {{"useModel", "GeneralNote"}, {"useWhere", {{"zq1", "x"}}}},
            {{"useModel", "GeneralNote"}, {"useWhere", none}}},
        {"missing beside a field", "common/getAll",
            notesWhere({{"zq1", {{"$exists", false}}}, {"zq2", nullptr}, {"noteBody", "Review stock"}}),
            notesWhere(review)},
        {"$ne, $nin and $in", "common/getAll",
            notesWhere({{"zq1", {{"$ne", "x"}}}, {"zq2", {{"$nin", {"x", 1}}}}, {"zq3", {{"$in", {nullptr, 1}}}}}),
            notesWhere(Json::object())},
        {"$nin of null", "common/getAll", notesWhere({{"zq1", {{"$nin", {nullptr}}}}}), notesWhere(none)},
        {"a pattern and a range", "common/getAll",
            notesWhere({{"$or", {{{"zq1", {{"$regex", "^a"}}}}, {{"zq2", {{"$gt", 1}}}}}}}), notesWhere(none)},
        {"a dotted path", "common/getAll", notesWhere({{"zq1.inner", "x"}}), notesWhere(none)},
        {"beside a field in $or", "common/getAll", notesWhere({{"$or", {{{"zq1", "x"}}, review}}}), notesWhere(review)},
        {"a sort of names alone", "common/getAll", notesWhere(Json::object(), "zq1 -zq2"),
            notesWhere(Json::object(), "_id")},
        {"a sort of names alone, descending", "common/getAll", notesWhere(Json::object(), {{"zq1", -1}}),
            notesWhere(Json::object(), "-_id")},
        {"a descending name before an ascending field", "common/getAll",
            notesWhere(Json::object(), "-zq1 noteTitle -zq2"), notesWhere(Json::object(), "-zq9 noteTitle")},
        {"a field before names", "common/getAll", notesWhere(Json::object(), "-noteTitle zq1"),
            notesWhere(Json::object(), "-noteTitle")},
        {"values of a field among matches", "common/typeData",
            {{"useModel", "GeneralNote"}, {"textId", "noteBody"}, {"useWhere", manyNames}},
            {{"useModel", "GeneralNote"}, {"textId", "noteBody"}, {"useWhere", none}}},
        {"payments", "custom/getPayments", {{"useWhere", {{"zq1", "x"}}}, {"useSort", "-zq1"}},
            {{"useWhere", none}, {"useSort", "-_id"}}},
        {"the pharmacy's clearing", "custom/clearPharmacy", {{"useWhere", {{"zq1", "x"}, {"zq2", {{"$ne", 1}}}}}},
            {{"useWhere", none}}},
    };
    // Records by "_id", in pages and lists of pages alike.
    const std::function<Json(Json)> byIds = [&](Json answer) {
        if (answer.is_object() && answer.contains("docs"))
            return pageOfIds(std::move(answer));
        if (answer.is_object() && answer.contains("_id"))
            return answer["_id"];
        if (answer.is_structured()) {
            for (Json& part : answer)
                part = byIds(part);
        }
        return answer;
    };
    // The answers to compare with, and the clinic's tables, indexes and orders they read, made at full speed.
    std::vector<Json> expected;
    for (const Case& c : cases) {
        const HttpReply reply = client.api(c.operation, c.sameAs, token);
        ASSERT_EQ(reply.status, 200) << c.name << ": " << reply.body.left(300).toStdString();
        expected.push_back(byIds(reply.data()));
    }
    const int slowMs = scaledWait(3000);
    client.control({{"action", "slowOwnWork"}, {"ms", slowMs}});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const HttpReply reply = client.api(cases[i].operation, cases[i].body, token);
        EXPECT_EQ(reply.status, 200) << cases[i].name << ": " << reply.body.left(300).toStdString();
        EXPECT_EQ(byIds(reply.data()), expected[i]) << cases[i].name;
        EXPECT_LT(reply.elapsedMs, slowMs) << cases[i].name << ": the server made something for the names";
    }
    client.control({{"action", "slowOwnWork"}, {"ms", 0}});
}

// The server's own work moves a request's deadline on by a bounded time in all: a request whose searches each make
// a column or an order, every piece taking twice the budget, runs out once its searches and a few pieces have taken
// their time, not after all of them; once made, the same request answers.
TEST(ListIndexes, TheOwnWorkARequestIsExcusedIsBounded)
{
    NoteClinic notes;
    ASSERT_NO_FATAL_FAILURE(openNoteClinic(notes, true));
    HttpClient& client = *notes.client;
    const std::string& token = notes.token;
    ASSERT_EQ(client.api("common/getOne", {{"useModel", "PatientCategory"}}, token).status, 200); // the clinic read
    const int budgetMs = scaledWait(500);
    client.control({{"action", "searchBudget"}, {"ms", budgetMs}});
    client.control({{"action", "slowOwnWork"}, {"ms", 2 * budgetMs}});

    Json queries = Json::array();
    for (const char* field : {"_id", "noteTitle", "noteBody", "status", "createdAt", "updatedAt"})
        queries.push_back({{"useModel", "GeneralNote"}, {"useWhere", {{field, {{"$regex", "^T"}}}}}});
    for (const char* sort : {"noteTitle", "-noteBody", "createdAt -updatedAt"})
        queries.push_back({{"useModel", "GeneralNote"}, {"useSort", sort}, {"useLimit", 20}, {"usePage", 2}});
    const Json body = {{"useData", queries}};
    // Each query makes one piece: with all of it excused the request would answer after 2 * 9 budgets.
    const HttpReply bounded = client.api("common/getMultipleAll", body, token);
    EXPECT_EQ(bounded.status, 400) << bounded.body.left(300).toStdString();
    EXPECT_EQ(bounded.message(), "LimitError: Search Too Complex");
    EXPECT_LT(bounded.elapsedMs, 11 * budgetMs);

    client.control({{"action", "slowOwnWork"}, {"ms", 0}});
    const HttpReply made = client.api("common/getMultipleAll", body, token);
    EXPECT_EQ(made.status, 200) << made.body.left(300).toStdString();
}

// A where whose groups fold to every row ({} in "$and", a "$nor" of a "$nor" of {}, an "$or" holding {}) is answered
// as {} is, one that folds to no row with nothing, and one with such groups beside conditions as those conditions
// alone: on a table the list indexes read and on a small one, and with no search budget at all for the first two.
TEST(ListIndexes, GroupsOfEveryRowOrNoneAnswerAsWhatTheyAmountTo)
{
    NoteClinic notes;
    ASSERT_NO_FATAL_FAILURE(openNoteClinic(notes, true));
    HttpClient& client = *notes.client;
    const std::string& token = notes.token;

    const Json all = Json::object();
    const Json none = {{"_id", "000000000000000000000000"}};
    const Json empty = Json::object();
    const auto group = [](const char* name, std::vector<Json> parts) { return Json{{name, Json(std::move(parts))}}; };
    const Json review = {{"noteBody", "Review stock"}};
    struct Case {
        Json where;
        Json amountsTo;
        bool folds; // to every row or none, answered without a search
    };
    const std::vector<Case> cases = {
        {group("$and", {empty}), all, true},
        {group("$nor", {group("$nor", {empty})}), all, true},
        {group("$or", {empty, {{"noteTitle", {{"$regex", "^T"}}}}}), all, true},
        {group("$and", {group("$and", {}), group("$or", {group("$nor", {}), review})}), all, true},
        {group("$nor", {}), all, true},
        {group("$nor", {empty}), none, true},
        {group("$or", {}), none, true},
        {group("$and", {group("$nor", {group("$and", {empty})}), {{"status", 1}}}), none, true},
        {{{"status", 1}, {"$and", Json::array({empty})}}, {{"status", 1}}, false},
        {group("$or", {review, group("$nor", {empty})}), review, false},
        {group("$nor", {group("$nor", {review}), group("$or", {})}), review, false},
    };
    const auto page = [&](const char* model, const Json& where) {
        const Json body
            = {{"useModel", model}, {"useWhere", where}, {"useSort", "noteTitle"}, {"useLimit", 25}, {"usePage", 3}};
        const HttpReply reply = client.api("common/getAll", body, token);
        const HttpReply one = client.api("common/getOne", body, token);
        EXPECT_EQ(reply.status, 200) << model << " " << where.dump() << ": " << reply.body.toStdString();
        EXPECT_EQ(one.status, 200) << model << " " << where.dump() << ": " << one.body.toStdString();
        const Json first = one.data();
        return Json{{"page", pageOfIds(reply.data())}, {"first", first.is_object() ? first["_id"] : first}};
    };

    std::vector<Json> expected;
    for (const char* model : {"GeneralNote", "PatientCategory"}) {
        for (const Case& c : cases) {
            expected.push_back(page(model, c.amountsTo));
            EXPECT_EQ(page(model, c.where), expected.back()) << model << " " << c.where.dump();
        }
    }
    ASSERT_EQ(expected.front()["page"]["totalDocs"], kNotes);

    client.control({{"action", "searchBudget"}, {"ms", 0}});
    std::size_t at = 0;
    for (const char* model : {"GeneralNote", "PatientCategory"}) {
        for (const Case& c : cases) {
            if (c.folds) {
                EXPECT_EQ(page(model, c.where), expected[at]) << model << " " << c.where.dump();
            }
            ++at;
        }
    }
}

} // namespace
} // namespace server_test
