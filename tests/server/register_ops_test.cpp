// The patient register's operations from outside: registration with and without its first visit, old file
// numbers, the register's searches checked against an independent reading of every row, case appointments and
// their rights.

#include "clinic_fixture.h"

#include <QDate>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace server_test {
namespace {

// Ids and helpers shared by the register tests. The tests of a suite work on the same register, so
// they use names of their own and compare numbers with a starting point instead of fixed values.
class RegisterOpsTest : public ClinicTest {
protected:
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        categoryId_ = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        // The staff member found here serves as the cabin in every registration below.
        doctorId_ = call("common/getOne", {{"useModel", "AdminStaff"}}).data()["_id"].get<std::string>();
        clinicId_ = call("common/getOne", {{"useModel", "BusinessInfo"}}).data()["_id"].get<std::string>();
    }

    // The local calendar day, not the UTC one, written as yyyy-MM-dd.
    static std::string today() { return QDate::currentDate().toString(Qt::ISODate).toStdString(); }
    // A full registration form that the server accepts as it stands. It asks for a new file with
    // no typed number and for a first visit today; each test changes only the keys it is about.
    static Json registration(const std::string& name)
    {
        return {{"skipMiddleWare", true}, {"profileImage", ""}, {"memberName", name}, {"memberFavourOf", "S/O"},
            {"memberFavourName", "Father"}, {"memberContact", "9811100000"}, {"patientCategory", categoryId_},
            {"cabin", doctorId_}, {"giveAppointment", true}, {"registrationType", "NEW"}, {"regNo", ""},
            {"patientType", "ACUTE"}, {"memberTehsil", "Khanna"}, {"memberDistrict", "Ludhiana"},
            {"appointDate", today()}, {"appointTime", "09:00"}, {"checkIn", "09:00"}, {"memberDob", "1990-01-01"}};
    }
    // Counts the rows on the returned page, which is enough for the 0 or 1 visits the tests
    // expect.
    static std::size_t visitsOf(const std::string& patient)
    {
        return call("common/getAll", {{"useModel", "Appointment"}, {"useWhere", {{"patient", patient}}}})
            .data()["docs"]
            .size();
    }
    // Switches the clinic's setting for typed file numbers. It stays switched for the tests that
    // follow, so a test that needs a certain state sets it itself. A failed ASSERT leaves only
    // this helper, not the test that called it.
    static void allowOldFiles(bool allowed)
    {
        ASSERT_EQ(
            call("common/updateOne",
                {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinicId_}, {"useData", {{"allowOldReg", allowed}}}})
                .status,
            200);
    }

    static inline std::string categoryId_, doctorId_, clinicId_;
};

TEST_F(RegisterOpsTest, TheFirstVisitIsGivenOnlyWhenAsked)
{
    // giveAppointment is a Json value so that one field can hold a flag, a text or null.
    struct Case {
        const char* what;
        Json giveAppointment; // null: the key is left out
        int status;
        std::size_t visits;
    };
    // Leaving the key out counts as asking for the visit, and a text such as "no" is refused
    // rather than read as false.
    const std::array<Case, 4> cases{{
        {"ticked", true, 200, 1},
        {"unticked", false, 200, 0},
        {"left out (older callers)", nullptr, 200, 1},
        {"not a flag", "no", 400, 0},
    }};
    int n = 0;
    for (const Case& item : cases) {
        // The counter gives each case its own patient, so the visits of one case are not counted
        // in another.
        Json body = registration("First Visit " + std::to_string(++n));
        if (item.giveAppointment.is_null())
            body.erase("giveAppointment");
        else
            body["giveAppointment"] = item.giveAppointment;
        const HttpReply reply = call("custom/saveNewMember", body);
        ASSERT_EQ(reply.status, item.status) << item.what << ": " << reply.body.toStdString();
        // A refused registration has no patient whose visits could be counted.
        if (reply.status != 200)
            continue;
        const std::string patient = reply.data()["_id"].get<std::string>();
        EXPECT_EQ(visitsOf(patient), item.visits) << item.what;
    }
}

