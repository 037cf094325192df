// Records as the client decodes them: partial form values come back complete, in their stored kinds, with
// references populated, and every row passes the client's own all-or-nothing decoders.

#include "clinic_fixture.h"

#include "data_models.h"

#include <QDateTime>

#include <functional>
#include <set>

namespace server_test {
namespace {

// Holds the ids that the tests below use as references. They are static, so the one suite setup
// fills them for all tests, and the lambdas in the case tables can read them without a capture.
class RecordsTest : public ClinicTest {
protected:
    // Hides the base class's function of the same name, so the base setup has to be called by
    // hand, and first: the lines after it already talk to the server.
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        // The sort by name fixes what index 1 means: the second level in name order. A later test
        // expects that level's status to be 3, so a new level whose name sorts earlier would shift
        // the choice and break it.
        const Json levels
            = call("common/getAll", {{"useModel", "AccessLevel"}, {"useSort", "accessName"}}).data()["docs"];
        cabinLevelId_ = levels.at(1)["_id"].get<std::string>();
        categoryId_ = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        // No filter is given, yet the ledger test expects this record's methodName to be "Cash",
        // so the method returned here has to be that one.
        cashId_ = call("common/getOne", {{"useModel", "PaymentMethod"}}).data()["_id"].get<std::string>();
        // Needs categoryId_, so the category is read before the patient is inserted.
        patientId_ = insertId("MemberInfo", {{"memberName", "Ravi"}, {"patientCategory", categoryId_}});
        // The remarks are stored so that a later test can show they are left out when the medicine
        // appears inside a visit.
        medicineId_ = insertId(
            "MedicineInfo", {{"valueType", "CABIN MEDICINE"}, {"valueName", "Arnica"}, {"materiaRemarks", "bruises"}});
    }

