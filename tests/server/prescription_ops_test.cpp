// The cabin visit as the prescription page drives it: opening reads the patient's standing notes, the previous
// visit and the last cabin dose by position; the save checks the visit out for the cash desk; wrong input and
// other patients' visits are refused without a write.

#include "clinic_fixture.h"

#include "data_models.h"

#include <QDate>

namespace server_test {
namespace {

// Drives the two cabin operations, custom/updateCabinVisit to open a visit and
// custom/savePrescription to close it, and then reads the stored rows back to compare. The suite
// setup creates one category, one doctor with a token and three medicine entries, whose ids are
// shared through static members. The tests build request bodies with openBody and saveBody, change
// a field where a case needs it, and send them as the doctor. Each test makes patients of its own,
// so counts of a patient's visits do not depend on which tests ran before. The last test covers
// conversion to chronic and the rubric search.
constexpr const char* kDoctorContact = "9000000271";
constexpr const char* kDoctorPassword = "cabin@271";

class PrescriptionOpsTest : public ClinicTest {
protected:
    // Runs once for the suite, so what it makes must be static. The order matters: the base setup
    // comes first because the calls below go through it, the doctor's row needs the access level
    // id, and the sign-in needs the doctor's row.
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        categoryId_ = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        cabinLevel_ = cabinLevelId();
        doctorId_ = insertId("AdminStaff",
            {{"staffName", "Dr. Mira Cabin"}, {"staffContact", kDoctorContact}, {"staffPassword", kDoctorPassword},
                {"accessLevel", cabinLevel_}});
        // The result is not checked here; the first test asserts that the token is not empty, so
        // that a failed sign-in shows up as itself and not as a string of refused requests.
        doctorToken_ = client().signIn(kDoctorContact, kDoctorPassword);
        cabinMedicine_ = insertId("MedicineInfo", {{"valueType", "CABIN MEDICINE"}, {"valueName", "Sulphur"}});
        cabinPosology_ = insertId("MedicineInfo", {{"valueType", "CABIN POSOLOGY"}, {"valueName", "HS"}});
        repetition_ = insertId("MedicineInfo", {{"valueType", "VIAL REPETITION"}, {"valueName", "BD"}});
    }

    static HttpReply asDoctor(const std::string& operation, const Json& body)
    {
        return client().api(operation, body, doctorToken_);
    }
    // Reads through common/getAll, so the checks see what the server stored and not what an
    // operation answered. Callers that take element 0 rely on the row existing, since indexing
    // past the end of a JSON array is undefined.
    static Json rows(const std::string& model, const Json& where)
    {
        return call("common/getAll", {{"useModel", model}, {"useWhere", where}}).data()["docs"];
    }
    // Gives the local date moved by offset days as yyyy-MM-dd, ten characters. Dates relative to
    // today keep the queued visits on the current day whenever the suite runs.
    static std::string day(int offset)
    {
        return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString();
    }
    // The registration number is built from the name, for example P-Kavya, so each test uses a
    // name that no other test here takes.
    static std::string newPatient(const std::string& name)
    {
        return insertId("MemberInfo",
            {{"memberName", name}, {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"regNo", "P-" + name}});
    }
    // Inserts an appointment row directly, without going through the cabin operations, which lets
    // a test place past visits in whatever state it needs.
    static std::string visit(const std::string& patient, const std::string& state, const std::string& date,
        const Json& extra = Json::object())
    {
        Json values{{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"entryType", "en"},
            {"appointDate", date}, {"appStatus", state}};
        // Keys in extra replace the defaults above and add to them, so a caller could even
        // override the state or the date.
        values.update(extra);
        return insertId("Appointment", values);
    }
    // The cabinIn of 10:05 differs on purpose from the 10:00 inside the appData of saveBody: the
    // stored value then tells which of the two requests set it.
    static Json openBody(const std::string& patient, const std::string& entryType, const std::string& appointId)
    {
        return {{"patient", patient}, {"entryType", entryType}, {"appointId", appointId}, {"attendCabin", doctorId_},
            {"cabinIn", "10:05"}, {"isOldClinic", false}};
    }
    // A full save as the page sends it, with numbers as text: vialDays "14" is read back as 14 and
    // priceValue "500.0" as 500.0. The outer appStatus is CHECKOUT while appData says CHECKIN, and
    // the tests expect CHECKOUT in the stored row. With TOPD as the entry type, appData carries
    // "topd" and isTOpd true; any other type gives "en" and false.
    static Json saveBody(const std::string& patient, const std::string& entryType, const std::string& appointId)
    {
        return {{"cabinMedicine", cabinMedicine_}, {"cabinPotency", "200"}, {"cabinPosology", cabinPosology_},
            {"vialMedicine", "SL"}, {"vialRepeat", repetition_}, {"vialDays", "14"}, {"appNote", "After food"},
            {"visitDetails", ""}, {"priceValue", "500.0"}, {"dayPrice", "30.0"}, {"discount", "0.0"},
            {"rubrics1", "Fear, death, of"}, {"rubrics2", ""}, {"rubrics3", ""}, {"rubrics4", ""}, {"rubrics5", ""},
            {"rubrics6", ""}, {"complaints", "Headache"}, {"history", ""}, {"priceHead", "consultation_charges"},
            {"patient", patient}, {"nowEntryType", entryType}, {"appointId", appointId}, {"attendCabin", doctorId_},
            {"appStatus", "CHECKOUT"}, {"cabinOut", "10:30"}, {"skipMiddleWare", true},
            {"appData",
                {{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_},
                    {"entryType", entryType == "TOPD" ? "topd" : "en"}, {"isTOpd", entryType == "TOPD"},
                    {"appointDate", day(0)}, {"appointTime", "10:00"}, {"checkIn", "10:00"}, {"cabinIn", "10:00"},
                    {"appStatus", "CHECKIN"}}}};
    }

