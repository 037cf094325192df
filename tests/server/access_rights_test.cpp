// The server's side of the access levels, on the demo clinic's three levels: what each may do through the
// operations the screens use, and the 403 with its message where the level does not allow it.

#include "server_harness.h"

#include <QDate>

#include <gtest/gtest.h>

#include <functional>

namespace server_test {
namespace {

struct Request {
    std::string operation; // for an upload: the media folder
    Json body;
    QByteArray file = {}; // an upload of these bytes
};

// The sixteen screens of the dashboard.
const std::vector<std::string> kScreens = {"home", "registerEnquiry", "clinicOpd", "clinicPayment", "clinicPharmacy",
    "cabin", "clinicPrint", "opdRegister", "patientEnquiry", "materiaMedicaView", "generalNotes", "master",
    "chronicSeries", "medicinePatient", "packPayments", "loginControls"};

class AccessRightsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new ServerProcess({true, false, {QStringLiteral("--demo")}, {}});
        client_ = new HttpClient(server_->baseUrl());
        auto signIn
            = [](const char* user) { return client_->signIn(user, MIVORA_DEMO_PASSWORD, "91", MIVORA_DEMO_CONTACT); };
        owner_ = signIn(MIVORA_DEMO_USER);
        doctor_ = signIn("9876543211");
        desk_ = signIn("9876543220");
        const HttpReply levels = owner("common/getAll", {{"useModel", "AccessLevel"}});
        for (const Json& level : levels.data()["docs"]) {
            if (level["status"] == 2)
                adminLevel_ = level["_id"].get<std::string>();
            if (level["status"] == 3)
                cabinLevel_ = level["_id"].get<std::string>();
        }
        EXPECT_FALSE(cabinLevel_.empty()) << levels.body.toStdString();
        category_ = owner("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        // A level with every screen and activity off: no rights at all.
        Json pages = Json::object();
        for (const auto& screen : kScreens)
            pages[screen] = false;
        const std::string nothing = created("AccessLevel",
            {{"accessName", "No Rights"}, {"pageControls", pages},
                {"activityControls",
                    {{"add_data", false}, {"edit_data", false}, {"delete_data", false}, {"edit_file_number", false}}}});
        created("AdminStaff",
            {{"staffName", "Visitor"}, {"staffContact", "9500000099"}, {"staffPassword", "visitor@99"},
                {"accessLevel", nothing}});
        none_ = client_->signIn("9500000099", "visitor@99", "91", MIVORA_DEMO_CONTACT);
        medicine_
            = owner("common/getOne", {{"useModel", "MedicineInfo"}, {"useWhere", {{"valueType", "VIAL REPETITION"}}}})
                  .data()["_id"]
                  .get<std::string>();
        clinic_ = owner("common/getOne", {{"useModel", "BusinessInfo"}}).data()["_id"].get<std::string>();
    }
    static void TearDownTestSuite()
    {
        delete client_;
        delete server_;
    }

    static HttpReply as(const std::string& token, const std::string& operation, const Json& body)
    {
        return client_->api(operation, body, token, operation == "common/updateOne" ? "PUT" : "POST");
    }
    static HttpReply as(const std::string& token, const Request& request)
    {
        return request.file.isEmpty() ? as(token, request.operation, request.body)
                                      : client_->upload(request.operation, request.file, token);
    }
    // A visit of a new patient today in `state`, and its patient.
    static std::pair<std::string, std::string> visitIn(const std::string& state)
    {
        const std::string patient = newPatient();
        return {created("Appointment", {{"patient", patient}, {"appStatus", state}, {"entryType", "en"}}), patient};
    }
    // The body of a prescription's save.
    static Json prescription(const std::string& patient, const std::string& entryType, const std::string& visit)
    {
        return {{"patient", patient}, {"nowEntryType", entryType}, {"appointId", visit}, {"vialMedicine", "Placebo"},
            {"vialRepeat", medicine_}, {"vialDays", "7"}, {"priceValue", "500"}, {"discount", "0"},
            {"appData",
                {{"patient", patient}, {"patientCategory", category_}, {"entryType", "topd"}, {"isTOpd", true},
                    {"appStatus", "CHECKIN"}}}};
    }
    // A ledger entry of a new patient, and the patient.
    static std::pair<std::string, std::string> ledgerEntry()
    {
        const std::string patient = newPatient();
        return {created("MemberTransaction",
                    {{"memberId", patient}, {"transAmount", 250}, {"transType", "Debit"}, {"transSource", "Manual"}}),
            patient};
    }
    static HttpReply owner(const std::string& operation, const Json& body) { return as(owner_, operation, body); }
    static std::string created(const std::string& model, const Json& data)
    {
        const HttpReply reply = model == "Appointment"
            ? client_->insertVisit(data, owner_, "demo_clinic")
            : owner("common/insertOne", {{"useModel", model}, {"useData", data}});
        EXPECT_EQ(reply.status, 200) << model << ": " << reply.body.toStdString();
        return reply.data().value("_id", std::string());
    }
    static std::string newPatient()
    {
        static int n = 0;
        return created("MemberInfo",
            {{"memberName", "Rights Patient " + std::to_string(++n)}, {"patientCategory", category_},
                {"regNo", "R-" + std::to_string(n)}});
    }
    static std::string newStaff()
    {
        static int n = 0;
        return created("AdminStaff",
            {{"staffName", "Temp " + std::to_string(++n)}, {"staffContact", "95000000" + std::to_string(10 + n)},
                {"staffPassword", "temp@123"}, {"accessLevel", cabinLevel_}});
    }
    // The member a token was issued to: its payload's "_id".
    static std::string idOf(const std::string& token)
    {
        const auto parts = QByteArray::fromStdString(token).split('.');
        const QByteArray payload = QByteArray::fromBase64(parts.value(1), QByteArray::Base64UrlEncoding);
        return Json::parse(payload.toStdString())["_id"].get<std::string>();
    }

