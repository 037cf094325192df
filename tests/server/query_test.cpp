// Query maps over a small set of patients: the where operators, sorting, paging and distinct values.

#include "clinic_fixture.h"

#include <algorithm>

namespace server_test {
namespace {

// Checks the query maps that common/getAll, common/getOne, common/typeData and
// common/getMultipleAll take, against two small data sets. QueryTest stores five patients whose
// names begin with A to E, so an answer can be written as a string of letters that shows both the
// selection and the order. PagingTest stores 25 numbered payment methods and checks page limits,
// ties, refused values and maps without a model. Each data set is inserted once per suite and then
// just read, so the expected values hold in whatever order the tests run.
class QueryTest : public ClinicTest {
protected:
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        const Json categories = call("common/getAll", {{"useModel", "PatientCategory"}}).data()["docs"];
        categoryId_ = categories.at(0)["_id"].get<std::string>();
        // The rows are inserted in the order A to E, so creation order and name order agree.
        // Prices are given as numbers and as text (300, "0", 150.5, "300.0", 75) and must compare
        // as numbers. B's entry date carries a time and an offset, while the others are plain
        // days.
        const Json patients = Json::array({
            {{"memberName", "Asha Verma"}, {"memberContact", "9811100001"}, {"regNo", "A-1"}, {"priceValue", 300},
                {"memberEntryDate", "2024-03-05"}, {"patientType", "ACUTE"}, {"memberTehsil", "Ludhiana West"}},
            {{"memberName", "Bharat Singh"}, {"memberContact", "9811100002"}, {"regNo", "B-2"}, {"priceValue", "0"},
                {"memberEntryDate", "2024-03-06T10:30:00+05:30"}, {"patientType", "BASIC CHRONIC"},
                {"memberTehsil", "Khanna"}},
            {{"memberName", "Chandan (Kumar)"}, {"memberContact", "9811100003"}, {"regNo", "C.3"},
                {"priceValue", 150.5}, {"memberEntryDate", "2024-03-07"}, {"patientType", "NRI"},
                {"memberTehsil", "ludhiana east"}},
            {{"memberName", "Deepa O'Neil"}, {"memberContact", "9811100004"}, {"regNo", "D-4"}, {"priceValue", "300.0"},
                {"memberEntryDate", "2024-03-31"}, {"patientType", "ACUTE"}, {"memberTehsil", "Samrala"}},
            {{"memberName", "Esha \"Quote\" Rai"}, {"memberContact", "9811100005"}, {"regNo", "E-5"},
                {"priceValue", 75}, {"memberEntryDate", "2024-04-01"}, {"patientType", "ADVANCE CHRONIC"},
                {"memberTehsil", ""}},
        });
        // Taken by value because the list is constant and the category is added to each row before
        // it is inserted.
        for (Json patient : patients) {
            patient["patientCategory"] = categoryId_;
            ids_.push_back(insertId("MemberInfo", patient));
        }
        // Marks the fourth patient, D, as deleted by setting status 0. The row stays in the table:
        // an empty where still finds D, and a filter on status 1 leaves D out.
        const HttpReply removed = call("common/updateOne",
            {{"useModel", "MemberInfo"}, {"useUpdateWhere", ids_[3]}, {"useData", {{"status", 0}}},
                {"isDelete", true}});
        ASSERT_EQ(removed.status, 200);
    }

    // First letters of the matching patients' names, in the order returned.
    static std::string letters(const Json& where, const Json& sort = nullptr)
    {
        Json body = {{"useModel", "MemberInfo"}, {"useWhere", where}};
        // The key is sent only when a sort is given; without it the expected answers are in
        // creation order.
        if (!sort.is_null())
            body["useSort"] = sort;
        const HttpReply reply = call("common/getAll", body);
        // A refused query becomes text such as "status 400" with its message, so the failed
        // comparison itself shows what the server said.
        if (reply.status != 200)
            return "status " + std::to_string(reply.status) + " " + reply.message();
        std::string out;
        for (const auto& row : reply.data()["docs"])
            out += row["memberName"].get<std::string>().front();
        return out;
    }