    static inline std::string categoryId_;
    static inline std::string cabinLevel_;
    static inline std::string doctorId_;
    static inline std::string doctorToken_;
    static inline std::string cabinMedicine_;
    static inline std::string cabinPosology_;
    static inline std::string repetition_;
};

TEST_F(PrescriptionOpsTest, OpeningReadsThePreviousVisitAndTheLastCabinDoseByPosition)
{
    // The four visits are told apart by date and state: 30 days ago with a dose, 12 days ago
    // without one, 5 days ago still PENDING, and today's in the queue. The previous visit must
    // therefore be the one of 12 days ago, and the last dose the one of 30 days ago.
    const std::string patient = newPatient("Kavya");
    // Oldest: a visit with a cabin dose; newer: one without; today's queued visit is left out of both.
    const std::string dosed = visit(patient, "CHECKOUT", day(-30),
        {{"cabinMedicine", cabinMedicine_}, {"cabinPotency", "1M"}, {"cabinPosology", cabinPosology_},
            {"vialDays", 10}});
    const std::string plain = visit(patient, "CHECKOUT", day(-12), {{"vialDays", 7}, {"vialMedicine", "SL"}});
    visit(patient, "PENDING", day(-5)); // booked, never seen: no previous visit
    const std::string queued = visit(patient, "CHECKIN", day(0));
    ASSERT_FALSE(doctorToken_.empty());

    const HttpReply opened = asDoctor("custom/updateCabinVisit", openBody(patient, "Cabin", queued));
    ASSERT_EQ(opened.status, 200) << opened.body.toStdString();
    const Json data = opened.data();
    // An assertion that ends the test, because the lines below index the three positions: standing
    // notes, previous visit, last cabin dose.
    ASSERT_EQ(data.size(), 3u);
    EXPECT_TRUE(data[0].is_null()); // no standing notes yet
    // The PENDING visit is newer than this one, so picking by date alone would give the wrong row.
    EXPECT_EQ(data[1]["_id"], plain);
    EXPECT_EQ(data[2]["_id"], dosed);
    // The medicine comes back as a whole record with its name, although the visit was stored with
    // just the id.
    EXPECT_EQ(data[2]["cabinMedicine"]["valueName"], "Sulphur");
    EXPECT_EQ(data[2]["cabinPosology"]["valueName"], "HS");
    // The parser takes the text of an array, so both visits are wrapped in one. This ties the
    // server's answer to the data model: a field whose shape the model cannot read would throw
    // here.
    EXPECT_NO_THROW(mivora::appointment::appointmentFromJson(Json::array({data[1], data[2]}).dump()));

    // Opening is also a write: the row moves from CHECKIN to CABIN and takes the time and the
    // doctor from the request.
    const Json row = rows("Appointment", {{"_id", queued}})[0];
    EXPECT_EQ(row["appStatus"], "CABIN");
    EXPECT_EQ(row["cabinIn"], "10:05");
    EXPECT_EQ(row["attendCabin"], doctorId_);
}

// The whole road of a queued visit: checked in, opened in the cabin, saved; it leaves the cabin queue checked
// out, unpaid, in the cash desk's queue; the standing notes and prices reach the patient.
TEST_F(PrescriptionOpsTest, ASavedCabinVisitIsCheckedOutForTheCashDesk)
{
    const std::string patient = newPatient("Lalit");
    const std::string queued = visit(patient, "CHECKIN", day(0), {{"checkIn", "09:50"}, {"checkInNumber", 4}});
    // Opened first so that the save meets the visit in the state CABIN, with cabinIn already set
    // to 10:05.
    ASSERT_EQ(asDoctor("custom/updateCabinVisit", openBody(patient, "Cabin", queued)).status, 200);

    const HttpReply saved = asDoctor("custom/savePrescription", saveBody(patient, "Cabin", queued));
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    EXPECT_EQ(saved.message(), "Prescription Saved Successfully");

    const Json visits = rows("Appointment", {{"patient", patient}});
    ASSERT_EQ(visits.size(), 1u); // appData makes no second visit for a queued one
    EXPECT_EQ(visits[0]["appStatus"], "CHECKOUT");
    // Still the time given at opening; the 10:00 in the appData of the save must not replace it
    // for a queued visit.
    EXPECT_EQ(visits[0]["cabinIn"], "10:05");
    EXPECT_EQ(visits[0]["cabinOut"], "10:30");
    EXPECT_EQ(visits[0]["cabinPotency"], "200");
    EXPECT_EQ(visits[0]["vialDays"], 14);
    EXPECT_EQ(visits[0]["rubrics1"], "Fear, death, of");
    // This holds for false and for null alike; the payment queue query further down asks for false
    // by equality.
    EXPECT_NE(visits[0]["isPaymentDone"], true);
    // The cabin queue is today's visits in either CHECKIN or CABIN. An empty answer shows that the
    // save took the visit out of both states.
    const Json cabinQueue = rows("Appointment",
        {{"$and",
            Json::array({{{"appointDate", day(0)}}, {{"patient", patient}},
                {{"$or", Json::array({{{"appStatus", "CHECKIN"}}, {{"appStatus", "CABIN"}}})}}})}});
    EXPECT_TRUE(cabinQueue.empty());
    const Json paymentQueue
        = rows("Appointment", {{"patient", patient}, {"appStatus", "CHECKOUT"}, {"isPaymentDone", false}});
    EXPECT_EQ(paymentQueue.size(), 1u);

    // The charges of the visit are also kept on the patient's own row, converted from text to
    // numbers.
    const Json member = rows("MemberInfo", {{"_id", patient}})[0];
    EXPECT_EQ(member["priceValue"], 500.0);
    EXPECT_EQ(member["dayPrice"], 30.0);
    EXPECT_EQ(member["priceHead"], "consultation_charges");
    // The next opening reads the standing complaints back.
    const std::string next = visit(patient, "CHECKIN", day(0));
    const HttpReply reopened = asDoctor("custom/updateCabinVisit", openBody(patient, "Cabin", next));
    ASSERT_EQ(reopened.status, 200);
    EXPECT_EQ(reopened.data()[0]["complaints"], "Headache");
    // The saved visit is now both the latest checked-out one and the latest with a cabin dose, so
    // positions 1 and 2 name the same row. It also shows that an earlier visit of the same day
    // counts as previous.
    EXPECT_EQ(reopened.data()[1]["_id"], queued);
    EXPECT_EQ(reopened.data()[2]["_id"], queued);
}

// A direct visit has no row beforehand, hence the empty appointId in both requests. The single row
// found afterwards shows that opening and saving together create one visit, not two.
TEST_F(PrescriptionOpsTest, ADirectVisitIsMadeFromItsAppData)
{
    const std::string patient = newPatient("Meera");
    ASSERT_EQ(asDoctor("custom/updateCabinVisit", openBody(patient, "TOPD", "")).status, 200);
    const HttpReply saved = asDoctor("custom/savePrescription", saveBody(patient, "TOPD", ""));
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    const Json visits = rows("Appointment", {{"patient", patient}});
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0]["appStatus"], "CHECKOUT");
    // Taken from the entryType in appData, which is lower case, and not from the "TOPD" in
    // nowEntryType.
    EXPECT_EQ(visits[0]["entryType"], "topd");
    EXPECT_EQ(visits[0]["isTOpd"], true);
    // The first ten characters are the day, so the comparison holds whether or not the stored date
    // carries a time part.
    EXPECT_EQ(visits[0]["appointDate"].get<std::string>().substr(0, 10), day(0));
}

