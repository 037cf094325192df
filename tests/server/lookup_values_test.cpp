// Medicine values, patient categories and materia medica descriptions on the stand-in: what a write may hold,
// the materia medica's list query, and who may write a description.

#include "clinic_fixture.h"

#include <gtest/gtest.h>

namespace server_test {
namespace {

// Checks over HTTP what the server lets into medicine values and patient categories, which
// medicines a filtered list returns, and which access levels may write a description. Records are
// inserted through the fixture, changed with update or call and read back with record, so a test
// can check the stored state as well as the reply. memberWith makes a level and a member of it,
// and the token it returns goes to update as the caller. Within a test the order counts, because
// later steps rely on what the accepted writes before them stored.
class LookupValuesTest : public ClinicTest {
protected:
    // Gives back the whole reply, so that a test can check a refusal's status and message. An
    // empty `as` stands for the fixture's own token, so a test that means another caller has to
    // hold a token that is not empty.
    static HttpReply update(
        const std::string& model, const std::string& id, const Json& data, const std::string& as = {})
    {
        return client().api("common/updateOne", {{"useModel", model}, {"useUpdateWhere", id}, {"useData", data}},
            as.empty() ? token() : as, "PUT");
    }
    static Json record(const std::string& model, const std::string& id)
    {
        return call("common/getOne", {{"useModel", model}, {"useWhere", {{"_id", id}}}}).data();
    }
    // A member of a new custom level with these controls, signed in.
    static std::string memberWith(const Json& pageControls, const Json& activityControls)
    {
        // Counts on through the whole test run, so each call gets its own level name, staff name
        // and contact. The first call makes contact 9300000011, and the contacts keep ten digits
        // up to n = 89.
        static int n = 0;
        ++n;
        // The level comes first because the staff record below stores its id.
        const std::string level = insertId("AccessLevel",
            {{"accessName", "Level " + std::to_string(n)}, {"pageControls", pageControls},
                {"activityControls", activityControls}, {"status", 1}});
        const std::string contact = "93000000" + std::to_string(10 + n);
        insertId("AdminStaff",
            {{"staffName", "Member " + std::to_string(n)}, {"staffContact", contact}, {"staffPassword", "member@12"},
                {"accessLevel", level}});
        return client().signIn(contact, "member@12");
    }
};

TEST_F(LookupValuesTest, WritesKeepTheShapeOfValuesAndCategories)
{
    // One record of each model serves all the update cases below.
    const std::string posology = insertId("MedicineInfo", {{"valueType", "CABIN POSOLOGY"}, {"valueName", "Hs"}});
    const std::string category = insertId("PatientCategory",
        {{"categoryName", "Local"}, {"fullDayLimit", "40"}, {"fullDayStart", "09:00"}, {"fullDayEnd", "20:00"},
            {"halfDayLimit", "20"}, {"halfDayStart", "09:00"}, {"halfDayEnd", "16:00"}});
    // An empty id would turn the update cases below into inserts, since the loop leaves out
    // "useUpdateWhere" for them.
    ASSERT_FALSE(posology.empty());
    ASSERT_FALSE(category.empty());
    // The limits typed as digits are stored as numbers.
    const Json stored = record("PatientCategory", category);
    // Compared with a number, so a limit kept as the string "40" would fail here.
    EXPECT_EQ(stored["fullDayLimit"], 40);
    EXPECT_EQ(stored["halfDayLimit"], 20);
    EXPECT_EQ(stored["halfDayEnd"], "16:00");

    // One write and its outcome: a message means status 400 with exactly that text.
    struct Case {
        const char* name;
        std::string operation;
        std::string model;
        std::string id; // empty: an insert
        Json data;
        std::string message; // empty: accepted
    };
    // The cases run in this order on the same two records, and the accepted ones change them: the
    // posology gets another type, and the category a new closing hour and a zero limit. The
    // refused limit "4O" ends in the letter O. The times are tried on both sides of the bound,
    // 24:00 refused and 23:59 accepted.
    const std::vector<Case> cases{
        {"a value without a type", "common/insertOne", "MedicineInfo", {}, {{"valueName", "X"}},
            "ValidationError: valueType Required"},
        {"a blank type", "common/updateOne", "MedicineInfo", posology, {{"valueType", " "}},
            "ValidationError: valueType Required"},
        {"a value without a name", "common/insertOne", "MedicineInfo", {}, {{"valueType", "CABIN MEDICINE"}},
            "ValidationError: valueName Required"},
        {"a blank name", "common/updateOne", "MedicineInfo", posology, {{"valueName", "   "}},
            "ValidationError: valueName Required"},
        {"a description on a posology", "common/updateOne", "MedicineInfo", posology,
            {{"materiaRemarks", "Not a medicine"}}, "ValidationError: Only A Cabin Medicine Has A Description"},
        {"a type changed to another known one", "common/updateOne", "MedicineInfo", posology,
            {{"valueType", "SACHIT POSOLOGY"}}, ""},
        {"a category without a name", "common/insertOne", "PatientCategory", {}, {{"fullDayLimit", 5}},
            "ValidationError: categoryName Required"},
        {"a negative limit", "common/updateOne", "PatientCategory", category, {{"fullDayLimit", "-1"}},
            "ValidationError: Invalid fullDayLimit"},
        {"a limit that is no number", "common/updateOne", "PatientCategory", category, {{"halfDayLimit", "4O"}},
            "ValidationError: Invalid halfDayLimit"},
        {"an hour past the day", "common/updateOne", "PatientCategory", category, {{"fullDayEnd", "24:00"}},
            "ValidationError: Invalid fullDayEnd"},
        {"a time without its leading zero", "common/updateOne", "PatientCategory", category, {{"halfDayStart", "9:00"}},
            "ValidationError: Invalid halfDayStart"},
        {"an empty time", "common/updateOne", "PatientCategory", category, {{"halfDayEnd", ""}},
            "ValidationError: Invalid halfDayEnd"},
        {"new hours and a zero limit", "common/updateOne", "PatientCategory", category,
            {{"fullDayEnd", "23:59"}, {"halfDayLimit", "0"}}, ""},
    };
    // The checks in the loop do not stop the test, so one failing case still lets the others run,
    // and its name is printed with the failure.
    for (const Case& c : cases) {
        Json body = {{"useModel", c.model}, {"useData", c.data}};
        if (!c.id.empty())
            body["useUpdateWhere"] = c.id;
        const HttpReply reply = call(c.operation, body);
        if (c.message.empty()) {
            EXPECT_EQ(reply.status, 200) << c.name << ": " << reply.body.toStdString();
        } else {
            EXPECT_EQ(reply.status, 400) << c.name << ": " << reply.body.toStdString();
            EXPECT_EQ(reply.message(), c.message) << c.name;
        }
    }
    // The refused writes left nothing behind: the full day limit is still 40 after "-1", and the
    // half day still starts at 09:00 after "9:00". The last case's values are in, its "0" as a
    // number.
    const Json after = record("PatientCategory", category);
    EXPECT_EQ(after["fullDayLimit"], 40);
    EXPECT_EQ(after["fullDayEnd"], "23:59");
    EXPECT_EQ(after["halfDayStart"], "09:00");
    EXPECT_EQ(after["halfDayLimit"], 0);
    // The insert sent no description and the attempt to add one was refused, yet the field reads
    // back as an empty string.
    EXPECT_EQ(record("MedicineInfo", posology)["materiaRemarks"], "");
}

TEST_F(LookupValuesTest, TheMateriaMedicaListsDescribedCabinMedicinesOnly)
{
    // One medicine that belongs in the list, then three that each miss it for a single reason: an
    // empty description, none sent, or a deleted record.
    const std::string described = insertId("MedicineInfo",
        {{"valueType", "CABIN MEDICINE"}, {"valueName", "Zz Described"}, {"materiaRemarks", "For bruises"}});
    insertId("MedicineInfo", {{"valueType", "CABIN MEDICINE"}, {"valueName", "Zz Empty"}, {"materiaRemarks", ""}});
    insertId("MedicineInfo", {{"valueType", "CABIN MEDICINE"}, {"valueName", "Zz Missing"}});
    const std::string deleted = insertId(
        "MedicineInfo", {{"valueType", "CABIN MEDICINE"}, {"valueName", "Zz Deleted"}, {"materiaRemarks", "Gone"}});
    // Status 0 takes the record out of use. Its description stays, so the status condition alone
    // has to hide it.
    ASSERT_EQ(update("MedicineInfo", deleted, {{"status", 0}}).status, 200);
    // Both conditions on materiaRemarks use "$ne", and one object cannot hold the same key twice,
    // so each stands as its own member of "$and".
    const Json where = {{"$and",
        Json::array({Json{{"valueType", "CABIN MEDICINE"}}, Json{{"materiaRemarks", {{"$ne", ""}}}},
            Json{{"materiaRemarks", {{"$ne", nullptr}}}}, Json{{"status", 1}}})}};
    // Only the first page of fifty is read, so fewer than fifty matching rows may sort before "Zz
    // Described".
    const HttpReply page = call("common/getAll",
        {{"useModel", "MedicineInfo"}, {"useWhere", where}, {"useSort", "valueName"}, {"useLimit", 50}, {"usePage", 1},
            {"useMessage", "Materia Info"}});
    ASSERT_EQ(page.status, 200) << page.body.toStdString();
    std::vector<std::string> names;
    for (const Json& row : page.data()["docs"]) {
        EXPECT_EQ(row["valueType"], "CABIN MEDICINE");
        names.push_back(row["valueName"].get<std::string>());
    }
    // Finding the described medicine first shows that the list is not simply empty, which gives
    // the absences below their meaning.
    EXPECT_NE(std::find(names.begin(), names.end(), "Zz Described"), names.end());
    for (const char* hidden : {"Zz Empty", "Zz Missing", "Zz Deleted"})
        EXPECT_EQ(std::find(names.begin(), names.end(), hidden), names.end()) << hidden;

    // An emptied description leaves the list.
    ASSERT_EQ(update("MedicineInfo", described, {{"materiaRemarks", ""}}).status, 200);
    // The same filter without sort, limit or page; the rows are read from "docs" here too.
    const HttpReply again = call("common/getAll", {{"useModel", "MedicineInfo"}, {"useWhere", where}});
    for (const Json& row : again.data()["docs"])
        EXPECT_NE(row["valueName"], "Zz Described");
}

TEST_F(LookupValuesTest, ADescriptionOverAnotherNeedsTheEditRight)
{
    // A control left out does not refuse: addOnly writes a description with no page named, and
    // noMaster writes over one with no activity named.
    const Json allPages = Json::object();
    const std::string addOnly
        = memberWith(allPages, {{"add_data", true}, {"edit_data", false}, {"delete_data", false}});
    const std::string noMateria = memberWith({{"materiaMedicaView", false}}, Json::object());
    const std::string noMaster = memberWith({{"master", false}}, Json::object());
    // With an empty token, update would act as the fixture's own user and the checks below would
    // test the wrong rights.
    ASSERT_FALSE(addOnly.empty());

    // The two differ in whether a description is stored, which decides if writing one counts as
    // adding or as editing.
    const std::string bare = insertId("MedicineInfo", {{"valueType", "CABIN MEDICINE"}, {"valueName", "Rights Bare"}});
    const std::string described = insertId("MedicineInfo",
        {{"valueType", "CABIN MEDICINE"}, {"valueName", "Rights Described"}, {"materiaRemarks", "Kept"}});

    // The add right writes a first description, not one over a stored description, nor empties it.
    EXPECT_EQ(update("MedicineInfo", bare, {{"materiaRemarks", "First"}}, addOnly).status, 200);
    EXPECT_EQ(record("MedicineInfo", bare)["materiaRemarks"], "First");
    for (const char* text : {"Over", ""}) {
        const HttpReply over = update("MedicineInfo", described, {{"materiaRemarks", text}}, addOnly);
        EXPECT_EQ(over.status, 403) << text;
        EXPECT_EQ(over.message(), "ForbiddenError: Editing Records Is Not Allowed For Your Access Level") << text;
    }
    // Both refusals left the text alone, so the writes that follow still go over a stored
    // description.
    EXPECT_EQ(record("MedicineInfo", described)["materiaRemarks"], "Kept");

    // A description is the materia medica's screen's write; the medicine values are the master's.
    const HttpReply refused = update("MedicineInfo", described, {{"materiaRemarks", "Other"}}, noMateria);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.message(), "ForbiddenError: This Screen Is Not Allowed For Your Access Level");
    // The two levels mirror each other: without the master page the description may be written but
    // the name may not, and without the materia medica page it is the other way round.
    EXPECT_EQ(update("MedicineInfo", described, {{"materiaRemarks", "By a doctor"}}, noMaster).status, 200);
    EXPECT_EQ(update("MedicineInfo", described, {{"valueName", "Renamed"}}, noMaster).status, 403);
    EXPECT_EQ(update("MedicineInfo", described, {{"valueName", "Renamed"}}, noMateria).status, 200);
    // A description sent with other values is a value's edit.
    EXPECT_EQ(
        update("MedicineInfo", described, {{"valueName", "Again"}, {"materiaRemarks", "x"}}, noMaster).status, 403);
}

} // namespace
} // namespace server_test
