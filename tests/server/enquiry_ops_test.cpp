// The enquiries from outside: the list and its search checked against an independent reading of every row,
// the conversion of an enquiry into a registered patient (and what it refuses), and the rights that govern the
// conversion and the deletion of an enquiry.

#include "clinic_fixture.h"

#include <QDate>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace server_test {
namespace {

// Sends enquiry searches, conversions and deletions to the server over HTTP, then judges them by
// reading the stored rows back as well as by the reply. Suite setup fetches a category id and a
// staff id once, and each conversion body is built from them. Most requests go through the base
// fixture's `call`; the rights test instead signs in staff of its own and sends their token. Each
// test gives its rows names of their own, so a lookup by name finds just what that test made.
class EnquiryOpsTest : public ClinicTest {
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base class's one, and GoogleTest runs only the hiding one, so
        // the base setup has to be called by hand, before the first request.
        ClinicTest::SetUpTestSuite();
        // No filter is sent: whichever category comes back will do, since the tests only need an
        // id that exists.
        categoryId_ = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        doctorId_ = call("common/getOne", {{"useModel", "AdminStaff"}}).data()["_id"].get<std::string>();
    }

    static std::string today() { return QDate::currentDate().toString(Qt::ISODate).toStdString(); }
    static Json rows(const std::string& model, const Json& where)
    {
        // Several callers read element 0 straight away, so their filter must match at least one
        // row.
        return call("common/getAll", {{"useModel", model}, {"useWhere", where}, {"useLimit", 0}}).data()["docs"];
    }
    static std::string enquiry(const std::string& name, const std::string& contact = "9800000000")
    {
        // The parent's name contains the enquiry's name, so one search text can match two fields
        // of the same row. The default contact is shared, so a search for its digits finds many
        // rows.
        return insertId("MemberEnquiry",
            {{"memberName", name}, {"memberFavourOf", "D/O"}, {"memberFavourName", "Parent of " + name},
                {"memberContact", contact}, {"memberAddress", "Street 4"}, {"memberEmail", "q@example.com"},
                {"memberState", "Punjab"}, {"memberCountry", "India"}, {"enquiryFor", "Dr. Mehta"},
                {"enquiryMsg", "Skin rash"}, {"appTime", "10:30"}, {"memberEntryDate", today()}});
    }
    // The body the enquiry screen sends for a conversion.
    static Json conversion(const std::string& name, const Json& enquiryId)
    {
        // `enquiryId` is Json so that the refusal cases can send a number or an object through the
        // same body. An empty string makes the body a plain registration. No file number is sent.
        return {{"skipMiddleWare", true}, {"profileImage", ""}, {"memberName", name}, {"memberFavourOf", "D/O"},
            {"memberFavourName", "Parent"}, {"memberContact", "9811122233"}, {"memberDob", "1991-06-15"},
            {"memberAddress", "Street 4"}, {"memberTehsilHelp", "Khanna"}, {"memberDistrictHelp", "Ludhiana"},
            {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"giveAppointment", true}, {"patientType", "ACUTE"},
            {"memberAdditionalContact", ""}, {"memberEmail", "q@example.com"}, {"memberOccupationHelp", "Farmer"},
            {"memberBloodGp", "NOT KNOWN"}, {"memberMarital", "NOT KNOWN"}, {"memberPinCode", "141401"},
            {"memberState", "Punjab"}, {"memberCountry", "India"}, {"courierAddress", ""}, {"memberTehsil", "Khanna"},
            {"memberDistrict", "Ludhiana"}, {"memberOccupation", "Farmer"}, {"appointDate", today()},
            {"appointTime", "11:00"}, {"checkIn", "11:00"}, {"enquiryId", enquiryId}};
    }
    // Counts live patients only, by exact name; 0 after a refused request shows that no patient
    // was left behind.
    static std::size_t patientsNamed(const std::string& name)
    {
        return rows("MemberInfo", {{"memberName", name}, {"status", 1}}).size();
    }
    // A member of a new level with these controls, signed in.
    static std::string memberWith(const Json& activities, const Json& pages)
    {
        // Kept across calls, so each level and each sign-in contact is new. The first call has n =
        // 1 and gives the contact 9300000111.
        static int n = 0;
        ++n;
        // The level is saved first because the staff row stores its id.
        const std::string level = insertId("AccessLevel",
            {{"accessName", "Enquiry Level " + std::to_string(n)}, {"activityControls", activities},
                {"pageControls", pages}});
        const std::string contact = "93000001" + std::to_string(10 + n);
        insertId("AdminStaff",
            {{"staffName", "Enquiry Staff " + std::to_string(n)}, {"staffContact", contact},
                {"staffPassword", "enq@1234"}, {"accessLevel", level}});
        return client().signIn(contact, "enq@1234");
    }

