// A table large enough for searches to read column copies of the searched fields and to share pattern matching
// among threads: answers must equal those of a record-by-record reading, and stay right after writes.

#include "clinic_fixture.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QUrl>

namespace server_test {
namespace {

// Fills server tables over HTTP once per suite and compares the answers of searches and sorts with
// results worked out in the test itself. The clinic fixture supplies the server and the calls,
// NoteTableTest adds bulk inserts, and the suites built on it choose the records. Expected counts
// come from the formulas that made the records, expected orders from sorting fetched records here.
// Tests of one suite share its table, so what one writes stays for those that run after it. The
// column suites also count the copies the server keeps, which makes the order of their calls part
// of the test.
constexpr int kNotes = 8200;

class NoteTableTest : public ClinicTest {
protected:
    // Inserts notes(0 .. count-1) in batches of concurrent requests; the server still takes them one at a time.
    template <class MakeNote> static void insertNotes(int count, MakeNote&& note)
    {
        insertRecords("GeneralNote", count, note);
    }
    // Posts up to 200 records at once and waits for that whole batch before starting the next: 300
    // records go as 200 and then 100. `record` is called once per index, in ascending order,
    // though replies may finish in another order.
    template <class MakeRecord> static void insertRecords(const std::string& model, int count, MakeRecord&& record)
    {
        QNetworkAccessManager network;
        for (int start = 0; start < count; start += 200) {
            std::vector<QNetworkReply*> replies;
            for (int i = start; i < std::min(count, start + 200); ++i) {
                QNetworkRequest request(QUrl(server().baseUrl() + QStringLiteral("tarnWell/_api/common/insertOne")));
                request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
                request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token()));
                const Json body = {{"useModel", model}, {"useData", record(i)}};
                replies.push_back(network.post(request, QByteArray::fromStdString(body.dump())));
            }
            for (QNetworkReply* reply : replies) {
                QEventLoop loop;
                QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                // A reply may have finished while the loop of an earlier one was running. Its
                // signal is then already past, and entering the loop would wait for ever.
                if (!reply->isFinished())
                    loop.exec();
                // ASSERT_EQ returns from this function alone, so the function must stay void, and
                // a caller carries on after a failed insert with fewer records.
                ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
                reply->deleteLater();
            }
        }
    }
};

class LargeTableTest : public NoteTableTest {
protected:
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        // Every tenth note, from 0 on, gets "Review stock": 820 of the 8200. The expected counts
        // below rest on this rule and on the numbered titles.
        insertNotes(kNotes, [](int i) {
            return Json{
                {"noteTitle", "Note " + std::to_string(i)}, {"noteBody", i % 10 == 0 ? "Review stock" : "routine"}};
        });
    }

    // The limit of 1 keeps the reply small, while totalDocs still counts every match. The status
    // check is an EXPECT because ASSERT macros need a void function.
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
    // The pattern `^note 1\d{2}$` meets notes 100 to 199, hence 100. In the "$or", notes 90 to 99
    // add ten matches, but note 90 is already a review note, so the total is 820 + 9. The text
    // range compares characters, not numbers: "Note 8", 80 to 89, 800 to 899 and 8000 to 8199 give
    // 1 + 10 + 100 + 200 = 311. Changing kNotes can change that last 200.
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
    // Counted before the insert, so that the checks below measure only this test's own note. This
    // first search also comes before the writes, so the later ones must notice them.
    const std::int64_t before = count(review);
    const std::string id = insertId("GeneralNote", {{"noteTitle", "Late"}, {"noteBody", "Review later"}});
    EXPECT_EQ(count(review), before + 1);
    ASSERT_EQ(call("common/updateOne",
                  {{"useModel", "GeneralNote"}, {"useData", {{"noteBody", "done"}}}, {"useUpdateWhere", id}})
                  .status,
        200);
    // The new body "done" no longer matches, so a copy still holding "Review later" would give one
    // too many.
    EXPECT_EQ(count(review), before);
    ASSERT_EQ(
        call("common/updateOne",
            {{"useModel", "GeneralNote"}, {"useData", {{"status", 0}}}, {"useUpdateWhere", id}, {"isDelete", true}})
            .status,
        200);
    EXPECT_EQ(count({{"status", 0}}), 1);
    // Neither update touched the title "Late", so the deleted note must still be found by it,
    // along with its new status.
    EXPECT_EQ(count({{"$and", {{{"status", 0}}, {{"noteTitle", {{"$regex", "^la"}, {"$options", "i"}}}}}}}), 1);
}