    static inline std::string categoryId_;
    static inline std::vector<std::string> ids_;
};

// The expected text lists the first letters in the order returned, so a right selection in the
// wrong order fails too.
struct WhereCase {
    const char* name;
    Json where;
    std::string expected;
};

TEST_F(QueryTest, WhereOperatorsSelectTheExpectedRecords)
{
    // Some results by number: the range 100 to 300 takes A (300), C (150.5) and D (300) but not B
    // (0) or E (75). B's 10:30 at +05:30 is 05:00 UTC, exactly the lower bound of the full
    // date-time case, so $gte must include equality. "ludhiana" without the i option misses A's
    // "Ludhiana West" and finds C. An unknown field is no error: equality matches nobody and $ne
    // matches everybody.
    const std::vector<WhereCase> cases = {
        {"empty", Json::object(), "ABCDE"},
        {"status", {{"status", 1}}, "ABCE"},
        {"text equality", {{"patientType", "ACUTE"}}, "AD"},
        {"number equality", {{"priceValue", 300}}, "AD"},
        {"number given as text", {{"priceValue", "300"}}, "AD"},
        {"number range", {{"priceValue", {{"$gte", 100}, {"$lte", 300}}}}, "ACD"},
        {"greater than", {{"priceValue", {{"$gt", 150.5}}}}, "AD"},
        {"less than", {{"priceValue", {{"$lt", 150.5}}}}, "BE"},
        {"not equal", {{"priceValue", {{"$ne", 300}}}}, "BCE"},
        {"day of a date-time", {{"memberEntryDate", "2024-03-06"}}, "B"},
        {"day range includes both ends", {{"memberEntryDate", {{"$gte", "2024-03-06"}, {"$lte", "2024-03-31"}}}},
            "BCD"},
        {"up to a day", {{"memberEntryDate", {{"$lte", "2024-03-05"}}}}, "A"},
        {"full date-time", {{"memberEntryDate", {{"$gte", "2024-03-06T05:00:00.000Z"}, {"$lt", "2024-03-07"}}}}, "B"},
        {"or", {{"$or", {{{"patientType", "NRI"}}, {{"regNo", "A-1"}}}}}, "AC"},
        {"and of or with regex",
            {{"$and",
                {{{"status", 1}},
                    {{"$or",
                        {{{"memberTehsil", {{"$regex", "ludhiana"}, {"$options", "i"}}}},
                            {{"memberName", {{"$regex", "rai"}, {"$options", "i"}}}}}}}}}},
            "ACE"},
        {"regex is case-sensitive without i", {{"memberTehsil", {{"$regex", "ludhiana"}}}}, "C"},
        {"escaped search text", {{"memberName", {{"$regex", "\\(kumar\\)"}, {"$options", "i"}}}}, "C"},
        {"regex operators", {{"memberName", {{"$regex", "^[AB]"}}}}, "AB"},
        {"dot in a regex is any character", {{"regNo", {{"$regex", "^.\\.3$"}}}}, "C"},
        {"quote in a value", {{"memberName", "Deepa O'Neil"}}, "D"},
        {"double quotes in a value", {{"memberName", "Esha \"Quote\" Rai"}}, "E"},
        {"quote in a pattern", {{"memberName", {{"$regex", "'"}}}}, "D"},
        {"absent optional key equals null", {{"profileLink", nullptr}}, "ABCDE"},
        {"not empty", {{"memberTehsil", {{"$ne", ""}}}}, "ABCD"},
        {"nested groups",
            {{"$and",
                {{{"$or", {{{"$and", {{{"patientType", "ACUTE"}}, {{"status", 1}}}}}, {{"patientType", "NRI"}}}}}}}},
            "AC"},
        {"nor", {{"$nor", {{{"patientType", "ACUTE"}}}}}, "BCE"},
        {"in", {{"memberContact", {{"$in", {"9811100001", "9811100005"}}}}}, "AE"},
        {"exists", {{"regNo", {{"$exists", true}}}}, "ABCDE"},
        {"unknown field", {{"noSuchField", "x"}}, ""},
        {"unknown field not equal", {{"noSuchField", {{"$ne", "x"}}}}, "ABCDE"},
    };
    // Each failure prints the case name and its query, and the loop goes on to the next case.
    for (const auto& c : cases)
        EXPECT_EQ(letters(c.where), c.expected) << c.name << ": " << c.where.dump();
    EXPECT_EQ(letters({{"_id", ids_[1]}}), "B");
}

TEST_F(QueryTest, SortsByFieldsWithTiesByIdentifier)
{
    // The three accepted forms of a sort are a field name, a map with 1 or -1, and a field name
    // with a leading minus.
    EXPECT_EQ(letters(Json::object(), "memberName"), "ABCDE");
    EXPECT_EQ(letters(Json::object(), {{"memberName", -1}}), "EDCBA");
    EXPECT_EQ(letters(Json::object(), "-memberEntryDate"), "EDCBA");
    // A and D share the price 300: ascending keeps their creation order, descending reverses it.
    EXPECT_EQ(letters(Json::object(), {{"priceValue", 1}}), "BECAD");
    // The prices are B 0, E 75, C 150.5, and 300 for A and D. The descending answer is the exact
    // mirror of the ascending one; if ties stayed in creation order it would be ADCEB.
    EXPECT_EQ(letters(Json::object(), {{"priceValue", -1}}), "DACEB");
    // The types sort as ACUTE (A, D), ADVANCE CHRONIC (E), BASIC CHRONIC (B), NRI (C), and the
    // name sort puts D before A within ACUTE. The order of the keys in the map counts: with
    // memberName first the answer would be EDCBA.
    EXPECT_EQ(letters(Json::object(), {{"patientType", 1}, {"memberName", -1}}), "DAEBC");
}

TEST_F(QueryTest, GetOneTakesTheFirstInSortOrderOrNull)
{
    // Among the rows with status 1, E has the latest entry date, 2024-04-01.
    const HttpReply highest = call("common/getOne",
        {{"useModel", "MemberInfo"}, {"useWhere", {{"status", 1}}}, {"useSort", {{"memberEntryDate", -1}}}});
    ASSERT_EQ(highest.status, 200);
    EXPECT_EQ(highest.data()["memberName"], "Esha \"Quote\" Rai");

    // Finding nothing is a success with null data, not a 404, so a caller must test for null.
    const HttpReply none = call("common/getOne", {{"useModel", "MemberInfo"}, {"useWhere", {{"regNo", "Z-9"}}}});
    EXPECT_EQ(none.status, 200);
    EXPECT_TRUE(none.data().is_null());
}

TEST_F(QueryTest, TypeDataGivesDistinctValuesOfAField)
{
    const HttpReply reply = call("common/typeData",
        {{"textId", "memberTehsil"}, {"useModel", "MemberInfo"},
            {"useWhere", {{"memberTehsil", {{"$regex", "ludhiana"}, {"$options", "i"}}}}},
            {"useMessage", "Type Data"}});
    ASSERT_EQ(reply.status, 200);
    // The values are sorted with capitals before small letters: ignoring case, "ludhiana east"
    // would come first.
    EXPECT_EQ(reply.data(), Json::array({"Ludhiana West", "ludhiana east"}));

    // Without a where, the five patients give four values, because A and D share ACUTE. The order
    // is by value, since creation order would put ADVANCE CHRONIC last.
    const HttpReply types = call("common/typeData", {{"textId", "patientType"}, {"useModel", "MemberInfo"}});
    EXPECT_EQ(types.data(), Json::array({"ACUTE", "ADVANCE CHRONIC", "BASIC CHRONIC", "NRI"}));
}

// The base of the paging tests: 25 payment methods, M01 to M25, with 13 marked odd and 12 marked
// even. The two alternating marks give a sort field full of ties.
class PagingTest : public ClinicTest {
protected:
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        for (int i = 1; i <= 25; ++i) {
            // The zero in front of one-digit numbers makes the order by text equal to the order by
            // number; otherwise M10 would sort before M2.
            const std::string name = (i < 10 ? "M0" : "M") + std::to_string(i);
            insert("PaymentMethod", {{"methodName", name}, {"remarks", i % 2 ? "odd" : "even"}});
        }
    }

