// The clinic notes and the chronic series through the generic writes: what a note and a series must hold, what
// the server keeps to itself of a series (its state and position), and that nothing is written when a write is
// refused.

#include "clinic_fixture.h"

#include "data_models.h"

namespace server_test {
namespace {

// Writes series and notes through the generic insert and update, and compares the stored records
// before and after. A refusal test takes a snapshot of the model, sends its table of bad requests
// and then expects the same rows again, so both a stray new row and a changed old one are caught.
// currentSeries brings a series out of its waiting state by a real conversion of a patient,
// because the server refuses a state that is sent to it.
class NotesSeriesTest : public ClinicTest {
protected:
    static Json rows(const std::string& model)
    {
        // The empty "useWhere" sets no condition, so the rows are not narrowed to those a test
        // made itself. That is what lets the result serve as a snapshot.
        return call("common/getAll", {{"useModel", model}, {"useWhere", Json::object()}, {"useLimit", 0}})
            .data()["docs"];
    }
    static Json one(const std::string& model, const std::string& id)
    {
        return call("common/getOne", {{"useModel", model}, {"useWhere", {{"_id", id}}}}).data();
    }
    static HttpReply update(const std::string& model, const std::string& id, const Json& data, bool remove = false)
    {
        Json body{{"useModel", model}, {"useUpdateWhere", id}, {"useData", data}};
        if (remove)
            body["isDelete"] = true;
        return call("common/updateOne", body);
    }
    // A series that numbers have been drawn from: the clinic uses series, a patient is made chronic.
    static std::string currentSeries()
    {
        const Json clinic = call("common/getOne", {{"useModel", "BusinessInfo"}}).data();
        // Series have to be switched on for the clinic before the patient is converted, as it is
        // the conversion that draws a number.
        EXPECT_EQ(update("BusinessInfo", clinic["_id"], {{"useChronicSeries", true}}).status, 200);
        const std::string category
            = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        const std::string patient = insertId("MemberInfo", {{"memberName", "Series"}, {"patientCategory", category}});
        const HttpReply converted = call("custom/convertToChronic", {{"memberId", patient}});
        EXPECT_EQ(converted.status, 200) << converted.body.toStdString();
        // The series is looked up by its state after the conversion, since the test does not
        // choose which one the numbers come from.
        const Json current = call("common/getOne",
            {{"useModel", "ChronicSeries"}, {"useWhere", {{"seriesStatus", "CURRENT"}, {"status", 1}}}})
                                 .data();
        // GoogleTest's ASSERT macros need a function that returns void, so problems are only
        // recorded here. The caller has to stop on an empty id.
        EXPECT_TRUE(current.is_object()) << converted.body.toStdString();
        return current.value("_id", std::string());
    }
};

TEST_F(NotesSeriesTest, ANewSeriesWaitsAndOnlyAWaitingSeriesChanges)
{
    // The limits go out as text and must be stored as numbers. Start and end are equal on purpose:
    // a series of a single number is allowed.
    const Json added = insert("ChronicSeries", {{"useSeries", "W-1"}, {"limitFrom", "10"}, {"limitTill", "10"}});
    EXPECT_EQ(added["seriesStatus"], "NEXT");
    EXPECT_EQ(added["currentlyAt"], 0);
    EXPECT_EQ(added["limitFrom"], 10);
    EXPECT_EQ(added["limitTill"], 10);
    const std::string id = added["_id"].get<std::string>();

    // Only the name and the end are sent, so the start must keep its stored value of 10. The end
    // also arrives as text and is stored as 50.
    const HttpReply edited = update("ChronicSeries", id, {{"useSeries", "W-2"}, {"limitTill", "50"}});
    ASSERT_EQ(edited.status, 200) << edited.body.toStdString();
    EXPECT_EQ(edited.data()["useSeries"], "W-2");
    EXPECT_EQ(edited.data()["limitFrom"], 10);
    EXPECT_EQ(edited.data()["limitTill"], 50);
    // The rows must also be readable by the parser from data_models.h, which would throw on a
    // shape it does not accept.
    EXPECT_NO_THROW(mivora::chronic_series::chronicSeriesFromJson(rows("ChronicSeries").dump()));

    // Once numbers are drawn from it, a series stays as it is.
    const std::string current = currentSeries();
    ASSERT_FALSE(current.empty());
    // The whole record is kept, so the last check finds any changed field and not just a moved
    // end.
    const Json before = one("ChronicSeries", current);
    const HttpReply refused = update("ChronicSeries", current, {{"limitTill", "900"}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.message(), "ValidationError: Only A Waiting Series Can Be Changed");
    EXPECT_EQ(one("ChronicSeries", current), before);
}

TEST_F(NotesSeriesTest, RefusedSeriesWritesLeaveNothingBehind)
{
    // The update cases are measured against these stored limits, 100 and 200, so changing them
    // means changing the cases too.
    const std::string waiting
        = insertId("ChronicSeries", {{"useSeries", "R-1"}, {"limitFrom", "100"}, {"limitTill", "200"}});
    struct Case {
        const char* what;
        std::string operation;
        Json body;
        const char* message;
    };
    // The two helpers differ only in the target: add names no record, while change always aims at
    // the waiting series, so a refusal there cannot come from the series being in use.
    auto add = [](const Json& data) { return Json{{"useModel", "ChronicSeries"}, {"useData", data}}; };
    auto change = [&waiting](const Json& data) {
        return Json{{"useModel", "ChronicSeries"}, {"useUpdateWhere", waiting}, {"useData", data}};
    };
    // Several updates send one limit only and must be checked against the stored other one: an end
    // of 99 lies below the start of 100, and a start of 201 above the end of 200. The exact
    // message is expected, so a request refused for another reason fails its row.
    const std::vector<Case> cases = {
        {"start above end", "common/insertOne", add({{"useSeries", "X"}, {"limitFrom", "20"}, {"limitTill", "19"}}),
            "ValidationError: Series Start Lies Above Its End"},
        {"no name", "common/insertOne", add({{"limitFrom", "1"}, {"limitTill", "9"}}),
            "ValidationError: Chronic Series Required"},
        {"blank name", "common/insertOne", add({{"useSeries", "  "}, {"limitFrom", "1"}, {"limitTill", "9"}}),
            "ValidationError: Chronic Series Required"},
        {"no start", "common/insertOne", add({{"useSeries", "X"}, {"limitTill", "9"}}),
            "ValidationError: Invalid limitFrom"},
        {"empty end", "common/insertOne", add({{"useSeries", "X"}, {"limitFrom", "1"}, {"limitTill", ""}}),
            "ValidationError: Invalid limitTill"},
        {"negative start", "common/insertOne", add({{"useSeries", "X"}, {"limitFrom", "-5"}, {"limitTill", "9"}}),
            "ValidationError: Invalid limitFrom"},
        {"words for a number", "common/insertOne", add({{"useSeries", "X"}, {"limitFrom", "one"}, {"limitTill", "9"}}),
            "ValidationError: Invalid limitFrom"},
        {"a fraction", "common/insertOne", add({{"useSeries", "X"}, {"limitFrom", "1.5"}, {"limitTill", "9"}}),
            "ValidationError: Invalid limitFrom"},
        {"state given", "common/insertOne",
            add({{"useSeries", "X"}, {"limitFrom", "1"}, {"limitTill", "9"}, {"seriesStatus", "CURRENT"}}),
            "ValidationError: The Series State Is Kept By The Server"},
        {"position given", "common/insertOne",
            add({{"useSeries", "X"}, {"limitFrom", "1"}, {"limitTill", "9"}, {"currentlyAt", 5}}),
            "ValidationError: The Series State Is Kept By The Server"},
        {"end moved below the stored start", "common/updateOne", change({{"limitTill", "99"}}),
            "ValidationError: Series Start Lies Above Its End"},
        {"start moved above the stored end", "common/updateOne", change({{"limitFrom", "201"}}),
            "ValidationError: Series Start Lies Above Its End"},
        {"both sides swapped", "common/updateOne", change({{"limitFrom", "200"}, {"limitTill", "100"}}),
            "ValidationError: Series Start Lies Above Its End"},
        {"end emptied", "common/updateOne", change({{"limitTill", ""}}), "ValidationError: Invalid limitTill"},
        {"name emptied", "common/updateOne", change({{"useSeries", ""}}), "ValidationError: Chronic Series Required"},
        {"made current", "common/updateOne", change({{"seriesStatus", "CURRENT"}}),
            "ValidationError: The Series State Is Kept By The Server"},
        {"moved on", "common/updateOne", change({{"currentlyAt", 150}}),
            "ValidationError: The Series State Is Kept By The Server"},
        {"status 0", "common/updateOne", change({{"status", 0}}), "ValidationError: Chronic Series Cannot Be Deleted"},
        {"deleted", "common/updateOne",
            {{"useModel", "ChronicSeries"}, {"useUpdateWhere", waiting}, {"useData", {{"status", 0}}},
                {"isDelete", true}},
            "ValidationError: Chronic Series Cannot Be Deleted"},
    };
    // The snapshot comes after the waiting series is added; taken earlier, it would differ from
    // the final rows even if every write were refused.
    const Json before = rows("ChronicSeries");
    // The rows are compared once, after the loop, so a difference there does not say which case
    // caused it.
    for (const auto& c : cases) {
        const HttpReply reply = call(c.operation, c.body);
        EXPECT_EQ(reply.status, 400) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(reply.message(), c.message) << c.what;
    }
    EXPECT_EQ(rows("ChronicSeries"), before);
}

TEST_F(NotesSeriesTest, ANoteKeepsATitle)
{
    // An empty body is accepted; only the title is required.
    const std::string id = insertId("GeneralNote", {{"noteTitle", "Stock"}, {"noteBody", ""}});
    ASSERT_FALSE(id.empty());
    // The description alone may change; a title is never blanked.
    EXPECT_EQ(update("GeneralNote", id, {{"noteBody", "Order vials"}}).status, 200);
    // Taken after the accepted edit, so the snapshot already holds the new body.
    const Json before = rows("GeneralNote");
    // A title can be lacking in four ways: left out of an insert, made of white space, emptied by
    // an update, or set to null by one. All must give the same message.
    const std::vector<std::pair<std::string, Json>> refused = {
        {"common/insertOne", {{"useModel", "GeneralNote"}, {"useData", {{"noteBody", "untitled"}}}}},
        {"common/insertOne", {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", " \t"}}}}},
        {"common/updateOne", {{"useModel", "GeneralNote"}, {"useUpdateWhere", id}, {"useData", {{"noteTitle", ""}}}}},
        {"common/updateOne",
            {{"useModel", "GeneralNote"}, {"useUpdateWhere", id}, {"useData", {{"noteTitle", nullptr}}}}},
    };
    for (const auto& [operation, body] : refused) {
        const HttpReply reply = call(operation, body);
        EXPECT_EQ(reply.status, 400) << body.dump();
        EXPECT_EQ(reply.message(), "ValidationError: Note Title Required") << body.dump();
    }
    EXPECT_EQ(rows("GeneralNote"), before);
    // The snapshot was read after the edit and cannot show whether the edit was stored, so the
    // body is checked by itself.
    EXPECT_EQ(one("GeneralNote", id)["noteBody"], "Order vials");
}

} // namespace
} // namespace server_test