// Titles that agree in long leading parts, that are leading parts of one another, that repeat, and that hold
// bytes past ASCII; enough notes for sorts to read column copies.
class LargeTableSortTest : public NoteTableTest {
protected:
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        insertNotes(300, [](int i) {
            static const std::vector<std::string> titles = {"Follow-up with the family about the dose",
                "Follow-up with the family about the dose ", "Follow-up with the family about the dosage",
                "Follow-up with the family about", "Follow-up with the family", "Follow-up with the famil",
                "Follow-up with the family\u00e9", "\u00c9tude of the case", "Zinc stock", "Note", "N"};
            // The eleven titles take turns, and only every fourth note gets a number: note 5
            // becomes "Follow-up with the famil 5". The other 225 notes repeat bare titles, which
            // gives the sorts many ties.
            std::string title = titles[static_cast<std::size_t>(i) % titles.size()];
            if (i % 4 == 1)
                title += " " + std::to_string(i % 13);
            const std::string body = i % 3 == 0 ? "Stock list checked on 2024-03-05T00:00:00.000Z" : "routine";
            // The title is put between quotes and parsed as JSON text, so a new title must not
            // hold a bare quote or backslash.
            return Json{{"noteTitle", Json::parse("\"" + title + "\"")}, {"noteBody", body}};
        });
        const HttpReply all = call("common/getAll", {{"useModel", "GeneralNote"}});
        ASSERT_EQ(all.status, 200);
        notes_ = all.data()["docs"];
    }

    // The notes' ids in the order of `keys` (field, direction), ties by id in the first key's direction.
    static std::vector<std::string> expectedOrder(const std::vector<std::pair<std::string, int>>& keys)
    {
        std::vector<Json> rows(notes_.begin(), notes_.end());
        std::sort(rows.begin(), rows.end(), [&](const Json& a, const Json& b) {
            for (const auto& [field, direction] : keys) {
                // std::string compares bytes as unsigned values, so "É", whose UTF-8 form starts
                // above ASCII, comes after "Zinc stock". Multiplying by -1 turns the order round
                // for a descending key.
                const int c = a[field].get<std::string>().compare(b[field].get<std::string>()) * direction;
                if (c != 0)
                    return c < 0;
            }
            // Ids differ, so this last step leaves no two rows equal and the unstable std::sort
            // has one possible result. It reads the first key, so `keys` must not be empty.
            const int c = a["_id"].get<std::string>().compare(b["_id"].get<std::string>()) * keys.front().second;
            return c < 0;
        });
        std::vector<std::string> ids;
        for (const Json& row : rows)
            ids.push_back(row["_id"].get<std::string>());
        return ids;
    }

    static inline Json notes_;
};

TEST_F(LargeTableSortTest, EveryPageHoldsItsPlacesOfTheWholeOrder)
{
    const std::vector<std::vector<std::pair<std::string, int>>> sorts
        = {{{"noteTitle", 1}}, {{"noteTitle", -1}}, {{"noteBody", -1}, {"noteTitle", 1}}};
    for (const auto& keys : sorts) {
        Json sort = Json::object();
        // In the two-key sort noteBody precedes noteTitle both by insertion and by name, so the
        // object keeps the wanted order of keys either way.
        for (const auto& [field, direction] : keys)
            sort[field] = direction;
        const std::vector<std::string> expected = expectedOrder(keys);
        // Also proves that the read without a limit in the set-up brought back every note.
        ASSERT_EQ(expected.size(), 300u);
        std::vector<std::string> walked;
        // 42 pages of 7 hold 294 notes and page 43 the last 6. Joined, the pages show any record
        // skipped or repeated at a page border.
        for (int page = 1; page <= 43; ++page) {
            const HttpReply reply = call(
                "common/getAll", {{"useModel", "GeneralNote"}, {"useSort", sort}, {"useLimit", 7}, {"usePage", page}});
            ASSERT_EQ(reply.status, 200);
            EXPECT_EQ(reply.data()["totalDocs"], 300);
            for (const Json& row : reply.data()["docs"])
                walked.push_back(row["_id"].get<std::string>());
        }
        EXPECT_EQ(walked, expected) << sort.dump();
        const HttpReply first = call("common/getOne", {{"useModel", "GeneralNote"}, {"useSort", sort}});
        ASSERT_EQ(first.status, 200);
        EXPECT_EQ(first.data()["_id"], expected.front()) << sort.dump();
    }
}

// Enquiries with thirteen text fields filled, enough records for searches and sorts to read column copies.
class ColumnBoundsTest : public NoteTableTest {
protected:
    static constexpr int kEnquiries = 300;
    static inline const std::vector<std::string> fields_ = {"memberName", "memberFavourOf", "memberFavourName",
        "memberContact", "memberAddress", "memberAdditionalContact", "memberEmail", "memberPinCode", "memberState",
        "memberCountry", "enquiryFor", "enquiryMsg", "appTime"};