    // Empty until suite setup has run, so `conversion` can't be used before then.
    static inline std::string categoryId_, doctorId_;
};

TEST_F(EnquiryOpsTest, TheSearchMatchesTypedTextsLiterallyAsAnIndependentReadingDoes)
{
    for (const char* name : {"Asha (Kaur)", "Asha Kaur", "asha+kaur", "Meena.*", "Ravi [2]"})
        enquiry(name);
    // Matches the "(Kaur)" search by its text but is closed below, so it would be counted if the
    // search ignored the status.
    enquiry("Closed Asha (Kaur)");
    const std::string closed = rows("MemberEnquiry", {{"memberName", "Closed Asha (Kaur)"}})[0]["_id"];
    ASSERT_EQ(call("common/updateOne",
                  {{"useModel", "MemberEnquiry"}, {"useUpdateWhere", closed}, {"useData", {{"status", 0}}},
                      {"isDelete", true}, {"skipMiddleWare", true}})
                  .status,
        200);

    const std::array<const char*, 3> fields{"memberName", "memberFavourName", "memberContact"};
    // Read once without a filter, closed rows included. Nothing is written after this, so one
    // reading serves all the searches.
    const Json every = rows("MemberEnquiry", Json::object());
    // The typed text and the text with every metacharacter escaped, as the client sends it.
    const std::array<std::pair<std::string, std::string>, 6> searches{{
        {"(Kaur)", "\\(Kaur\\)"},
        {"asha+", "asha\\+"},
        {".*", "\\.\\*"},
        {"[2]", "\\[2\\]"},
        {"PARENT OF MEENA", "PARENT OF MEENA"},
        {"98000", "98000"},
    }};
    // Taken as a raw pattern, "(Kaur)" would be a group and find "Asha Kaur" as well. The last two
    // searches reach the other fields: the parent's name in another letter case, and the contact.
    for (const auto& [typed, escaped] : searches) {
        Json anyField = Json::array();
        for (const char* field : fields)
            anyField.push_back({{field, {{"$regex", escaped}, {"$options", "i"}}}});
        // A row must be open and match in at least one field; `$and` keeps the status apart from
        // the alternatives.
        const Json where = {{"$and", Json::array({{{"$or", anyField}}, {{"status", 1}}})}};
        // The size of the returned page is compared below, so the matches must stay within this
        // limit of 100.
        const HttpReply reply = call("common/getAll",
            {{"useModel", "MemberEnquiry"}, {"useWhere", where}, {"useSort", "memberEntryDate"}, {"useLimit", 100},
                {"usePage", 1}, {"useMessage", "Enquiry Info"}});
        ASSERT_EQ(reply.status, 200) << typed << ": " << reply.body.toStdString();

        // Lowering both sides stands in for the "i" option, and `contains` reads the typed text
        // literally, so it needs no escaping.
        const QString wanted = QString::fromStdString(typed).toLower();
        std::size_t expected = 0;
        for (const Json& row : every) {
            if (row["status"] != 1)
                continue;
            // `any_of` adds 1 or 0, so "Ravi [2]", which matches in both its own name and its
            // parent's, still counts once.
            expected += std::any_of(fields.begin(), fields.end(), [&](const char* field) {
                const auto it = row.find(field);
                return it != row.end() && it->is_string()
                    && QString::fromStdString(it->get<std::string>()).toLower().contains(wanted);
            });
        }
        EXPECT_EQ(reply.data()["docs"].size(), expected) << typed;
        // Without this, the two sides could agree on nothing found.
        EXPECT_GT(expected, 0u) << typed;
    }
}