    // Fetches one page, limited to names that begin with M so that other payment methods do not
    // change the total of 25. Keys in extra win over the defaults, which is how a test replaces
    // the sort.
    static Json page(const Json& extra)
    {
        Json body = {{"useModel", "PaymentMethod"}, {"useWhere", {{"methodName", {{"$regex", "^M"}}}}},
            {"useSort", "methodName"}};
        body.update(extra);
        const HttpReply reply = call("common/getAll", body);
        // An expectation and not an assertion, because ASSERT_EQ returns without a value and so
        // cannot stand in a function that returns one.
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.data();
    }

    // Each name is followed by a space, so the texts of several pages can be joined and compared
    // with the text of the whole list.
    static std::string names(const Json& data)
    {
        std::string out;
        for (const auto& row : data["docs"])
            out += row["methodName"].get<std::string>() + " ";
        return out;
    }
};

TEST_F(PagingTest, PagesCountFromOneAndTellWhetherMoreFollow)
{
    // The next page is kept as JSON because it is either a number or null.
    struct Case {
        Json request;
        std::size_t rows;
        bool hasNext;
        Json nextPage;
        const char* first;
    };
    // With 25 rows and a limit of 10, the pages hold 10, 10 and 5 rows, and page 4 is empty
    // without being an error. A limit of 0 means no limit, and the page number is then ignored:
    // page 3 still starts at M01. A missing page counts as page 1, and numbers given as text are
    // accepted.
    const std::vector<Case> cases = {
        {{{"useLimit", 10}, {"usePage", 1}}, 10, true, 2, "M01"},
        {{{"useLimit", 10}, {"usePage", 2}}, 10, true, 3, "M11"},
        {{{"useLimit", 10}, {"usePage", 3}}, 5, false, nullptr, "M21"},
        {{{"useLimit", 10}, {"usePage", 4}}, 0, false, nullptr, ""},
        {{{"useLimit", 0}, {"usePage", 1}}, 25, false, nullptr, "M01"},
        {{{"useLimit", 0}, {"usePage", 3}}, 25, false, nullptr, "M01"},
        {{{"useLimit", 7}}, 7, true, 2, "M01"},
        {{{"useLimit", "10"}, {"usePage", "2"}}, 10, true, 3, "M11"},
    };
    for (const auto& c : cases) {
        const Json data = page(c.request);
        EXPECT_EQ(data["docs"].size(), c.rows) << c.request.dump();
        EXPECT_EQ(data["hasNextPage"], c.hasNext) << c.request.dump();
        EXPECT_EQ(data["nextPage"], c.nextPage) << c.request.dump();
        // The total counts the matching rows, not those on the page, so it is 25 even on the empty
        // page 4.
        EXPECT_EQ(data["totalDocs"], 25) << c.request.dump();
        // An empty page has no first row to look at.
        if (c.rows > 0) {
            EXPECT_EQ(data["docs"][0]["methodName"], c.first) << c.request.dump();
        }
    }
}