    static std::string value(int record, std::size_t field)
    {
        // Gives "0" to "10": record 4, field 2 is (4 * 5 + 2) % 11 = 0. Records 11 apart agree in
        // every field, so sorts over these fields always meet ties.
        return std::to_string((record * static_cast<int>(field + 3) + static_cast<int>(field)) % 11);
    }
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        insertRecords("MemberEnquiry", kEnquiries, [](int i) {
            Json enquiry = Json::object();
            for (std::size_t k = 0; k < fields_.size(); ++k)
                enquiry[fields_[k]] = value(i, k);
            return enquiry;
        });
    }
    // How many fields the table keeps column copies of.
    static std::size_t columnsKept()
    {
        return client()
            .control({{"action", "searchColumns"}, {"dbName", kClinicDb}, {"model", "MemberEnquiry"}})
            .size();
    }
};

// Each suite its own server: the columns one search makes are counted on a table that has none.
class WhereColumnsTest : public ColumnBoundsTest { };
class SortColumnsTest : public ColumnBoundsTest { };

// One search makes column copies of at most eight of the fields it names, the rest read from the records; the
// answer is the same whichever fields have copies.
TEST_F(WhereColumnsTest, OneSearchMakesAtMostEightColumns)
{
    ASSERT_EQ(columnsKept(), 0u);
    Json where = Json::object();
    for (const std::string& field : fields_)
        where[field] = {{"$ne", "10"}};
    // Works out the answer from the formula alone. Record 0 holds "10" only in the field at index
    // 10, so leaving out that one condition would count it wrongly. Record 10 holds "8" throughout
    // and passes, as does every eleventh record after it: 27 in all.
    int expected = 0;
    for (int i = 0; i < kEnquiries; ++i) {
        bool any = false;
        for (std::size_t k = 0; k < fields_.size(); ++k)
            any = any || value(i, k) == "10";
        expected += any ? 0 : 1;
    }
    // An answer of none or of all records could come out right without the conditions being read.
    ASSERT_GT(expected, 0);
    ASSERT_LT(expected, kEnquiries);
    // The same search runs twice: the first makes eight copies, the second finds those and makes
    // the other five.
    for (const std::size_t kept : {8u, 13u}) {
        const HttpReply reply
            = call("common/getAll", {{"useModel", "MemberEnquiry"}, {"useWhere", where}, {"useLimit", 1}});
        ASSERT_EQ(reply.status, 200) << reply.body.left(300).toStdString();
        EXPECT_EQ(reply.data()["totalDocs"], expected);
        EXPECT_EQ(columnsKept(), kept);
    }
}

// A sort of eight keys (nine with the ties' "_id") makes copies of eight and reads the last from the records, in
// the same order.
TEST_F(SortColumnsTest, OneSortMakesAtMostEightColumns)
{
    ASSERT_EQ(columnsKept(), 0u);
    const HttpReply all = call("common/getAll", {{"useModel", "MemberEnquiry"}, {"useLimit", kEnquiries}});
    ASSERT_EQ(all.status, 200);
    std::vector<Json> rows(all.data()["docs"].begin(), all.data()["docs"].end());
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kEnquiries));
    std::string sort;
    // Even places ascend and odd ones descend: "memberName -memberFavourOf memberFavourName" and
    // so on. The first key ascends, so ties go by ascending "_id", as the comparison below ends.
    for (std::size_t k = 0; k < 8; ++k)
        sort += std::string(sort.empty() ? "" : " ") + (k % 2 ? "-" : "") + fields_[k];
    std::sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
        for (std::size_t k = 0; k < 8; ++k) {
            const int c = a[fields_[k]].get<std::string>().compare(b[fields_[k]].get<std::string>());
            if (c != 0)
                return k % 2 ? c > 0 : c < 0;
        }
        return a["_id"].get<std::string>() < b["_id"].get<std::string>();
    });
    std::vector<std::string> wanted;
    for (const Json& row : rows)
        wanted.push_back(row["_id"].get<std::string>());
    // The first sort makes eight copies and the second adds the ninth. The order must be the same
    // both times, whether the last key is read from records or from a copy.
    for (const std::size_t kept : {8u, 9u}) {
        const HttpReply sorted
            = call("common/getAll", {{"useModel", "MemberEnquiry"}, {"useSort", sort}, {"useLimit", kEnquiries}});
        ASSERT_EQ(sorted.status, 200) << sorted.body.left(300).toStdString();
        std::vector<std::string> walked;
        for (const Json& row : sorted.data()["docs"])
            walked.push_back(row["_id"].get<std::string>());
        EXPECT_EQ(walked, wanted) << sort;
        EXPECT_EQ(columnsKept(), kept);
    }
}

} // namespace
} // namespace server_test