TEST_F(EnquiryOpsTest, AConversionRegistersThePatientWithItsFirstVisitAndClosesTheEnquiry)
{
    const std::string id = enquiry("Convert Me");
    const HttpReply saved = call("custom/saveNewMember", conversion("Convert Me", id));
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    EXPECT_EQ(saved.json["message"], "Patient Registered Successfully");

    const Json patients = rows("MemberInfo", {{"memberName", "Convert Me"}});
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(patients.size(), 1u);
    const Json& patient = patients[0];
    EXPECT_EQ(patient["memberTehsil"], "Khanna");
    EXPECT_EQ(patient["memberDistrict"], "Ludhiana");
    EXPECT_EQ(patient["memberOccupation"], "Farmer");
    EXPECT_EQ(patient["memberFavourOf"], "D/O");
    EXPECT_EQ(patient["memberPinCode"], "141401");
    EXPECT_EQ(patient["patientType"], "ACUTE");
    EXPECT_EQ(patient["cabin"], doctorId_);
    // Only the first ten characters, the date itself, are compared, so a time after them would not
    // matter.
    EXPECT_EQ(patient["memberDob"].get<std::string>().substr(0, 10), "1991-06-15");
    // The body carried no number, so this one was given by the server.
    EXPECT_FALSE(patient["regNo"].get<std::string>().empty());

    const Json visits = rows("Appointment", {{"patient", patient["_id"]}});
    ASSERT_EQ(visits.size(), 1u);
    // The body names no state either; it asks for an appointment today with a check-in time.
    EXPECT_EQ(visits[0]["appStatus"], "CHECKIN");
    EXPECT_EQ(visits[0]["appointDate"].get<std::string>().substr(0, 10), today());

    EXPECT_EQ(rows("MemberEnquiry", {{"_id", id}})[0]["status"], 0);
    // The open-rows filter, in the `$and` form the search uses, must no longer find it.
    EXPECT_TRUE(rows("MemberEnquiry", {{"$and", Json::array({{{"_id", id}}, {{"status", 1}}})}}).empty());
}

TEST_F(EnquiryOpsTest, AnEnquiryIsConvertedOnceAndOnlyAnEnquiryThatExists)
{
    const std::string id = enquiry("Twice Over");
    ASSERT_EQ(call("custom/saveNewMember", conversion("Twice Over", id)).status, 200);
    // A well-formed id that belongs to another model, used below to show that the lookup is
    // confined to enquiries.
    const std::string patientId = rows("MemberInfo", {{"memberName", "Twice Over"}})[0]["_id"];
    const std::string deleted = enquiry("Deleted Enquiry");
    ASSERT_EQ(call("common/updateOne",
                  {{"useModel", "MemberEnquiry"}, {"useUpdateWhere", deleted}, {"useData", {{"status", 0}}},
                      {"isDelete", true}})
                  .status,
        200);

    struct Case {
        const char* what;
        Json enquiryId;
        int status;
        const char* message;
    };
    // A well-formed id with no open enquiry behind it gets 404; a value that can't be an id gets
    // 400. The object would match nearly any row if it were taken as a filter condition.
    const Case cases[] = {
        {"converted already", id, 404, "NotFoundError: Enquiry Not Found"},
        {"deleted", deleted, 404, "NotFoundError: Enquiry Not Found"},
        {"a patient's id", patientId, 404, "NotFoundError: Enquiry Not Found"},
        {"not an id", "x' OR 1=1 --", 400, "ValidationError: Invalid enquiryId"},
        {"a number", 12, 400, "ValidationError: Invalid enquiryId"},
        {"an object", Json{{"$ne", ""}}, 400, "ValidationError: Invalid enquiryId"},
    };
    for (const Case& c : cases) {
        // Each case has its own patient name, so a count of 0 speaks for that case alone.
        const std::string name = std::string("Refused ") + c.what;
        const HttpReply reply = call("custom/saveNewMember", conversion(name, c.enquiryId));
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
        EXPECT_EQ(reply.message(), c.message) << c.what;
        EXPECT_EQ(patientsNamed(name), 0u) << c.what;
    }
    EXPECT_EQ(patientsNamed("Twice Over"), 1u);
}