// Sorting by remarks leaves 12 equal rows and then 13 equal rows. Without a fixed order among
// equals, a row could appear on two pages or on none.
TEST_F(PagingTest, TiesKeepOneOrderAcrossPages)
{
    std::string walked;
    // Five pages of 5 rows cover all 25, so the joined pages must equal the unlimited list.
    for (int p = 1; p <= 5; ++p)
        walked += names(page({{"useSort", "remarks"}, {"useLimit", 5}, {"usePage", p}}));
    EXPECT_EQ(walked, names(page({{"useSort", "remarks"}, {"useLimit", 0}})));
    // "even" before "odd"; within each, creation order.
    EXPECT_EQ(walked.substr(0, 8), "M02 M04 ");
}

TEST_F(PagingTest, BadPagingValuesAreRefused)
{
    // The near misses matter here: "ten" is refused although "10" is accepted, 2.5 is no whole
    // number, and a sort direction of 2 is neither 1 nor -1.
    for (const Json& extra : {Json{{"useLimit", -1}}, Json{{"useLimit", "ten"}}, Json{{"useLimit", 2.5}},
             Json{{"usePage", Json::array()}}, Json{{"useSort", 5}}, Json{{"useSort", {{"methodName", 2}}}}}) {
        Json body = {{"useModel", "PaymentMethod"}};
        body.update(extra);
        const HttpReply reply = call("common/getAll", body);
        EXPECT_EQ(reply.status, 400) << extra.dump();
        // Searching backwards from position 0 can match at the very start alone, so this tests
        // that the message begins with the prefix, whatever follows it.
        EXPECT_EQ(reply.message().rfind("ValidationError: ", 0), 0u) << reply.message();
    }
}