// The registration day is the desk's calendar day, dated as visits are, so the register's day range finds the
// patient on it wherever the desk is (a desk west of UTC sends yesterday's UTC day after UTC midnight).
TEST_F(RegisterOpsTest, APatientIsRegisteredOnTheDesksDay)
{
    // A day other than today shows that the registration day comes from the form and not from the
    // server's clock.
    const std::string yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate).toStdString();
    struct Case {
        const char* what;
        std::string road; // "form" or "insert"
        Json change;
        std::string day;
    };
    // The form rows send no memberEntryDate, so the server must take it from appointDate, with or
    // without a first visit. A plain insert falls back to today unless it names its day.
    const std::array<Case, 4> cases{{
        {"the form, first visit given", "form", {{"appointDate", yesterday}}, yesterday},
        {"the form, no first visit", "form", {{"appointDate", yesterday}, {"giveAppointment", false}}, yesterday},
        {"a plain insert", "insert", Json::object(), today()},
        {"a plain insert naming its day", "insert", {{"memberEntryDate", "2025-02-03"}}, "2025-02-03"},
    }};
    int n = 0;
    for (const Case& item : cases) {
        const std::string name = "Desk Day " + std::to_string(++n);
        HttpReply reply;
        if (item.road == "form") {
            Json body = registration(name);
            body.update(item.change);
            reply = call("custom/saveNewMember", body);
        } else {
            // Only the third and fourth cases come here, so the file numbers are DD-3 and DD-4 and
            // do not collide.
            Json data = {{"memberName", name}, {"memberFavourOf", "S/O"}, {"memberFavourName", "Father"},
                {"regNo", "DD-" + std::to_string(n)}, {"memberContact", "9811100000"}, {"patientCategory", categoryId_},
                {"cabin", doctorId_}, {"patientType", "ACUTE"}};
            data.update(item.change);
            reply = call("common/insertOne", {{"useModel", "MemberInfo"}, {"useData", data}});
        }
        ASSERT_EQ(reply.status, 200) << item.what << ": " << reply.body.toStdString();
        // The local day is written as midnight UTC without shifting it: 2025-02-03 becomes
        // 2025-02-03T00:00:00.000Z.
        EXPECT_EQ(reply.data()["memberEntryDate"], item.day + "T00:00:00.000Z") << item.what;
        // Both ends are the same day, so the stored midnight has to satisfy the lower and the
        // upper bound at once.
        const Json range = {{"$and",
            Json::array({{{"memberEntryDate", {{"$gte", item.day}}}}, {{"memberEntryDate", {{"$lte", item.day}}}}})}};
        // The name narrows the search to this case's patient, since others in the register share
        // the same day.
        const Json found = call("common/getAll",
            {{"useModel", "MemberInfo"}, {"useWhere", {{"memberName", name}, {"$and", range["$and"]}}}})
                               .data()["docs"];
        EXPECT_EQ(found.size(), 1u) << item.what;
    }
}