// Wrong input is refused with its message and writes nothing.
TEST_F(PrescriptionOpsTest, WrongVisitsAndEntryTypesAreRefusedWithoutAWrite)
{
    const std::string patient = newPatient("Nisha");
    const std::string other = newPatient("Om");
    const std::string othersVisit = visit(other, "CHECKIN", day(0));
    // An id of 24 hexadecimal digits that belongs to no row. The expected status depends on its
    // place: 404 when it names the visit or the patient, 400 when it is the medicine inside a
    // save.
    const std::string missing = "0123456789abcdef01234567";
    // One refused request with its expected answer. An empty message means that just the status is
    // compared.
    struct Case {
        const char* what;
        std::string operation;
        Json body;
        int status;
        std::string message;
    };
    // Both altered bodies start from the direct visit, which is accepted as it stands, so the
    // changed field is the one reason left for a refusal.
    Json unknownMedicine = saveBody(patient, "TOPD", "");
    unknownMedicine["cabinMedicine"] = missing;
    Json textDays = saveBody(patient, "TOPD", "");
    // An array and not a word or a number as text, since text such as "14" is a valid value for
    // this field.
    textDays["vialDays"] = Json::array({1});
    // Each kind of refusal is tried on opening and, where it applies, on saving. "Cabin Case" with
    // an unknown id answers 404 and not 400, which shows that it is accepted as an entry type and
    // that the visit is then looked up.
    const std::vector<Case> cases{
        {"unknown entry type", "custom/updateCabinVisit", openBody(patient, "Walk-in", ""), 400,
            "ValidationError: Invalid entryType"},
        {"queued visit without its id", "custom/updateCabinVisit", openBody(patient, "Cabin", ""), 400,
            "ValidationError: Appointment Required"},
        {"another patient's visit", "custom/updateCabinVisit", openBody(patient, "Cabin", othersVisit), 400,
            "ValidationError: Appointment of Another Patient"},
        {"visit that does not exist", "custom/updateCabinVisit", openBody(patient, "Cabin Case", missing), 404,
            "NotFoundError: Appointment Not Found"},
        {"patient that does not exist", "custom/updateCabinVisit", openBody(missing, "TOPD", ""), 404,
            "NotFoundError: Patient Not Found"},
        {"save with unknown entry type", "custom/savePrescription", saveBody(patient, "", ""), 400,
            "ValidationError: Invalid nowEntryType"},
        {"save of a queued visit without its id", "custom/savePrescription", saveBody(patient, "Cabin", ""), 400,
            "ValidationError: Appointment Required"},
        {"save on another patient's visit", "custom/savePrescription", saveBody(patient, "Cabin", othersVisit), 400,
            "ValidationError: Appointment of Another Patient"},
        {"save with a medicine that does not exist", "custom/savePrescription", unknownMedicine, 400, ""},
        {"save with days that are no number", "custom/savePrescription", textDays, 400, ""},
    };
    for (const Case& c : cases) {
        // Adds the case's label to a failure inside the loop. The checks are expectations, so one
        // failing case does not stop the rest.
        SCOPED_TRACE(c.what);
        const HttpReply reply = asDoctor(c.operation, c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        if (!c.message.empty()) {
            EXPECT_EQ(reply.message(), c.message);
        }
    }
    // Checked after the whole table, so a write by any of the cases would show: no visit, no
    // standing notes, a price still at 0, and the other patient's visit still CHECKIN and not
    // CABIN.
    EXPECT_TRUE(rows("Appointment", {{"patient", patient}}).empty());
    EXPECT_EQ(rows("Appointment", {{"_id", othersVisit}})[0]["appStatus"], "CHECKIN");
    EXPECT_TRUE(rows("MedicalRecord", {{"patient", patient}}).empty());
    EXPECT_EQ(rows("MemberInfo", {{"_id", patient}})[0]["priceValue"], 0.0);
}

// The edit of a written prescription: opening names the stored visit as a fourth position and changes nothing;
// the save corrects the prescription only (the visit stays checked out and paid); it needs the edit right and a
// checked-out visit.
TEST_F(PrescriptionOpsTest, AnEditCorrectsACheckedOutVisitOnlyWithTheEditRight)
{
    // The visit to be edited lies between an older one and today's queued one, so the answer shows
    // which visit counts as previous during an edit.
    const std::string patient = newPatient("Ritu");
    const std::string older = visit(patient, "CHECKOUT", day(-40), {{"vialDays", 30}});
    const std::string stored = visit(patient, "CHECKOUT", day(-10),
        {{"cabinMedicine", cabinMedicine_}, {"cabinPotency", "1M"}, {"cabinPosology", cabinPosology_},
            {"sachitMedicine", "SL"}, {"noOfSachit", "2"}, {"vialDays", 7}, {"cabinOut", "11:40"},
            {"isPaymentDone", true}});
    const std::string queued = visit(patient, "CHECKIN", day(0));

    // An edit is opened without cabinIn or attendCabin, as it starts no new cabin visit.
    const HttpReply opened
        = asDoctor("custom/updateCabinVisit", {{"patient", patient}, {"entryType", "Edit"}, {"appointId", stored}});
    ASSERT_EQ(opened.status, 200) << opened.body.toStdString();
    const Json data = opened.data();
    ASSERT_EQ(data.size(), 4u);
    // Previous is counted from the edited visit: the one of 40 days ago, and not the stored visit
    // itself, which is the patient's latest checked-out one.
    EXPECT_EQ(data[1]["_id"], older);
    EXPECT_EQ(data[3]["_id"], stored);
    EXPECT_EQ(data[3]["cabinMedicine"]["_id"], cabinMedicine_);
    EXPECT_EQ(data[3]["isPaymentDone"], true);
    EXPECT_EQ(rows("Appointment", {{"_id", stored}})[0]["cabinOut"], "11:40");

    // Leaves out cabinMedicine, cabinPotency, cabinPosology and noOfSachit, all of which the
    // stored visit has filled. The checks at the end rely on these gaps to show that a missing key
    // clears its field.
    Json edit{{"vialMedicine", "Arnica Q"}, {"vialRepeat", repetition_}, {"vialDays", "14"}, {"appNote", ""},
        {"visitDetails", "Corrected"}, {"sachitMedicine", ""}, {"priceValue", "200"}, {"dayPrice", "30"},
        {"discount", "0"}, {"rubrics1", "Grief, ailments from"}, {"rubrics2", ""}, {"rubrics3", ""}, {"rubrics4", ""},
        {"rubrics5", ""}, {"rubrics6", ""}, {"complaints", "Less cough"}, {"history", "Asthma"},
        {"priceHead", "gen_visit_charges"}, {"patient", patient}, {"nowEntryType", "Edit"}, {"appointId", stored},
        {"skipMiddleWare", true}};

    // Refusals first: a visit still in the queue, and a cabin member whose level lacks the edit right.
    Json ofQueued = edit;
    ofQueued["appointId"] = queued;
    const HttpReply notOut = asDoctor("custom/savePrescription", ofQueued);
    EXPECT_EQ(notOut.status, 400);
    EXPECT_EQ(notOut.message(), "ValidationError: Visit Not Checked Out");
    // The level is made with edit_data set to false, and a second staff member signs in under it,
    // so the same body can be sent with and without the right.
    const std::string traineeLevel = insertId(
        "AccessLevel", {{"accessName", "Cabin Trainee"}, {"status", 3}, {"activityControls", {{"edit_data", false}}}});
    insertId("AdminStaff",
        {{"staffName", "Dr. Trainee"}, {"staffContact", "9000000272"}, {"staffPassword", "cabin@272"},
            {"accessLevel", traineeLevel}});
    const std::string trainee = client().signIn("9000000272", "cabin@272");
    // Needed for the next check to mean something: without a sign-in the refusal would not be
    // about the right.
    ASSERT_FALSE(trainee.empty());
    const HttpReply refused = client().api("custom/savePrescription", edit, trainee);
    // 403 says that the member is known but may not do this; a request without a token answers
    // 401.
    EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
    // The refusals wrote nothing: the edit would have set "Corrected" here, and the queued visit
    // keeps its state.
    EXPECT_EQ(rows("Appointment", {{"_id", stored}})[0]["visitDetails"], "");
    EXPECT_EQ(rows("Appointment", {{"_id", queued}})[0]["appStatus"], "CHECKIN");

    // The very body that was refused above now passes with the doctor's token, so the access level
    // made the difference.
    const HttpReply saved = asDoctor("custom/savePrescription", edit);
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    EXPECT_EQ(saved.message(), "Prescription Updated Successfully");
    const Json row = rows("Appointment", {{"_id", stored}})[0];
    EXPECT_EQ(row["appStatus"], "CHECKOUT");
    EXPECT_EQ(row["cabinOut"], "11:40");
    EXPECT_EQ(row["isPaymentDone"], true);
    EXPECT_EQ(row["visitDetails"], "Corrected");
    // The text "14" replaces the stored 7 as a number.
    EXPECT_EQ(row["vialDays"], 14);
    EXPECT_EQ(row["rubrics1"], "Grief, ailments from");
    // The cabin group and the sachit count left out are cleared.
    EXPECT_TRUE(row["cabinMedicine"].is_null());
    // Cleared text fields become an empty string, while the cleared medicine reference above
    // becomes null.
    EXPECT_EQ(row["cabinPotency"], "");
    EXPECT_EQ(row["sachitMedicine"], "");
    EXPECT_EQ(row["noOfSachit"], "");
    EXPECT_EQ(rows("MedicalRecord", {{"patient", patient}})[0]["complaints"], "Less cough");
}

TEST_F(PrescriptionOpsTest, ConversionAnswersTheChangedPatientAndRubricsAreSearchedWhateverTheCase)
{
    const std::string patient = newPatient("Pritam");
    const HttpReply converted = asDoctor("custom/convertToChronic", {{"memberId", patient}, {"skipMiddleWare", true}});
    ASSERT_EQ(converted.status, 200) << converted.body.toStdString();
    EXPECT_EQ(converted.data()["_id"], patient);
    EXPECT_EQ(converted.data()["patientType"], "BASIC CHRONIC");
    // The parser expects a list, so the single patient is wrapped in an array before it is read by
    // the data model.
    EXPECT_NO_THROW(mivora::member_info::memberInfoFromJson(Json::array({converted.data()}).dump()));

    // Capitals, small letters and a beginning that runs past the comma must each find the same
    // whole rubric.
    for (const char* text : {"FEAR", "fear", "Fear, d"}) {
        SCOPED_TRACE(text);
        const Json found
            = asDoctor("custom/searchRubrics", {{"searchData", text}, {"useMessage", "Rubrics Data"}}).data();
        ASSERT_TRUE(found.is_array());
        EXPECT_NE(std::find(found.begin(), found.end(), Json("Fear, death, of")), found.end());
    }
    // Search text of the wrong type gives an empty result; the check accepts null as well as an
    // empty array.
    EXPECT_TRUE(asDoctor("custom/searchRubrics", {{"searchData", Json::array({"fear"})}}).data().empty());
}

} // namespace
} // namespace server_test