TEST_F(EnquiryOpsTest, TheConversionNeedsTheEditRightAndTheScreenAndTheDeletionItsRight)
{
    const Json all{{"add_data", true}, {"edit_data", true}, {"delete_data", true}};
    struct Case {
        const char* what;
        Json activities;
        Json pages;
        bool converts;
        bool deletes;
        bool registers; // a plain registration (no enquiry)
    };
    // Converting takes the edit right and the screen, deleting takes the delete right and the
    // screen, and a plain registration takes the add right alone. The second case therefore
    // converts without being able to register, and the last registers with the screen closed.
    const Case cases[] = {
        {"every right", all, Json::object(), true, true, true},
        {"edit without add", {{"add_data", false}, {"edit_data", true}, {"delete_data", false}}, Json::object(), true,
            false, false},
        {"add without edit", {{"add_data", true}, {"edit_data", false}, {"delete_data", true}}, Json::object(), false,
            true, true},
        {"without the screen", all, {{"patientEnquiry", false}}, false, false, true},
    };
    for (const Case& c : cases) {
        const std::string token = memberWith(c.activities, c.pages);
        // Created through the fixture's own session, so a level with few rights still has an
        // enquiry to act on.
        const std::string convert = enquiry(std::string("Rights ") + c.what);
        const std::string name = std::string("Converted ") + c.what;
        const HttpReply converted = client().api("custom/saveNewMember", conversion(name, convert), token);
        EXPECT_EQ(converted.status, c.converts ? 200 : 403) << c.what << ": " << converted.body.toStdString();
        EXPECT_EQ(patientsNamed(name), c.converts ? 1u : 0u) << c.what;
        // Status 0 means closed by the conversion; a refusal must leave it at 1.
        EXPECT_EQ(rows("MemberEnquiry", {{"_id", convert}})[0]["status"], c.converts ? 0 : 1) << c.what;

        // A fresh enquiry, since the first may already be closed and would then show 0 whatever
        // the deletion did.
        const std::string remove = enquiry(std::string("Delete ") + c.what);
        const HttpReply deleted = client().api("common/updateOne",
            {{"useModel", "MemberEnquiry"}, {"useUpdateWhere", remove}, {"useData", {{"status", 0}}},
                {"skipMiddleWare", true}, {"isDelete", true}},
            token, "PUT");
        EXPECT_EQ(deleted.status, c.deletes ? 200 : 403) << c.what << ": " << deleted.body.toStdString();
        EXPECT_EQ(rows("MemberEnquiry", {{"_id", remove}})[0]["status"], c.deletes ? 0 : 1) << c.what;

        const std::string registered = std::string("Registered ") + c.what;
        // The empty enquiry id takes the conversion out of the request, leaving only the right to
        // register under test.
        Json plain = conversion(registered, "");
        const HttpReply added = client().api("custom/saveNewMember", plain, token);
        EXPECT_EQ(added.status, c.registers ? 200 : 403) << c.what << ": " << added.body.toStdString();
    }
}

} // namespace
} // namespace server_test