TEST_F(RegisterOpsTest, ADrawnFileNumberFollowsTheHighestNumberHeldOrDrawn)
{
    // Registers a patient without a visit and returns the id and file number. With oldNumber it
    // registers an old file under that number; without it the server draws one. The number must be
    // all digits, or the conversion at the end throws or cuts it short.
    auto registered = [](const std::string& name, const std::string& oldNumber = {}) {
        Json body = registration(name);
        body["giveAppointment"] = false;
        if (!oldNumber.empty()) {
            body["registrationType"] = "OLD";
            body["regNo"] = oldNumber;
        }
        const HttpReply reply = call("custom/saveNewMember", body);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return std::pair{reply.data()["_id"].get<std::string>(), std::stoll(reply.data()["regNo"].get<std::string>())};
    };
    // Changes fields of one patient directly, without going through registration.
    auto write = [](const std::string& patient, const Json& values) {
        const HttpReply reply
            = call("common/updateOne", {{"useModel", "MemberInfo"}, {"useUpdateWhere", patient}, {"useData", values}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    };
    // Has to come before the old file below, which would otherwise be refused.
    allowOldFiles(true);
    // The next free number depends on what is already registered, so all later expectations count
    // from this one. If base is 100, the old file takes 150 and the draws that follow give 151,
    // 152 and 153.
    const std::int64_t base = registered("Draw Base").second;
    // Each step changes the register, then a new registration draws the next number.
    EXPECT_EQ(registered("Draw Old", std::to_string(base + 50)).second, base + 50);
    const auto [above, aboveNumber] = registered("Draw Above");
    EXPECT_EQ(aboveNumber, base + 51) << "an old file's higher number counts";
    // Now the highest number held is base + 50 again, and base + 51 is known only as drawn. A draw
    // that looked at held numbers alone would give base + 51 a second time.
    write(above, {{"regNo", "DRAW-A"}});
    // The number it drew is not held any more, and is not given again.
    EXPECT_EQ(registered("Draw After Edit").second, base + 52) << "the edited number was given again";
    EXPECT_EQ(registered("Draw Last").second, base + 53);
    // Puts the setting back, as the tests of this suite share one clinic.
    allowOldFiles(false);
}

// On a clinic of its own: the numbers it holds reach the range's end.
class FileNumberRangeTest : public RegisterOpsTest { };

// The draw never gives a number past 999,999,999, which no write could hold: with the range's last numbers held it
// refuses the registration and stores nothing, and a number freed at the end is drawn again.
TEST_F(FileNumberRangeTest, TheDrawNeverPassesTheRange)
{
    allowOldFiles(true);
    std::string last;
    // Old files can be typed straight to the end of the range, so the test needs no long series of
    // draws. After the loop, last is the patient holding 999999999.
    for (const char* number : {"999999998", "999999999"}) {
        Json old = registration(std::string("Range ") + number);
        old["giveAppointment"] = false;
        old["registrationType"] = "OLD";
        old["regNo"] = number;
        const HttpReply reply = call("custom/saveNewMember", old);
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        last = reply.data()["_id"].get<std::string>();
    }
    // A new file with an empty number, so the server has to draw; the next one after 999999999
    // would leave the range.
    Json fresh = registration("Range Past");
    fresh["giveAppointment"] = false;
    EXPECT_EQ(call("custom/saveNewMember", fresh).message(), "ValidationError: No File Number Available");
    // The refusal must come before anything is stored, so no patient of this name may exist.
    EXPECT_EQ(call("common/getAll", {{"useModel", "MemberInfo"}, {"useWhere", {{"memberName", "Range Past"}}}})
                  .data()["totalDocs"],
        0);
    // Frees 999999999 by giving its patient a text that is not a number. The highest number held
    // is then 999999998.
    ASSERT_EQ(call("common/updateOne",
                  {{"useModel", "MemberInfo"}, {"useUpdateWhere", last}, {"useData", {{"regNo", "RANGE-END"}}}})
                  .status,
        200);
    // The same form now succeeds. The freed number had been typed, not drawn, so it may be given,
    // unlike the edited number in the test above. The refused attempt did not use it up either.
    const HttpReply drawn = call("custom/saveNewMember", fresh);
    ASSERT_EQ(drawn.status, 200) << drawn.body.toStdString();
    EXPECT_EQ(drawn.data()["regNo"], "999999999");
}

TEST_F(RegisterOpsTest, ATypedFileNumberIsTakenOnlyForAnOldFileOfAClinicThatAllowsThem)
{
    // Set here although it may already be off, so the test does not depend on which one ran before
    // it.
    allowOldFiles(false);
    Json old = registration("Old File");
    old["registrationType"] = "OLD";
    // The spaces are there on purpose: they must be gone from the stored number.
    old["regNo"] = " OF-77 ";
    const HttpReply refused = call("custom/saveNewMember", old);
    // The form itself is valid and only the clinic's setting forbids it, hence 403 and not the 400
    // of a bad value.
    EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
    EXPECT_EQ(refused.message(), "ForbiddenError: Old Registration Not Allowed");

    allowOldFiles(true);
    // The very same form passes once the setting is on, so nothing else in it caused the refusal.
    const HttpReply kept = call("custom/saveNewMember", old);
    ASSERT_EQ(kept.status, 200) << kept.body.toStdString();
    EXPECT_EQ(kept.data()["regNo"], "OF-77");
    // The number is sent with its spaces again and still collides with the stored "OF-77", so it
    // is trimmed before the two are compared.
    EXPECT_EQ(call("custom/saveNewMember", old).message(), "ValidationError: File Number Already Exists");
    // A number of 41 characters is refused for its form, not as a duplicate.
    old["regNo"] = std::string(41, '7');
    EXPECT_EQ(call("custom/saveNewMember", old).message(), "ValidationError: Invalid regNo");

    // A new file's number is the server's, whatever was typed.
    Json fresh = registration("New File");
    // registrationType is still "NEW", so the typed number must be passed over without an error.
    fresh["regNo"] = "OF-78";
    const HttpReply drawn = call("custom/saveNewMember", fresh);
    ASSERT_EQ(drawn.status, 200);
    EXPECT_NE(drawn.data()["regNo"], "OF-78");
    allowOldFiles(false);
}

TEST_F(RegisterOpsTest, TheRegisterSearchMatchesTypedTextsLiterallyAsAnIndependentReadingDoes)
{
    for (const char* name : {"Ram (Sr.)", "Ram Sr", "Ram+Sr", "ram (sr.) junior", "Sita.*"})
        insertId("MemberInfo",
            {{"memberName", name}, {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"memberContact", "98"}});
    // The same list builds the query and drives the independent count, so both look at the same
    // fields.
    const std::array<const char*, 6> fields{
        "regNo", "memberContact", "memberName", "memberAdditionalContact", "memberEmail", "memberFavourName"};
    // A limit of 0 asks for all rows instead of one page. It is read after the inserts above, and
    // the loop below adds nothing, so it stays valid for every search.
    const Json every = call("common/getAll", {{"useModel", "MemberInfo"}, {"useLimit", 0}}).data()["docs"];
    // The typed text and the same text with every metacharacter escaped, as the client sends it.
    const std::array<std::pair<std::string, std::string>, 4> searches{{
        {"(Sr.)", "\\(Sr\\.\\)"},
        {"Ram+", "Ram\\+"},
        {".*", "\\.\\*"},
        {"ram sr", "ram sr"},
    }};
    // Read as patterns, these texts would find too much: "Ram+" would match "Ram Sr", and ".*"
    // every name. Read literally, "Ram+" finds only "Ram+Sr" among the names added here, while
    // "(Sr.)" finds "Ram (Sr.)" and "ram (sr.) junior".
    for (const auto& [typed, escaped] : searches) {
        Json anyField = Json::array();
        for (const char* field : fields)
            anyField.push_back({{field, {{"$regex", escaped}, {"$options", "i"}}}});
        // One matching field is enough, but the patient must also have status 1.
        const Json where = {{"$and", Json::array({{{"$or", anyField}}, {{"status", 1}}})}};
        const HttpReply reply
            = call("common/getAll", {{"useModel", "MemberInfo"}, {"useWhere", where}, {"useLimit", 0}});
        ASSERT_EQ(reply.status, 200) << typed << ": " << reply.body.toStdString();

        // Lower-casing both sides does the work of the "i" option without using a pattern, so the
        // two ways of counting stay independent.
        const QString wanted = QString::fromStdString(typed).toLower();
        std::size_t expected = 0;
        for (const Json& row : every) {
            // any_of adds 0 or 1, so a patient whose text matches in several fields counts once,
            // as it does in the query's "$or".
            expected += std::any_of(fields.begin(), fields.end(), [&](const char* field) {
                const auto it = row.find(field);
                // Fields that are absent or null cannot match and are passed over.
                return it != row.end() && it->is_string()
                    && QString::fromStdString(it->get<std::string>()).toLower().contains(wanted);
            });
        }
        EXPECT_EQ(reply.data()["docs"].size(), expected) << typed;
    }
}

TEST_F(RegisterOpsTest, ASearchOrSuggestionOverASecretFieldIsRefused)
{
    // Whether rows come back would tell what the hidden value contains, so the filter itself has
    // to be refused, even though the field is not asked for in the reply.
    const HttpReply search = call("common/getAll",
        {{"useModel", "MemberInfo"}, {"useWhere", {{"memberPassword", {{"$regex", "a"}, {"$options", "i"}}}}}});
    EXPECT_EQ(search.status, 400) << search.body.toStdString();
    const HttpReply suggestions = call("common/typeData",
        {{"useModel", "MemberInfo"}, {"textId", "memberPassword"},
            {"useWhere", {{"memberPassword", {{"$regex", "a"}, {"$options", "i"}}}}}});
    EXPECT_EQ(suggestions.status, 400) << suggestions.body.toStdString();

    // The tehsil suggestions take the escaped lower-cased text and answer each distinct value once.
    for (const char* tehsil : {"Khanna (East)", "Khanna (East)", "Khannawal"})
        insertId("MemberInfo", {{"memberName", "Tehsil"}, {"patientCategory", categoryId_}, {"memberTehsil", tehsil}});
    // The search is in lower case with the bracket escaped. It matches the two equal "Khanna
    // (East)" rows but not "Khannawal", which has no space and bracket after "Khanna".
    const HttpReply typed = call("common/typeData",
        {{"useModel", "MemberInfo"}, {"textId", "memberTehsil"},
            {"useWhere", {{"memberTehsil", {{"$regex", "khanna \\(e"}, {"$options", "i"}}}}}});
    ASSERT_EQ(typed.status, 200) << typed.body.toStdString();
    // Two rows match and one value comes back, in its stored capitals.
    EXPECT_EQ(typed.data(), Json::array({"Khanna (East)"}));
}

TEST_F(RegisterOpsTest, ACaseAppointmentNeedsTheAddRightAndAMethodForItsAdvance)
{
    const std::string patient = insertId("MemberInfo",
        {{"memberName", "Case Patient"}, {"patientCategory", categoryId_}, {"cabin", doctorId_},
            {"patientType", "ACUTE"}});
    const std::string day = QDate::currentDate().addDays(3).toString(Qt::ISODate).toStdString();
    // Near the end of December the visit day falls in the next year, for example 30 December plus
    // three days is 2 January, so both years need a calendar. On other days the same year is saved
    // twice, and the second save must succeed too.
    for (int year : {QDate::currentDate().year(), QDate::currentDate().addDays(3).year()}) {
        // All seven weekdays get the same value, so the result does not depend on the weekday the
        // test runs on.
        Json week{{"entryYear", year}};
        for (const char* d : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
            week[d] = "FULL";
        ASSERT_EQ(call("custom/saveCalendar", week).status, 200);
    }
    // Asks for an advance of 300 but names no payment method, which is the one thing wrong with
    // it.
    const Json body = {{"skipMiddleWare", true}, {"paySortId", doctorId_}, {"memberId", patient},
        {"patientCategory", categoryId_}, {"patientCategoryName", "General"}, {"useDayLimit", 5},
        {"patientCabin", doctorId_}, {"transDate", today()}, {"transTime", "093000"}, {"appointDate", day},
        {"appointTime", "09:00"}, {"caseAdvanceAmt", "300"}, {"casePaymentMethod", ""}, {"caseMakeChronic", "NO"}};
    EXPECT_EQ(call("custom/giveCaseApp", body).message(), "ValidationError: Payment Method Required");

    // A level with every one of these rights switched off; the staff member signed in below gets
    // it.
    const std::string level = insertId("AccessLevel",
        {{"accessName", "Look Only"},
            {"activityControls",
                {{"add_data", false}, {"edit_data", false}, {"delete_data", false}, {"edit_file_number", false}}}});
    insertId("AdminStaff",
        {{"staffName", "Looker"}, {"staffContact", "9000000444"}, {"staffPassword", "look@123"},
            {"accessLevel", level}});
    const std::string looker = client().signIn("9000000444", "look@123");
    Json withMethod = body;
    // With the method filled in, the next refusal can only come from the missing right.
    withMethod["casePaymentMethod"] = call("common/getOne", {{"useModel", "PaymentMethod"}}).data()["_id"];
    // Sent with the restricted member's own sign-in, while call sends the same body as the
    // fixture's usual user.
    const HttpReply refused = client().api("custom/giveCaseApp", withMethod, looker);
    EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
    // Neither the form without a method nor the one without the right may leave a visit behind.
    EXPECT_EQ(visitsOf(patient), 0u);
    // The same body now books, which shows that the 403 was about the person and not the data.
    const HttpReply booked = call("custom/giveCaseApp", withMethod);
    EXPECT_EQ(booked.status, 200) << booked.body.toStdString();
    EXPECT_EQ(visitsOf(patient), 1u);
}

} // namespace
} // namespace server_test