    static inline ServerProcess* server_ = nullptr;
    static inline HttpClient* client_ = nullptr;
    static inline std::string owner_, doctor_, desk_, none_;
    static inline std::string adminLevel_, cabinLevel_, category_, clinic_, medicine_;
};

TEST_F(AccessRightsTest, EachLevelMayDoWhatItsControlsAllow)
{
    auto update = [](const std::string& model, const std::string& id, const Json& data) {
        return Request{"common/updateOne", {{"useModel", model}, {"useUpdateWhere", id}, {"useData", data}}};
    };
    struct Row {
        const char* what;
        std::function<Request(const std::string& token)> make; // a fresh target for each level
        int administrator, cabin, frontDesk, noRights;
    };
    const std::vector<Row> rows = {
        {"list patients",
            [](const std::string&) {
                return Request{"common/getAll", {{"useModel", "MemberInfo"}}};
            },
            200, 200, 200, 200},
        {"add a note",
            [](const std::string&) {
                return Request{"common/insertOne", {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", "n"}}}}};
            },
            200, 200, 403, 403},
        {"edit a note",
            [&](const std::string&) {
                return update("GeneralNote", created("GeneralNote", {{"noteTitle", "e"}}), {{"noteBody", "b"}});
            },
            200, 200, 403, 403},
        {"delete a note",
            [](const std::string&) {
                return Request{"common/updateOne",
                    {{"useModel", "GeneralNote"}, {"useUpdateWhere", created("GeneralNote", {{"noteTitle", "d"}})},
                        {"useData", {{"status", 0}}}, {"isDelete", true}}};
            },
            200, 403, 403, 403},
        {"add a chronic series",
            [](const std::string&) {
                return Request{"common/insertOne",
                    {{"useModel", "ChronicSeries"},
                        {"useData", {{"useSeries", "Q"}, {"limitFrom", "1"}, {"limitTill", "9"}}}}};
            },
            200, 403, 403, 403},
        {"change a waiting series",
            [&](const std::string&) {
                const std::string series
                    = created("ChronicSeries", {{"useSeries", "W"}, {"limitFrom", "1"}, {"limitTill", "9"}});
                return update("ChronicSeries", series, {{"limitTill", "20"}});
            },
            200, 403, 403, 403},
        {"rename a patient",
            [&](const std::string&) {
                return update("MemberInfo", newPatient(), {{"memberName", "New"}});
            },
            200, 200, 200, 403},
        {"delete a patient",
            [](const std::string&) {
                return Request{"common/updateOne",
                    {{"useModel", "MemberInfo"}, {"useUpdateWhere", newPatient()}, {"useData", {{"status", 0}}},
                        {"isDelete", true}}};
            },
            200, 403, 403, 403},
        {"change a file number",
            [&](const std::string&) {
                return update("MemberInfo", newPatient(), {{"regNo", "X-1"}});
            },
            200, 403, 403, 403},
        {"check a booking in",
            [&](const std::string&) {
                const std::string visit = created("Appointment", {{"patient", newPatient()}, {"appStatus", "PENDING"}});
                return update("Appointment", visit, {{"appStatus", "CHECKIN"}, {"checkInNumber", 5}});
            },
            200, 200, 200, 200},
        {"open a checked-in visit in the cabin",
            [](const std::string&) {
                const std::string patient = newPatient();
                const std::string visit
                    = created("Appointment", {{"patient", patient}, {"appStatus", "CHECKIN"}, {"entryType", "en"}});
                return Request{"custom/updateCabinVisit",
                    {{"patient", patient}, {"entryType", "Cabin"}, {"appointId", visit}, {"cabinIn", "10:00"},
                        {"isOldClinic", false}}};
            },
            403, 200, 403, 403},
        {"clear a visit from the pharmacy queue",
            [](const std::string&) {
                const std::string visit = created("Appointment", {{"patient", newPatient()}, {"appStatus", "PENDING"}});
                return Request{"custom/clearPharmacy", {{"useModel", "Appointment"}, {"useWhere", {{"_id", visit}}}}};
            },
            200, 403, 200, 403},
        {"hand out one visit's medicine",
            [&](const std::string&) {
                const std::string visit = created(
                    "Appointment", {{"patient", newPatient()}, {"appStatus", "CHECKOUT"}, {"entryType", "repeat"}});
                return update("Appointment", visit, {{"isPharmacyDone", true}});
            },
            200, 403, 200, 403},
        {"change the bank account",
            [&](const std::string&) {
                return update("BusinessInfo", clinic_, {{"bankNumber", "999"}});
            },
            200, 200, 403, 403},
        {"acknowledge a release note",
            [](const std::string&) {
                return Request{"custom/releaseNote", {{"softVersion", "9.9.9"}}};
            },
            200, 200, 403, 403},
        {"add a payment method",
            [](const std::string&) {
                return Request{
                    "common/insertOne", {{"useModel", "PaymentMethod"}, {"useData", {{"methodName", "Cheque"}}}}};
            },
            200, 403, 403, 403},
        {"create a calendar year",
            [](const std::string&) {
                static int year = 2090;
                Json body{{"entryYear", std::to_string(++year)}};
                for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
                    body[day] = "FULL";
                return Request{"custom/saveCalendar", body};
            },
            200, 403, 403, 403},
        {"change a calendar day",
            [&](const std::string&) {
                static int day = 0;
                const int d = ++day;
                const std::string date = std::string(d < 10 ? "2089-01-0" : "2089-01-") + std::to_string(d);
                return update(
                    "ClinicCalendar", created("ClinicCalendar", {{"entryDate", date}}), {{"entryStatus", "OFF"}});
            },
            200, 403, 403, 403},
        {"set another member's password",
            [&](const std::string&) {
                return update("AdminStaff", newStaff(), {{"staffPassword", "taken@123"}});
            },
            200, 403, 403, 403},
        {"end another member's sign-ins",
            [&](const std::string&) {
                return update("AdminStaff", newStaff(), {{"loginToken", Json::array()}});
            },
            200, 403, 403, 403},
        {"delete an administrator's account",
            [&](const std::string&) {
                static int n = 0;
                const std::string admin = created("AdminStaff",
                    {{"staffName", "Second Admin"}, {"staffContact", "95000003" + std::to_string(10 + ++n)},
                        {"staffPassword", "admin@123"}, {"accessLevel", adminLevel_}});
                return Request{"common/updateOne",
                    {{"useModel", "AdminStaff"}, {"useUpdateWhere", admin}, {"useData", {{"status", 0}}},
                        {"isDelete", true}}};
            },
            403, 403, 403, 403},
        {"change one's own level",
            [&](const std::string& token) {
                return update(
                    "AdminStaff", idOf(token), {{"accessLevel", token == owner_ ? cabinLevel_ : adminLevel_}});
            },
            403, 403, 403, 403},
        {"add an access level",
            [](const std::string&) {
                return Request{
                    "common/insertOne", {{"useModel", "AccessLevel"}, {"useData", {{"accessName", "Night"}}}}};
            },
            200, 403, 403, 403},
        {"change the administrator level",
            [&](const std::string&) {
                return update("AccessLevel", adminLevel_, {{"activityControls", Json::object()}});
            },
            403, 403, 403, 403},
        {"write a prescription on a visit in the cabin",
            [](const std::string&) {
                const auto [visit, patient] = visitIn("CABIN");
                return Request{"custom/savePrescription", prescription(patient, "Cabin", visit)};
            },
            403, 200, 403, 403},
        {"write a T-OPD prescription",
            [](const std::string&) {
                return Request{"custom/savePrescription", prescription(newPatient(), "TOPD", "")};
            },
            403, 200, 403, 403},
        {"write a direct prescription",
            [](const std::string&) {
                return Request{"custom/savePrescription", prescription(newPatient(), "Direct", "")};
            },
            403, 200, 403, 403},
        {"correct a written prescription",
            [](const std::string&) {
                const auto [visit, patient] = visitIn("CHECKOUT");
                return Request{"custom/savePrescription", prescription(patient, "Edit", visit)};
            },
            200, 200, 200, 403},
        {"check a patient in",
            [](const std::string&) {
                return Request{"custom/patientCheckIn",
                    {{"memberId", newPatient()},
                        {"appointDate", QDate::currentDate().toString(Qt::ISODate).toStdString()},
                        {"appStatus", "CHECKIN"}, {"checkIn", "10:00"}}};
            },
            200, 200, 200, 403},
        {"make a patient chronic",
            [](const std::string&) {
                return Request{"custom/convertToChronic", {{"memberId", newPatient()}}};
            },
            200, 200, 200, 403},
        {"upload a document",
            [](const std::string&) {
                return Request{"documents", {}, QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(64, '\x01')};
            },
            200, 200, 200, 403},
        {"read the ledger",
            [](const std::string&) {
                return Request{"common/getAll", {{"useModel", "MemberTransaction"}, {"useLimit", 5}}};
            },
            200, 200, 200, 403},
        {"read the ledger among other lists",
            [](const std::string&) {
                return Request{"common/getMultipleAll",
                    {{"useData",
                        Json::array(
                            {{{"useModel", "PaymentMethod"}}, {{"useModel", "MemberTransaction"}, {"useLimit", 1}}})}}};
            },
            200, 200, 200, 403},
        {"read one ledger entry",
            [](const std::string&) {
                return Request{"common/getOne", {{"useModel", "MemberTransaction"}}};
            },
            200, 200, 200, 403},
        {"read the payment register",
            [](const std::string&) {
                return Request{"custom/getPayments", {{"useModel", "MemberTransaction"}, {"useLimit", 5}}};
            },
            200, 200, 200, 403},
        {"read a patient's balance",
            [](const std::string&) {
                return Request{"custom/getPatientBalance", {{"memberId", ledgerEntry().second}}};
            },
            200, 200, 200, 403},
        {"print a ledger slip",
            [](const std::string&) {
                const auto [entry, patient] = ledgerEntry();
                return Request{"share/getPdf",
                    {{"selectedId", patient}, {"selectedType", "transaction"}, {"transactionId", entry},
                        {"nowBalance", 0}}};
            },
            200, 200, 200, 403},
    };
    const std::vector<std::pair<const char*, const std::string*>> levels
        = {{"Administrator", &owner_}, {"Cabin", &doctor_}, {"Front Desk", &desk_}, {"No Rights", &none_}};
    for (const auto& row : rows) {
        const int expected[] = {row.administrator, row.cabin, row.frontDesk, row.noRights};
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const Request request = row.make(*levels[i].second);
            const HttpReply reply = as(*levels[i].second, request);
            EXPECT_EQ(reply.status, expected[i])
                << levels[i].first << " / " << row.what << ": " << reply.body.toStdString();
            if (expected[i] == 403) {
                EXPECT_EQ(reply.message().rfind("ForbiddenError: ", 0), 0u) << row.what;
            }
        }
    }
}

// A control the level names allows only when it is JSON true; one it does not name allows (edit_file_number
// aside). The same member adds a note under each spelling of its level's add right and notes screen.
TEST_F(AccessRightsTest, OnlyTrueAllowsWhereALevelNamesAControl)
{
    const std::string level = created("AccessLevel", {{"accessName", "Spelled Controls"}});
    created("AdminStaff",
        {{"staffName", "Speller"}, {"staffContact", "9500000098"}, {"staffPassword", "speller@98"},
            {"accessLevel", level}});
    const std::string member = client_->signIn("9500000098", "speller@98", "91", MIVORA_DEMO_CONTACT);
    struct Case {
        const char* what;
        Json value; // null: the key is left out
        bool named;
        int status;
    };
    const std::vector<Case> cases = {
        {"not named", nullptr, false, 200},
        {"true", true, true, 200},
        {"false", false, true, 403},
        {"the text \"false\"", "false", true, 403},
        {"the text \"true\"", "true", true, 403},
        {"the number 1", 1, true, 403},
        {"the number 0", 0, true, 403},
        {"null", nullptr, true, 403},
        {"an object", Json::object(), true, 403},
    };
    for (const char* control : {"pageControls", "activityControls"}) {
        const char* key = std::string(control) == "pageControls" ? "generalNotes" : "add_data";
        for (const Case& c : cases) {
            Json controls = Json::object();
            if (c.named)
                controls[key] = c.value;
            const HttpReply changed = owner("common/updateOne",
                {{"useModel", "AccessLevel"}, {"useUpdateWhere", level},
                    {"useData", {{"pageControls", Json::object()}, {"activityControls", Json::object()}}}});
            ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
            ASSERT_EQ(owner("common/updateOne",
                          {{"useModel", "AccessLevel"}, {"useUpdateWhere", level}, {"useData", {{control, controls}}}})
                          .status,
                200);
            const HttpReply added = as(member, "common/insertOne",
                {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", std::string("Spelled ") + c.what}}}});
            EXPECT_EQ(added.status, c.status)
                << control << " " << key << ": " << c.what << ": " << added.body.toStdString();
        }
    }
}

// What a level leaves out or loses: the screens under "master" need it too, a level that does not name
// edit_file_number may not change file numbers, and a deleted level's members keep nothing beyond reading.
TEST_F(AccessRightsTest, ALevelsOmissionsAndItsDeleteTakeRightsAway)
{
    auto insert = [](const std::string& model, const Json& data) {
        return Request{"common/insertOne", {{"useModel", model}, {"useData", data}}};
    };
    struct Case {
        const char* what;
        Json pages, activities;
        bool levelDeleted;
        std::function<Request()> make;
        int status;
    };
    const Json everything = {{"add_data", true}, {"edit_data", true}, {"delete_data", true}};
    const Json noMaster = {{"master", false}};
    const Json addsOnly = {{"add_data", true}, {"edit_data", false}, {"delete_data", false}};
    const std::vector<Case> cases = {
        {"a payment method without master", noMaster, everything, false,
            [&] {
                return insert("PaymentMethod", {{"methodName", "Card"}});
            },
            403},
        {"a payment method with master", Json::object(), everything, false,
            [&] {
                return insert("PaymentMethod", {{"methodName", "Wallet"}});
            },
            200},
        {"a chronic series without master", noMaster, everything, false,
            [&] {
                return insert("ChronicSeries", {{"useSeries", "M"}, {"limitFrom", "1"}, {"limitTill", "9"}});
            },
            403},
        {"a patient category without master", noMaster, everything, false,
            [&] {
                return insert("PatientCategory", {{"categoryName", "Late"}});
            },
            403},
        {"a file number, edit_file_number not named", Json::object(), everything, false,
            [&] {
                return Request{"common/updateOne",
                    {{"useModel", "MemberInfo"}, {"useUpdateWhere", newPatient()}, {"useData", {{"regNo", "F-1"}}}}};
            },
            403},
        {"a file number, edit_file_number true", Json::object(), {{"edit_data", true}, {"edit_file_number", true}},
            false,
            [&] {
                return Request{"common/updateOne",
                    {{"useModel", "MemberInfo"}, {"useUpdateWhere", newPatient()}, {"useData", {{"regNo", "F-2"}}}}};
            },
            200},
        // Without the edit right only the queue's and the profile link's state changes pass.
        {"a visit's time without edit_data", Json::object(), addsOnly, false,
            [] {
                return Request{"common/updateOne",
                    {{"useModel", "Appointment"}, {"useUpdateWhere", visitIn("PENDING").first},
                        {"useData", {{"appointTime", "11:00"}}}}};
            },
            403},
        {"a visit's check-in without edit_data", Json::object(), addsOnly, false,
            [] {
                return Request{"common/updateOne",
                    {{"useModel", "Appointment"}, {"useUpdateWhere", visitIn("PENDING").first},
                        {"useData", {{"appStatus", "CHECKIN"}}}}};
            },
            200},
        {"a patient's name without edit_data", Json::object(), addsOnly, false,
            [] {
                return Request{"common/updateOne",
                    {{"useModel", "MemberInfo"}, {"useUpdateWhere", newPatient()},
                        {"useData", {{"memberName", "Renamed"}}}}};
            },
            403},
        {"a patient's profile link without edit_data", Json::object(), addsOnly, false,
            [] {
                return Request{"common/updateOne",
                    {{"useModel", "MemberInfo"}, {"useUpdateWhere", newPatient()},
                        {"useData", {{"profileLink", "p-1"}}}}};
            },
            200},
        // Operations a screen's page control gates, beside the activity they need.
        {"a bill's payment without clinicPayment", {{"clinicPayment", false}}, everything, false,
            [] {
                const auto [visit, patient] = visitIn("CHECKOUT");
                return Request{"custom/prescriptionPayment",
                    {{"appointId", visit}, {"patient", patient},
                        {"debitData", {{"transAmount", 100}, {"transDescription", "BILL"}}}}};
            },
            403},
        {"a bill's payment with clinicPayment", Json::object(), everything, false,
            [] {
                const auto [visit, patient] = visitIn("CHECKOUT");
                return Request{"custom/prescriptionPayment",
                    {{"appointId", visit}, {"patient", patient},
                        {"debitData", {{"transAmount", 100}, {"transDescription", "BILL"}}}}};
            },
            200},
        {"the payment register without opdRegister", {{"opdRegister", false}}, everything, false,
            [] {
                return Request{"custom/getPayments", {{"useModel", "MemberTransaction"}, {"useLimit", 1}}};
            },
            403},
        {"a calendar year without packPayments", {{"packPayments", false}}, everything, false,
            [] {
                Json body{{"entryYear", "2088"}};
                for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
                    body[day] = "FULL";
                return Request{"custom/saveCalendar", body};
            },
            403},
        {"the pharmacy queue of a deleted level", Json::object(), everything, true,
            [&] {
                return Request{"custom/clearPharmacy",
                    {{"useModel", "Appointment"}, {"useWhere", {{"_id", visitIn("CHECKOUT").first}}}}};
            },
            403},
        {"the ledger of a deleted level", Json::object(), everything, true,
            [] {
                return Request{"common/getAll", {{"useModel", "MemberTransaction"}}};
            },
            403},
        {"a note of a deleted level", Json::object(), everything, true,
            [&] {
                return insert("GeneralNote", {{"noteTitle", "Gone"}});
            },
            403},
        {"the ledger of a live level", Json::object(), everything, false,
            [] {
                return Request{"common/getAll", {{"useModel", "MemberTransaction"}}};
            },
            200},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string level = created("AccessLevel",
            {{"accessName", "Omits " + std::to_string(++n)}, {"pageControls", c.pages},
                {"activityControls", c.activities}});
        const std::string contact = "95000002" + std::to_string(10 + n);
        created("AdminStaff",
            {{"staffName", "Omitter"}, {"staffContact", contact}, {"staffPassword", "omits@123"},
                {"accessLevel", level}});
        const std::string member = client_->signIn(contact, "omits@123", "91", MIVORA_DEMO_CONTACT);
        if (c.levelDeleted) {
            ASSERT_EQ(owner("common/updateOne",
                          {{"useModel", "AccessLevel"}, {"useUpdateWhere", level}, {"useData", {{"status", 0}}},
                              {"isDelete", true}})
                          .status,
                200);
        }
        const HttpReply reply = as(member, c.make());
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.toStdString();
    }
}

TEST_F(AccessRightsTest, RefusalsSayWhatIsNotAllowed)
{
    const HttpReply deleted = as(doctor_, "common/updateOne",
        {{"useModel", "MemberInfo"}, {"useUpdateWhere", newPatient()}, {"useData", {{"status", 0}}},
            {"isDelete", true}});
    EXPECT_EQ(deleted.message(), "ForbiddenError: Deleting Records Is Not Allowed For Your Access Level");
    const HttpReply raised = as(doctor_, "common/updateOne",
        {{"useModel", "AdminStaff"}, {"useUpdateWhere", idOf(doctor_)}, {"useData", {{"accessLevel", adminLevel_}}}});
    EXPECT_EQ(raised.message(), "ForbiddenError: Only An Administrator Can Change This");
    // The doctor's level and sign-in are unchanged.
    EXPECT_EQ(as(doctor_, "common/getAll", {{"useModel", "PatientCategory"}}).status, 200);
    const Json doctor
        = owner("common/getOne", {{"useModel", "AdminStaff"}, {"useWhere", {{"staffContact", "9876543211"}}}}).data();
    EXPECT_EQ(doctor["accessLevel"]["_id"], cabinLevel_);
}

} // namespace
} // namespace server_test