TEST_F(PagingTest, AQueryMapWithoutAModelIsAnEmptyPage)
{
    // The notification tabs send {}: nothing is listed, whatever the clinic holds.
    struct Case {
        Json body;
        int status;
        const char* message; // empty: an empty page
    };
    // Leaving the model out gives the empty page, but naming it as null or as empty text is
    // refused, each with its own message. The other keys are still checked without a model: a
    // where that is text and a negative limit answer 400, while a valid limit, page or where
    // changes nothing.
    const std::vector<Case> cases = {
        {Json::object(), 200, ""},
        {{{"useLimit", 10}, {"usePage", 2}}, 200, ""},
        {{{"useWhere", {{"methodName", "M01"}}}}, 200, ""},
        {{{"useWhere", "1=1"}}, 400, "ValidationError: Invalid Query"},
        {{{"useLimit", -1}}, 400, "ValidationError: Invalid Limit"},
        {{{"useModel", nullptr}}, 400, "ValidationError: Model Required"},
        {{{"useModel", ""}}, 400, "ValidationError: Invalid Model"},
    };
    for (const auto& c : cases) {
        const HttpReply reply = call("common/getAll", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body.dump();
        // A refusal carries no page, so its message is compared and the checks of the page are
        // skipped.
        if (c.status != 200) {
            EXPECT_EQ(reply.message(), c.message) << c.body.dump();
            continue;
        }
        const Json& data = reply.data();
        EXPECT_EQ(data["docs"], Json::array()) << c.body.dump();
        EXPECT_EQ(data["totalDocs"], 0) << c.body.dump();
        EXPECT_EQ(data["hasNextPage"], false) << c.body.dump();
        EXPECT_EQ(data["nextPage"], nullptr) << c.body.dump();
        EXPECT_EQ(reply.message(), "Record Fetched Successfully") << c.body.dump();
    }
    // Still behind the token.
    EXPECT_EQ(client().api("common/getAll", Json::object()).status, 401);
}

TEST_F(PagingTest, GetMultipleAllAnswersEachQueryInOrder)
{
    // Three queries with different outcomes, so that a mixed-up order would show: a limited page,
    // a short full list and an empty one.
    const HttpReply reply = call("common/getMultipleAll",
        {{"useData",
            {{{"useModel", "PaymentMethod"}, {"useWhere", {{"remarks", "odd"}}}, {"useLimit", 3}},
                {{"useModel", "AccessLevel"}, {"useWhere", {{"status", {{"$ne", 0}}}}}},
                {{"useModel", "ClinicCalendar"}, {"useWhere", {{"status", 1}}}}}}});
    ASSERT_EQ(reply.status, 200);
    const Json& results = reply.data();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0]["data"]["docs"].size(), 3u);
    // There are 13 odd rows and the limit is 3, so more follow; each query keeps its own paging.
    EXPECT_EQ(results[0]["data"]["hasNextPage"], true);
    // Depends on the access levels that the clinic holds when this suite runs; a level added to
    // the setup changes this count.
    EXPECT_EQ(results[1]["data"]["docs"].size(), 2u);
    // A query that finds nothing still has its place in the answer, with an empty list and not
    // null.
    EXPECT_EQ(results[2]["data"]["docs"], Json::array());
}

} // namespace
} // namespace server_test