    // The rows of a model whose "_id" is `id`, as a page's "docs" text.
    static std::string rowsOf(const std::string& model, const std::string& id)
    {
        // Filtering by "_id" must leave exactly one row. The checks are EXPECT because ASSERT
        // cannot be used in a function that returns a value, so a failed reply is still passed on
        // to docsText.
        const HttpReply reply = call("common/getAll", {{"useModel", model}, {"useWhere", {{"_id", id}}}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        EXPECT_EQ(reply.data()["docs"].size(), 1u) << model;
        return docsText(reply);
    }

    static inline std::string cabinLevelId_;
    static inline std::string categoryId_;
    static inline std::string cashId_;
    static inline std::string patientId_;
    static inline std::string medicineId_;
};

// One model's smallest form and the client decoder that must accept the stored row. The decoder's
// result is thrown away: only whether it throws counts.
struct PartialRecord {
    const char* model;
    // A function rather than a value, so the record is built when the loop reaches the case.
    std::function<Json()> data;
    std::function<void(const std::string& docs)> decode;
};

TEST_F(RecordsTest, PartialInsertsComeBackCompleteForTheClientDecoders)
{
    // Each form leaves out most of its model's fields. The server has to fill in the rest, since a
    // decoder that misses one field rejects the whole text.
    const std::vector<PartialRecord> cases = {
        {"AccessLevel",
            [] {
                return Json{{"accessName", "Reception"}};
            },
            [](const std::string& docs) { mivora::access_controls::accessControlsFromJson(docs); }},
        {"AdminStaff",
            [] {
                return Json{{"staffName", "Nurse"}, {"staffContact", "9000000002"}, {"staffPassword", "nurse@1"},
                    {"accessLevel", cabinLevelId_}, {"enablePassword", true}, {"removeLogin", false}};
            },
            [](const std::string& docs) { mivora::staff_info::staffInfoFromJson(docs); }},
        {"Appointment",
            [] {
                return Json{{"patient", patientId_}, {"appointDate", "2024-03-05"}};
            },
            [](const std::string& docs) { mivora::appointment::appointmentFromJson(docs); }},
        {"ChronicSeries",
            [] {
                // The limits are sent as texts, the way a form holds them, and must be numbers by
                // the time the decoder reads them.
                return Json{{"useSeries", "S1"}, {"limitFrom", "1"}, {"limitTill", "500"}};
            },
            [](const std::string& docs) { mivora::chronic_series::chronicSeriesFromJson(docs); }},
        {"ClinicCalendar",
            [] {
                return Json{{"entryDate", "2024-03-05"}, {"entryYear", "2024"}};
            },
            [](const std::string& docs) { mivora::clinic_calendar::clinicCalendarFromJson(docs); }},
        {"GeneralNote",
            [] {
                return Json{{"noteTitle", "Stock"}};
            },
            [](const std::string& docs) { mivora::general_notes::generalNotesFromJson(docs); }},
        {"MedicineInfo",
            [] {
                return Json{{"valueType", "CABIN POSOLOGY"}, {"valueName", "TDS"}};
            },
            [](const std::string& docs) { mivora::medicine_info::medicineInfoFromJson(docs); }},
        {"MemberEnquiry",
            [] {
                return Json{{"memberName", "Walk-in"}};
            },
            [](const std::string& docs) { mivora::member_enquiry::memberEnquiryFromJson(docs); }},
        {"MemberInfo",
            [] {
                return Json{{"memberName", "Sita"}, {"patientCategory", categoryId_}};
            },
            [](const std::string& docs) { mivora::member_info::memberInfoFromJson(docs); }},
        {"MemberMedia",
            [] {
                return Json{{"memberId", patientId_}, {"entryType", "Before"}};
            },
            [](const std::string& docs) { mivora::member_media::memberMediaFromJson(docs); }},
        {"MemberTransaction",
            [] {
                return Json{{"memberId", patientId_}, {"transType", "Debit"}};
            },
            [](const std::string& docs) { mivora::member_transaction::memberTransactionFromJson(docs); }},
        {"PatientCategory",
            [] {
                return Json{{"categoryName", "Evening"}};
            },
            [](const std::string& docs) { mivora::patient_category::patientCategoryFromJson(docs); }},
        {"PaymentMethod",
            [] {
                return Json{{"methodName", "UPI"}};
            },
            [](const std::string& docs) { mivora::payment_methods::paymentMethodsFromJson(docs); }},
    };
    // Taken once before the loop, so the 60 seconds allowed below must cover the whole run over
    // the table, not one insert.
    const auto now = QDateTime::currentSecsSinceEpoch();
    for (const auto& c : cases) {
        const Json record = insert(c.model, c.data());
        // Stops the whole test, since the lines after it read keys that only an object has.
        ASSERT_TRUE(record.is_object()) << c.model;
        const std::string id = record["_id"].get<std::string>();
        ASSERT_EQ(id.size(), 24u) << c.model;
        // The first 8 of the id's 24 hex digits are its creation time in seconds since 1970. For
        // example "65e66080" is 1709596800, midnight UTC on 5 March 2024.
        EXPECT_NEAR(static_cast<double>(std::stoll(id.substr(0, 8), nullptr, 16)), static_cast<double>(now), 60.0)
            << c.model;
        // No form in the table sends a status, so the 1 is the server's own default.
        EXPECT_EQ(record["status"], 1) << c.model;
        // Qt gives an invalid date instead of throwing when the text does not fit the format,
        // hence the isValid check.
        EXPECT_TRUE(
            QDateTime::fromString(QString::fromStdString(record["createdAt"].get<std::string>()), Qt::ISODateWithMs)
                .isValid())
            << c.model;
        // The row is read again through getAll, so the decoder sees what was stored and listed,
        // not the insert's reply. The second rowsOf runs only when the check fails, to print the
        // row.
        EXPECT_NO_THROW(c.decode(rowsOf(c.model, id))) << c.model << ": " << rowsOf(c.model, id);
    }

    // A clinic record cannot be inserted, as the refusal table below shows, so the existing one is
    // read. This decoder takes a single object, hence getOne and no "docs" page.
    const HttpReply clinic = call("common/getOne", {{"useModel", "BusinessInfo"}, {"useWhere", {{"status", 1}}}});
    EXPECT_NO_THROW(mivora::business_info::businessInfoFromJson(clinic.data().dump())) << clinic.body.toStdString();
    const Json staff
        = call("common/getOne", {{"useModel", "AdminStaff"}, {"useWhere", {{"staffContact", kOwnerContact}}}}).data();
    EXPECT_NO_THROW(mivora::single_staff_info::singleStaffInfoFromJson(staff.dump()));
}

TEST_F(RecordsTest, FormTextsAreStoredInTheirKinds)
{
    // Sends values in the wrong kind on purpose: numbers as text, a number where text is stored, a
    // flag as text, and two ways of saying "nothing".
    const Json visit = insert("Appointment",
        {{"patient", patientId_}, {"appointDate", "2024-03-06"}, {"vialDays", "7"}, {"checkInNumber", 3.0},
            {"giveCaseApp", "true"}, {"noOfSachit", 2}, {"cabinMedicine", medicineId_}, {"cabinPosology", ""},
            {"attendCabin", nullptr}});
    // A day without a time is stored as midnight UTC of that day.
    EXPECT_EQ(visit["appointDate"], "2024-03-06T00:00:00.000Z");
    EXPECT_EQ(visit["vialDays"], 7);
    // The JSON library finds 7 and 7.0 equal, so the comparison above does not prove the kind;
    // this check does.
    EXPECT_TRUE(visit["vialDays"].is_number_integer());
    // A booking holds no token, whatever the form sent: tokens are drawn by the server at check-in.
    EXPECT_EQ(visit["checkInNumber"], 0);
    // The form sent 3.0, so both the value and the kind have to change.
    EXPECT_TRUE(visit["checkInNumber"].is_number_integer());
    EXPECT_EQ(visit["giveCaseApp"], true);
    // Conversion runs the other way too: this field holds text, so the number 2 becomes "2".
    EXPECT_EQ(visit["noOfSachit"], "2");
    // The form did not send appStatus, so this is the value a new visit starts with.
    EXPECT_EQ(visit["appStatus"], "PENDING");
    // An empty text and an explicit null end up the same: both fields come back as null.
    EXPECT_TRUE(visit["cabinPosology"].is_null());
    EXPECT_TRUE(visit["attendCabin"].is_null());

    const Json credit = insert("MemberTransaction",
        {{"memberId", patientId_}, {"transDate", "2024-03-05"}, {"transTime", "093015"}, {"transAmount", "250"},
            {"transType", "Credit"}, {"transPaymentMethod", cashId_}});
    // "093015" is read as a decimal number, so the leading zero is lost and 93015 remains.
    EXPECT_EQ(credit["transTime"], 93015);
    EXPECT_TRUE(credit["transTime"].is_number_integer());
    EXPECT_EQ(credit["transAmount"], 250.0);
    // Only the id was sent; the reply carries the method's record in its place.
    EXPECT_EQ(credit["transPaymentMethod"]["methodName"], "Cash");
    const auto entries
        = mivora::member_transaction::memberTransactionFromJson(rowsOf("MemberTransaction", credit["_id"]));
    EXPECT_EQ(entries.at(0).transTime, 93015);

    // The spaces around 200 are dropped before the text is read as a number.
    const Json series = insert("ChronicSeries", {{"useSeries", "S2"}, {"limitFrom", "101"}, {"limitTill", " 200 "}});
    EXPECT_EQ(series["limitFrom"], 101);
    EXPECT_EQ(series["limitTill"], 200);

    const Json enquiry = insert("MemberEnquiry", {{"memberName", "Q"}, {"memberEntryDate", "2024-03-05 14:30:00"}});
    // A date and time without a zone is taken as UTC: the hour stays 14, and only the "T", the
    // milliseconds and the "Z" are added.
    EXPECT_EQ(enquiry["memberEntryDate"], "2024-03-05T14:30:00.000Z");
}

TEST_F(RecordsTest, ReferencesArePopulatedAsTheScreensReadThem)
{
    const Json visit = insert("Appointment", {{"patient", patientId_}, {"cabinMedicine", medicineId_}});
    EXPECT_EQ(visit["patient"]["_id"], patientId_);
    // References are filled two levels deep: the visit holds its patient, and that patient holds
    // its category.
    EXPECT_EQ(visit["patient"]["patientCategory"]["_id"], categoryId_);
    EXPECT_EQ(visit["cabinMedicine"]["valueName"], "Arnica");
    // The setup stored remarks for this medicine, so their absence shows that a visit carries only
    // part of the medicine's record.
    EXPECT_FALSE(visit["cabinMedicine"].contains("materiaRemarks"));
    const auto visits = mivora::appointment::appointmentFromJson(rowsOf("Appointment", visit["_id"]));
    EXPECT_EQ(visits.at(0).patient.patientCategory.id, categoryId_);
    // The patient inside a visit turns into a patient record, as the cabin queue does it.
    EXPECT_NO_THROW(mivora::MemberInfo::fromJson(visits.at(0).patient.toJson()));

    const Json staff = insert("AdminStaff",
        {{"staffName", "Doctor"}, {"staffContact", "9000000003"}, {"staffPassword", "doctor1"},
            {"accessLevel", cabinLevelId_}});
    // This is the status of the access level, not of the staff member, and shows that the id was
    // replaced by the level's record.
    EXPECT_EQ(staff["accessLevel"]["status"], 3);
    // The password's key stays with an empty text, while loginToken and enablePassword are missing
    // from the reply altogether.
    EXPECT_EQ(staff["staffPassword"], "");
    EXPECT_FALSE(staff.contains("loginToken"));
    EXPECT_FALSE(staff.contains("enablePassword"));

    const Json debit = insert("MemberTransaction", {{"memberId", patientId_}, {"transType", "Debit"}});
    // A reference that was not sent comes back as null, with its key still present.
    EXPECT_TRUE(debit["transPaymentMethod"].is_null());
    // Unlike the patient of a visit, the owner of a ledger entry stays a plain id.
    EXPECT_EQ(debit["memberId"], patientId_);
}

TEST_F(RecordsTest, FixtureRecordsRoundTrip)
{
    // One fixture sent to the server and compared with what comes back. Rows that leave out
    // serverKept get an empty object.
    struct Case {
        const char* model;
        const char* fixture;
        // Ids that exist in this clinic. They replace the fixture's own, which would point to no
        // record here, and are not compared afterwards.
        Json references;
        Json serverKept = Json::object(); // keys the server sets itself: not sent, their new record's value
    };
    // Ledger entries and media records belong to a live patient.
    const std::string owner
        = insertId("MemberInfo", {{"memberName", "Fixture Owner"}, {"patientCategory", categoryId_}});
    const std::vector<Case> cases = {
        {"MemberInfo", "member_info", {{"patientCategory", categoryId_}}},
        {"MedicineInfo", "medicine_info", Json::object()},
        {"MemberEnquiry", "member_enquiry", Json::object()},
        {"ChronicSeries", "chronic_series", Json::object(), {{"seriesStatus", "NEXT"}, {"currentlyAt", 0}}},
        {"GeneralNote", "general_notes", Json::object()},
        {"PatientCategory", "patient_category", Json::object()},
        {"PaymentMethod", "payment_methods", Json::object()},
        {"MemberMedia", "member_media", {{"memberId", owner}}},
        {"MemberTransaction", "member_transaction", {{"transPaymentMethod", cashId_}, {"memberId", owner}}},
    };
    // These keys may still be sent with the fixture; they are only skipped in the comparison,
    // because the stored value need not be the one sent.
    const std::set<std::string> serverKeys = {"_id", "status", "createdAt", "updatedAt", "memberPassword"};
    for (const auto& c : cases) {
        Json data = fixture(c.fixture);
        // Overwrites keys the fixture already has and adds those it lacks.
        data.update(c.references);
        for (auto it = c.serverKept.begin(); it != c.serverKept.end(); ++it)
            data.erase(it.key());
        const Json record = insert(c.model, data);
        ASSERT_TRUE(record.is_object()) << c.model;
        // Walks over the keys that were sent, so further keys the server adds to the record do not
        // fail the test.
        for (auto it = data.begin(); it != data.end(); ++it) {
            if (serverKeys.count(it.key()) || c.references.contains(it.key()))
                continue;
            EXPECT_EQ(record[it.key()], it.value()) << c.model << "." << it.key();
        }
        // These keys were removed before sending, so a match here can only come from the server's
        // own starting values.
        for (auto it = c.serverKept.begin(); it != c.serverKept.end(); ++it)
            EXPECT_EQ(record[it.key()], it.value()) << c.model << "." << it.key();
    }
}

// An insert that must fail, with the exact message expected.
struct RefusedValue {
    const char* model;
    Json data;
    const char* message;
};

TEST_F(RecordsTest, ValuesThatCannotBeStoredAreRefused)
{
    // Rows leave out other fields of their model, yet the message must name the bad value given.
    // Numbers are not rounded or cut: 1.5 and "12abc" fail. A date must exist, so 30 February
    // fails despite its correct form. A patient is refused alike when it is no id, an id of the
    // right form without a record, or absent.
    const std::vector<RefusedValue> cases = {
        {"ChronicSeries", {{"limitFrom", "abc"}}, "ValidationError: Invalid limitFrom"},
        {"ChronicSeries", {{"limitFrom", 1.5}}, "ValidationError: Invalid limitFrom"},
        {"ChronicSeries", {{"limitFrom", true}}, "ValidationError: Invalid limitFrom"},
        {"MemberTransaction", {{"transDate", "05-03-2024"}}, "ValidationError: Invalid transDate"},
        {"MemberTransaction", {{"transDate", "2024-02-30"}}, "ValidationError: Invalid transDate"},
        {"MemberTransaction", {{"transAmount", "12abc"}}, "ValidationError: Invalid transAmount"},
        {"Appointment", {{"patient", "not-an-id"}}, "ValidationError: Invalid patient"},
        {"Appointment", {{"patient", "0123456789abcdef01234567"}}, "ValidationError: Invalid patient"},
        {"Appointment", Json::object(), "ValidationError: Invalid patient"},
        {"MemberInfo", {{"memberRelatives", "x"}}, "ValidationError: Invalid memberRelatives"},
        {"AccessLevel", {{"pageControls", Json::array()}}, "ValidationError: Invalid pageControls"},
        {"AdminStaff", {{"staffPassword", "123"}}, "ValidationError: Minimum 6 Characters Required"},
        {"AdminStaff", {{"staffPassword", "12345"}}, "ValidationError: Minimum 6 Characters Required"},
        {"AdminStaff", {{"staffPassword", std::string(257, 'p')}}, "ValidationError: Password Too Long"},
        {"AdminStaff", {{"staffContact", kOwnerContact}, {"accessLevel", cabinLevelId_}},
            "ValidationError: staffContact Already Exists"},
        {"GeneralNote", {{"noteTitle", Json::array({1})}}, "ValidationError: Invalid noteTitle"},
        {"BusinessInfo", {{"businessName", "Second"}}, "ValidationError: Records Of This Model Cannot Be Added"},
        {"NoSuchModel", Json::object(), "ValidationError: Invalid Model"},
    };
    for (const auto& c : cases) {
        const HttpReply reply = call("common/insertOne", {{"useModel", c.model}, {"useData", c.data}});
        // EXPECT lets the loop go on, so one wrong row does not hide the others.
        EXPECT_EQ(reply.status, 400) << c.model << " " << c.data.dump();
        EXPECT_EQ(reply.message(), c.message) << c.model << " " << c.data.dump();
    }
}

} // namespace
} // namespace server_test
