// What every write road keeps: a visit's payment, pharmacy and queue state set only by their own operations,
// one of the four patient types, file numbers unique per clinic and in range, amounts finite and bounded,
// ledger entries that are finite and bounded; and what is gone stays gone (media files, printed documents).

#include "clinic_fixture.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <functional>
#include <limits>
#include <set>

namespace server_test {
namespace {

constexpr const char* kDoctorContact = "9000000451";
constexpr const char* kDoctorPassword = "cabin@451";

// `size` includes the eight signature bytes, so png(300) is the signature and 292 filler bytes.
// Only the signature is that of a PNG; there is no image behind it.
QByteArray png(qsizetype size)
{
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(size - 8, '\x01');
}

// The tests share one clinic and send real requests to it. The static helpers build either records
// (newPatient, visit) or request bodies (update, prescription, repeat, payment), and a test then
// checks the reply's status and message and reads the stored rows back, because a refusal must
// also leave the data as it was. Settings and file numbers written by one test stay for the next,
// so tests take fresh patients from newPatient and pick file numbers of their own.
class WriteRulesTest : public ClinicTest {
protected:
    // The order matters: the doctor is stored with the level from cabinLevelId before signing in,
    // and the sign-in must use the same contact and password. The ids read here go into nearly
    // every body the helpers build.
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        categoryId_ = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        cashId_ = call("common/getOne", {{"useModel", "PaymentMethod"}}).data()["_id"].get<std::string>();
        clinicId_ = call("common/getOne", {{"useModel", "BusinessInfo"}}).data()["_id"].get<std::string>();
        doctorId_ = insertId("AdminStaff",
            {{"staffName", "Dr. Rules"}, {"staffContact", kDoctorContact}, {"staffPassword", kDoctorPassword},
                {"accessLevel", cabinLevelId()}});
        doctorToken_ = client().signIn(kDoctorContact, kDoctorPassword);
        repetition_ = insertId("MedicineInfo", {{"valueType", "VIAL REPETITION"}, {"valueName", "TDS"}});
    }

    // Sends with the doctor's own token in place of the one `call` uses; the prescriptions in
    // these tests go this way.
    static HttpReply asDoctor(const std::string& operation, const Json& body)
    {
        return client().api(operation, body, doctorToken_);
    }
    // Gives the documents of the reply's page. Deleted records are not filtered out here: a caller
    // that wants live ones adds status 1 to `where`.
    static Json rows(const std::string& model, const Json& where)
    {
        return call("common/getAll", {{"useModel", model}, {"useWhere", where}}).data()["docs"];
    }
    static Json row(const std::string& model, const std::string& id) { return rows(model, {{"_id", id}})[0]; }
    // The date `offset` days from today in ISO form, so day(0) is today and day(3) a booking three
    // days ahead.
    static std::string day(int offset)
    {
        return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString();
    }
    // `extra` is merged over the defaults key by key, so a test can replace the file number or add
    // a field. The id of the stored patient is returned.
    static std::string newPatient(const Json& extra = Json::object())
    {
        // The counter lives as long as the process, so names and file numbers do not repeat
        // between tests: W-1, W-2 and so on. The braced list is evaluated from left to right, so
        // regNo sees the number the name has just raised.
        static int n = 0;
        Json values{{"memberName", "Rule Patient " + std::to_string(++n)}, {"patientCategory", categoryId_},
            {"cabin", doctorId_}, {"regNo", "W-" + std::to_string(n)}};
        values.update(extra);
        return insertId("MemberInfo", values);
    }
    // Stores a visit directly in the state a test starts from, also in states such as CHECKOUT or
    // paid, which common/insertOne refuses. Keys in `extra` win over the defaults.
    static std::string visit(const std::string& patient, const std::string& state, const Json& extra = Json::object())
    {
        Json values{{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"entryType", "en"},
            {"appointDate", day(0)}, {"appStatus", state}};
        values.update(extra);
        return insertId("Appointment", values);
    }
    // Body for common/updateOne that changes the keys in `data` on one record, chosen by its id.
    static Json update(const std::string& model, const std::string& id, const Json& data)
    {
        return {{"useModel", model}, {"useUpdateWhere", id}, {"useData", data}};
    }
    // `appData` is merged into the visit part of the body only, not into its top level. An empty
    // `visitId` with the type TOPD makes the operation create a visit; the type Cabin comes with
    // the id of an existing one. Days and price are sent as text, so number conversion is on the
    // path too.
    static Json prescription(const std::string& patient, const std::string& entryType, const std::string& visitId,
        const Json& appData = Json::object())
    {
        Json app{{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"entryType", "topd"},
            {"isTOpd", true}, {"appointDate", day(0)}, {"appStatus", "CHECKIN"}};
        app.update(appData);
        return {{"patient", patient}, {"nowEntryType", entryType}, {"appointId", visitId}, {"vialMedicine", "Placebo"},
            {"vialRepeat", repetition_}, {"vialDays", "7"}, {"priceValue", "500"}, {"appData", app}};
    }
    // `extra` goes into the visit part, where a test can ask for states the operation must not
    // take over. Debit and credit are both 300, so the repeat is paid in full and leaves the
    // balance unchanged.
    static Json repeat(const std::string& patient, const Json& extra)
    {
        Json app{{"patient", patient}, {"patientCategory", categoryId_}, {"cabin", doctorId_}, {"appointDate", day(0)},
            {"vialMedicine", "Placebo"}, {"vialDays", 7}};
        app.update(extra);
        return {{"repeatApp", app},
            {"debitData", {{"transAmount", 300}, {"transDescription", "REPEAT"}, {"transDate", day(0)}}},
            {"creditData1",
                {{"transAmount", 300}, {"transDescription", "PAID"}, {"transDate", day(0)},
                    {"transPaymentMethod", cashId_}}}};
    }
    // The caller gives the debit, so a test can send a bad bill beside a good credit of 100 and
    // know which of the two was refused.
    static Json payment(const std::string& patient, const std::string& visitId, const Json& debit)
    {
        return {{"appointId", visitId}, {"patient", patient}, {"appData", {{"vialDays", "7"}}}, {"debitData", debit},
            {"creditData1",
                {{"transAmount", 100}, {"transDescription", "PAID"}, {"transDate", day(0)},
                    {"transPaymentMethod", cashId_}}}};
    }

    // Written once in SetUpTestSuite and read by the helpers and tests; the ids stay valid as long
    // as no test deletes these records.
    static inline std::string categoryId_, cashId_, clinicId_, doctorId_, doctorToken_, repetition_;
};

// A state key of a visit or a patient, on each road that writes one: the refusal and what stays stored.
TEST_F(WriteRulesTest, StateKeysAreSetOnlyByTheirOwnOperations)
{
    // One attempt to write a state. What is checked afterwards depends on `model`: when it is set,
    // `target` is a record of that model; when it is empty, `target` is a patient whose visits are
    // looked up, or is empty if there is nothing to look up.
    struct Row {
        const char* road;
        // The function makes its own records when it is called, so a row starts from fresh data
        // and does not depend on the rows before it.
        std::function<HttpReply(std::string& target)> send; // sets the record whose state is checked
        int status;
        const char* message;
        std::string model;
        Json expected; // keys of the target afterwards
    };
    const std::vector<Row> table = {
        {"update re-opens a paid visit",
            [](std::string& target) {
                // The visit is stored as paid first; the refused update must leave it paid, or the
                // same bill could be taken twice.
                target = visit(newPatient(), "CHECKOUT", {{"isPaymentDone", true}});
                return call("common/updateOne", update("Appointment", target, {{"isPaymentDone", false}}));
            },
            400, "ValidationError: isPaymentDone Is Set By Payments Only", "Appointment", {{"isPaymentDone", true}}},
        {"update marks a visit paid",
            [](std::string& target) {
                target = visit(newPatient(), "CHECKOUT");
                // The value is the text "true", not a boolean: another spelling of the same state
                // must not get past the rule.
                return call("common/updateOne", update("Appointment", target, {{"isPaymentDone", "true"}}));
            },
            400, "ValidationError: isPaymentDone Is Set By Payments Only", "Appointment", {{"isPaymentDone", false}}},
        {"update sends the paid state unchanged",
            [](std::string& target) {
                // A form may send back the whole record it has read. The unchanged paid state is
                // accepted, and the other key in the same update is still written.
                target = visit(newPatient(), "CHECKOUT", {{"isPaymentDone", true}});
                return call("common/updateOne",
                    update("Appointment", target, {{"isPaymentDone", true}, {"courierCompany", "Post"}}));
            },
            200, "", "Appointment", {{"isPaymentDone", true}, {"courierCompany", "Post"}}},
        {"insert of a paid visit",
            [](std::string& target) {
                // The id handed back is the patient's, as a refused insert has no visit to name;
                // the check is then that this patient has no visits.
                target = newPatient();
                return call("common/insertOne",
                    {{"useModel", "Appointment"},
                        {"useData", {{"patient", target}, {"appStatus", "PENDING"}, {"isPaymentDone", true}}}});
            },
            400, "ValidationError: isPaymentDone Is Set By Payments Only", "", {}},
        {"insert of a dispensed visit",
            [](std::string& target) {
                target = newPatient();
                return call("common/insertOne",
                    {{"useModel", "Appointment"},
                        {"useData", {{"patient", target}, {"appStatus", "PENDING"}, {"isPharmacyDone", true}}}});
            },
            400, "ValidationError: isPharmacyDone Is Set By The Pharmacy Only", "", {}},
        {"insert in an unknown state",
            [](std::string& target) {
                target = newPatient();
                return call("common/insertOne",
                    {{"useModel", "Appointment"}, {"useData", {{"patient", target}, {"appStatus", "WHATEVER"}}}});
            },
            400, "ValidationError: Invalid appStatus", "", {}},
        {"insert of a visit already in the cabin",
            [](std::string& target) {
                // A visit gets into a cabin by way of the queue, so it cannot be created there
                // even with a cabinIn time.
                target = newPatient();
                return call("common/insertOne",
                    {{"useModel", "Appointment"},
                        {"useData", {{"patient", target}, {"appStatus", "CABIN"}, {"cabinIn", "10:00"}}}});
            },
            400, "ValidationError: A New Visit Starts As PENDING Or CHECKIN", "", {}},
        {"insert of a visit already prescribed, for the desk to bill",
            [](std::string& target) {
                target = newPatient();
                return call("common/insertOne",
                    {{"useModel", "Appointment"},
                        {"useData",
                            {{"patient", target}, {"appStatus", "CHECKOUT"}, {"vialMedicine", "Placebo"},
                                {"vialDays", 7}}}});
            },
            400, "ValidationError: A New Visit Starts As PENDING Or CHECKIN", "", {}},
        {"update to an unknown state",
            [](std::string& target) {
                target = visit(newPatient(), "CHECKIN");
                return call("common/updateOne", update("Appointment", target, {{"appStatus", "WHATEVER"}}));
            },
            400, "ValidationError: Invalid appStatus", "Appointment", {{"appStatus", "CHECKIN"}}},
        {"update checks out a visit never prescribed",
            [](std::string& target) {
                // CHECKOUT is a known state, so this is not refused as invalid: it is the step
                // from CHECKIN to CHECKOUT that an update may not take.
                target = visit(newPatient(), "CHECKIN");
                return call("common/updateOne", update("Appointment", target, {{"appStatus", "CHECKOUT"}}));
            },
            400, "ValidationError: appStatus Changes Only Between PENDING And CHECKIN", "Appointment",
            {{"appStatus", "CHECKIN"}}},
        {"update puts a booking in a cabin",
            [](std::string& target) {
                target = visit(newPatient(), "PENDING");
                return call("common/updateOne", update("Appointment", target, {{"appStatus", "CABIN"}}));
            },
            400, "ValidationError: appStatus Changes Only Between PENDING And CHECKIN", "Appointment",
            {{"appStatus", "PENDING"}}},
        {"update checks a booking in",
            [](std::string& target) {
                // Together with the next row this shows the two steps an update may take: from
                // PENDING to CHECKIN and back.
                target = visit(newPatient(), "PENDING");
                return call("common/updateOne", update("Appointment", target, {{"appStatus", "CHECKIN"}}));
            },
            200, "", "Appointment", {{"appStatus", "CHECKIN"}}},
        {"update undoes a check-in",
            [](std::string& target) {
                target = visit(newPatient(), "CHECKIN");
                return call("common/updateOne", update("Appointment", target, {{"appStatus", "PENDING"}}));
            },
            200, "", "Appointment", {{"appStatus", "PENDING"}}},
        {"a prescription's new visit asks to be paid and dispensed",
            [](std::string& target) {
                // The request asks for paid, dispensed and token 49. It succeeds, but the stored
                // visit must be unpaid, undispensed, in CHECKOUT and with another token, which the
                // last branch of the loop checks.
                target = newPatient();
                return asDoctor("custom/savePrescription",
                    prescription(target, "TOPD", "",
                        {{"isPaymentDone", true}, {"isPharmacyDone", true}, {"checkInNumber", 49}}));
            },
            200, "", "", {}},
        {"a prescription on a visit still waiting",
            [](std::string& target) {
                // The visit belongs to the patient and is checked in for today, so the one thing
                // wrong is that it has not reached the cabin.
                const std::string patient = newPatient();
                target = visit(patient, "CHECKIN");
                return asDoctor("custom/savePrescription", prescription(patient, "Cabin", target));
            },
            400, "ValidationError: Visit Not In Cabin", "Appointment", {{"appStatus", "CHECKIN"}}},
        {"a prescription on a booking days ahead",
            [](std::string& target) {
                const std::string patient = newPatient();
                target = visit(patient, "PENDING", {{"appointDate", day(3)}});
                return asDoctor("custom/savePrescription", prescription(patient, "Cabin", target));
            },
            400, "ValidationError: Visit Not In Cabin", "Appointment", {{"appStatus", "PENDING"}}},
        {"a repeat asks to be dispensed",
            [](std::string& target) {
                // The wishes are the opposite of what a repeat stores: its visit ends up in
                // CHECKOUT, paid and not yet dispensed.
                target = newPatient();
                return call("custom/repeatPrescription",
                    repeat(target, {{"isPharmacyDone", true}, {"isPaymentDone", false}, {"appStatus", "PENDING"}}));
            },
            200, "", "", {}},
        {"update of a patient to an unknown type",
            [](std::string& target) {
                // No type was given when the patient was made, so the ACUTE expected afterwards is
                // the default, left alone by the refused update.
                target = newPatient();
                return call("common/updateOne", update("MemberInfo", target, {{"patientType", "VIP"}}));
            },
            400, "ValidationError: Invalid patientType", "MemberInfo", {{"patientType", "ACUTE"}}},
        {"update of a patient to another type",
            [](std::string& target) {
                target = newPatient();
                return call("common/updateOne", update("MemberInfo", target, {{"patientType", "NRI"}}));
            },
            200, "", "MemberInfo", {{"patientType", "NRI"}}},
        {"insert of a patient of an unknown type",
            [](std::string& target) {
                // The type is compared by its exact letters: "acute" is refused although ACUTE is
                // a type. No patient is made, so the target stays empty and only the reply is
                // checked.
                target.clear();
                return call("common/insertOne",
                    {{"useModel", "MemberInfo"},
                        {"useData",
                            {{"memberName", "Typeless"}, {"patientCategory", categoryId_}, {"patientType", "acute"}}}});
            },
            400, "ValidationError: Invalid patientType", "", {}},
        {"registration of an unknown type",
            [](std::string& target) {
                target.clear();
                return call("custom/saveNewMember",
                    {{"memberName", "Typeless"}, {"patientCategory", categoryId_}, {"patientType", "GOLD"}});
            },
            400, "ValidationError: Invalid patientType", "", {}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.road);
        std::string target;
        const HttpReply reply = r.send(target);
        EXPECT_EQ(reply.status, r.status) << reply.body.toStdString();
        // An empty message stands for a row that is expected to succeed, so there is no text to
        // compare.
        if (*r.message) {
            EXPECT_EQ(reply.message(), r.message);
        }
        // Three outcomes follow: a named model compares the stored keys with `expected`; a refusal
        // without a model requires that the patient has no visit; a success without a model
        // requires exactly one visit in the operation's own state.
        if (!r.model.empty()) {
            const Json stored = row(r.model, target);
            for (auto it = r.expected.begin(); it != r.expected.end(); ++it)
                EXPECT_EQ(stored[it.key()], it.value()) << it.key();
        } else if (r.status != 200 && !target.empty()) {
            EXPECT_TRUE(rows("Appointment", {{"patient", target}}).empty());
        } else if (!target.empty()) {
            // The operation's visit: its own state, whatever the request asked for.
            const Json visits = rows("Appointment", {{"patient", target}});
            ASSERT_EQ(visits.size(), 1u);
            EXPECT_EQ(visits[0]["isPharmacyDone"], false);
            EXPECT_EQ(visits[0]["appStatus"], "CHECKOUT");
            // A repeat is paid as it is made, so true is expected for the entry type repeat and
            // false for the visit made by a prescription.
            EXPECT_EQ(visits[0]["isPaymentDone"], visits[0]["entryType"] == "repeat");
            EXPECT_NE(visits[0]["checkInNumber"], 49);
        }
    }
}

// The repeat's visit draws the day's token as a check-in does: two repeats sent with one token get two.
TEST_F(WriteRulesTest, RepeatsDrawTheirOwnTokens)
{
    std::vector<std::int64_t> tokens;
    for (int i = 0; i < 2; ++i) {
        // Both requests ask for 49 but come from different patients on the same day. If the token
        // were taken from the request, the two numbers would be equal.
        const HttpReply saved = call("custom/repeatPrescription", repeat(newPatient(), {{"checkInNumber", 49}}));
        ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
        tokens.push_back(saved.data()["checkInNumber"].get<std::int64_t>());
    }
    EXPECT_GT(tokens[0], 0);
    // Nothing else draws a token between the two calls, so the second is exactly one higher.
    EXPECT_EQ(tokens[1], tokens[0] + 1);
}

// A file number is the clinic's one patient's on every road: the registration's drawn number, an old file's
// typed one, the chronic series' drawn one and an edit; numbers past the range are refused.
TEST_F(WriteRulesTest, FileNumbersAreUniqueOnEveryRoad)
{
    // Both settings are switched on before the registrations of old files and the draws from the
    // chronic series that follow. They stay on for the tests that run later in this suite.
    ASSERT_EQ(
        call("common/updateOne", update("BusinessInfo", clinicId_, {{"allowOldReg", true}, {"useChronicSeries", true}}))
            .status,
        200);
    // The series holds just three numbers, 97 to 99, so that it can be emptied within the test.
    insertId("ChronicSeries", {{"useSeries", "K-2026"}, {"limitFrom", 97}, {"limitTill", 99}});
    auto registration = [](const std::string& regNo) {
        return call("custom/saveNewMember",
            {{"memberName", "Filed " + regNo}, {"patientCategory", categoryId_}, {"registrationType", "OLD"},
                {"regNo", regNo}});
    };
    auto convert = [](const std::string& patient) { return call("custom/convertToChronic", {{"memberId", patient}}); };
    // An old file holds the series' second number: the draws pass over it, then the series runs out.
    ASSERT_EQ(registration("K-2026/98").status, 200);
    // The first draw gives 97. For the second, 98 is already held by the old file, so it gives 99;
    // the third finds nothing left and is refused.
    const HttpReply first = convert(newPatient());
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    EXPECT_EQ(first.data()["regNo"], "K-2026/97");
    const HttpReply second = convert(newPatient());
    ASSERT_EQ(second.status, 200) << second.body.toStdString();
    EXPECT_EQ(second.data()["regNo"], "K-2026/99");
    EXPECT_EQ(convert(newPatient()).message(), "ValidationError: No Chronic Series Available");

    // This patient's number moves during the cases below: W-EDIT at first, W-MOVED after the edit
    // near the end.
    const std::string other = newPatient({{"regNo", "W-EDIT"}});
    auto insertWithNumber = [&](const std::string& name, const std::string& regNo) {
        return call("common/insertOne",
            {{"useModel", "MemberInfo"},
                {"useData", {{"memberName", name}, {"patientCategory", categoryId_}, {"regNo", regNo}}}});
    };
    // Unlike a finished reply, `send` is a function, so the request goes out in the loop and not
    // while the table is built.
    struct Case {
        const char* what;
        std::function<HttpReply()> send;
        int status;
        const char* message;
    };
    // The order of the cases is part of the test. W-EDIT has to be refused while the patient still
    // holds it, is free once an edit has moved the patient to W-MOVED, and from then on W-MOVED is
    // the one refused.
    const std::vector<Case> cases = {
        {"old file of a drawn chronic number", [&] { return registration("K-2026/97"); }, 400,
            "ValidationError: File Number Already Exists"},
        {"old file of a number past the range", [&] { return registration("9223372036854775807"); }, 400,
            "ValidationError: Invalid regNo"},
        {"old file of ten digits", [&] { return registration("0012345678901"); }, 400,
            "ValidationError: Invalid regNo"},
        {"old file of the highest number", [&] { return registration("999999999"); }, 200, ""},
        {"edit to another patient's number",
            [&] {
                // K-2026/99 was drawn by the second conversion above, so a number from the series
                // is guarded against edits as well.
                return call("common/updateOne", update("MemberInfo", other, {{"regNo", "K-2026/99"}}));
            },
            400, "ValidationError: File Number Already Exists"},
        {"edit keeping one's own number",
            [&] {
                // The patient's own record must not count as another holder; otherwise a form that
                // sends the unchanged number with a new name could not be saved.
                return call(
                    "common/updateOne", update("MemberInfo", other, {{"regNo", "W-EDIT"}, {"memberName", "Renamed"}}));
            },
            200, ""},
        {"insert of a taken number", [&] { return insertWithNumber("Twin", "W-EDIT"); }, 400,
            "ValidationError: File Number Already Exists"},
        // The counts of taken numbers follow deletions and edits.
        {"the number of a deleted patient",
            [&] {
                // Deleting the patient frees the number, so the insert that follows is accepted.
                const std::string gone = newPatient({{"regNo", "W-GONE"}});
                call("common/updateOne", {{"useModel", "MemberInfo"}, {"useUpdateWhere", gone}, {"isDelete", true}});
                return insertWithNumber("Heir", "W-GONE");
            },
            200, ""},
        {"the number an edit left",
            [&] {
                call("common/updateOne", update("MemberInfo", other, {{"regNo", "W-MOVED"}}));
                return insertWithNumber("Next", "W-EDIT");
            },
            200, ""},
        {"the number an edit took", [&] { return insertWithNumber("Late", "W-MOVED"); }, 400,
            "ValidationError: File Number Already Exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply reply = c.send();
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        if (*c.message) {
            EXPECT_EQ(reply.message(), c.message);
        }
    }
    // After the highest number, registrations still draw fresh positive numbers of their own.
    std::set<std::string> drawn;
    // 999999999 is now in use by an old file. If the draw simply took the highest number plus one,
    // it would leave the range; the bounds below require a number between 1000 and 999999999, both
    // excluded.
    for (int i = 0; i < 2; ++i) {
        const HttpReply made
            = call("custom/saveNewMember", {{"memberName", "Drawn"}, {"patientCategory", categoryId_}});
        ASSERT_EQ(made.status, 200) << made.body.toStdString();
        const std::string regNo = made.data()["regNo"].get<std::string>();
        EXPECT_GT(std::stoll(regNo), 1000) << regNo;
        EXPECT_LT(std::stoll(regNo), 999999999) << regNo;
        drawn.insert(regNo);
    }
    EXPECT_EQ(drawn.size(), 2u);
    // A closing look at the live patients with a number, whatever road made them: the number a
    // patient holds must find that patient alone. The match is on the stored spelling; other
    // spellings have a test of their own.
    for (const Json& patient : rows("MemberInfo", {{"regNo", {{"$ne", ""}}}, {"status", 1}})) {
        EXPECT_EQ(rows("MemberInfo", {{"regNo", patient["regNo"]}, {"status", 1}}).size(), 1u) << patient["regNo"];
    }
}

// Amounts on every road that writes one: finite, below ten million either way, two decimals; whole numbers out
// of range are refused, not converted.
TEST_F(WriteRulesTest, AmountsAndWholeNumbersHaveBounds)
{
    // 1e308 is still a finite double, so a check for infinity alone would let it in. Two such
    // entries added together would overflow to infinity and spoil the patient's balance.
    const double huge = 1e308;
    // Posts a ledger entry with valid defaults and the given values merged over them, so a case
    // names only the value it is about. A patient is made only when the case brings none.
    auto ledger = [](const Json& values) {
        Json data{{"transAmount", 100}, {"transType", "Debit"}, {"transSource", "Manual"}};
        data.update(values);
        if (!data.contains("memberId"))
            data["memberId"] = newPatient();
        return call("common/insertOne", {{"useModel", "MemberTransaction"}, {"useData", data}});
    };
    // Each call updates a fresh patient, so a refused price leaves nothing behind for the next
    // case.
    auto price
        = [](const Json& values) { return call("common/updateOne", update("MemberInfo", newPatient(), values)); };
    struct Case {
        const char* what;
        std::function<HttpReply()> send;
        int status;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"ledger entry of 1e308",
            [&] {
                return ledger({{"transAmount", huge}});
            },
            400, "ValidationError: Invalid transAmount"},
        {"ledger entry of ten million",
            [&] {
                // The bound itself is already refused, here sent as text; the next case shows that
                // 9999999.99 is still accepted.
                return ledger({{"transAmount", "10000000"}});
            },
            400, "ValidationError: Invalid transAmount"},
        {"ledger entry just below the bound",
            [&] {
                return ledger({{"transAmount", 9999999.99}});
            },
            200, ""},
        {"negative ledger entry",
            [&] {
                return ledger({{"transAmount", -5}});
            },
            400, "ValidationError: Invalid transAmount"},
        {"patient price of -1e308",
            [&] {
                return price({{"priceValue", -huge}});
            },
            400, "ValidationError: Invalid priceValue"},
        {"patient day price left unset",
            [&] {
                // -1 stands for a day price that is not set and must stay writable, while -2 in
                // the next case is refused as a negative price.
                return price({{"dayPrice", -1}});
            },
            200, ""},
        {"patient day price below -1",
            [&] {
                return price({{"dayPrice", -2}});
            },
            400, "ValidationError: Invalid dayPrice"},
        {"clinic charge of 1e308",
            [&] {
                return call("common/updateOne", update("BusinessInfo", clinicId_, {{"acuteConsultation", huge}}));
            },
            400, "ValidationError: Invalid acuteConsultation"},
        {"prescription price of 1e308",
            [&] {
                // The helper puts a valid price of 500 into the body, and the assignment after it
                // replaces that price at the top level.
                Json body = prescription(newPatient(), "TOPD", "");
                body["priceValue"] = huge;
                return asDoctor("custom/savePrescription", body);
            },
            400, "ValidationError: Invalid priceValue"},
        {"bill of 1e308",
            [&] {
                const std::string patient = newPatient();
                return call("custom/prescriptionPayment",
                    payment(patient, visit(patient, "CHECKOUT"),
                        {{"transAmount", huge}, {"transDescription", "BILL"}, {"transDate", day(0)}}));
            },
            400, "ValidationError: Invalid transAmount"},
        {"case advance of 1e308",
            [&] {
                // The advance becomes a ledger entry, so the refusal names transAmount and not the
                // key caseAdvanceAmt that was sent.
                return call("custom/giveCaseApp",
                    {{"memberId", newPatient()}, {"appointDate", day(2)}, {"caseAdvanceAmt", huge},
                        {"casePaymentMethod", cashId_}, {"transDate", day(0)}});
            },
            400, "ValidationError: Invalid transAmount"},
        {"day limit of 1e300",
            [&] {
                // 1e300 is a valid JSON number but fits no integer type, and converting such a
                // double to an integer is undefined in C++. It therefore has to be refused before
                // any conversion.
                return call("custom/patientCheckIn",
                    {{"memberId", newPatient()}, {"appointDate", day(0)}, {"appStatus", "PENDING"},
                        {"useDayLimit", 1e300}});
            },
            400, "ValidationError: Invalid useDayLimit"},
        {"day limit past 64 bits",
            [&] {
                // The largest unsigned 64-bit value, 18446744073709551615, does not fit a signed
                // 64-bit integer; converted without a check it would turn into -1.
                return call("custom/patientCheckIn",
                    {{"memberId", newPatient()}, {"appointDate", day(0)}, {"appStatus", "PENDING"},
                        {"useDayLimit", std::numeric_limits<std::uint64_t>::max()}});
            },
            400, "ValidationError: Invalid useDayLimit"},
        // A bill writes the visit's days and the patient's day price as the generic writes do.
        {"bill of vial days past ten years",
            [&] {
                const std::string patient = newPatient();
                Json body = payment(patient, visit(patient, "CHECKOUT"),
                    {{"transAmount", 100}, {"transDescription", "BILL"}, {"transDate", day(0)}});
                // Ten years are counted as 10 times 365, or 3650 days, so 3651 is the first value
                // past the limit.
                body["appData"]["vialDays"] = 3651;
                return call("custom/prescriptionPayment", body);
            },
            400, "ValidationError: Invalid vialDays"},
        {"bill of a day price of -5",
            [&] {
                const std::string patient = newPatient();
                Json body = payment(patient, visit(patient, "CHECKOUT"),
                    {{"transAmount", 100}, {"transDescription", "BILL"}, {"transDate", day(0)}});
                // The price is sent as text beside a good bill, so both the conversion and the
                // lower bound of -1 are tried on this road.
                body["memberInfo"] = {{"dayPrice", "-5"}};
                return call("custom/prescriptionPayment", body);
            },
            400, "ValidationError: Invalid dayPrice"},
        // A day limit with a fraction is no limit of whole visits: refused, not cut to one.
        {"day limit of 1.5",
            [&] {
                return call("custom/patientCheckIn",
                    {{"memberId", newPatient()}, {"appointDate", day(0)}, {"appStatus", "PENDING"},
                        {"useDayLimit", 1.5}});
            },
            400, "ValidationError: Invalid useDayLimit"},
        {"day limit of the text 1.5",
            [&] {
                // The text has blanks around it. They must not lead to the number being read as 1,
                // and the rule holds for a booking by giveCaseApp as it does for a check-in.
                return call("custom/giveCaseApp",
                    {{"memberId", newPatient()}, {"appointDate", day(2)}, {"useDayLimit", " 1.5 "},
                        {"transDate", day(0)}});
            },
            400, "ValidationError: Invalid useDayLimit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply reply = c.send();
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        if (*c.message) {
            EXPECT_EQ(reply.message(), c.message);
        }
    }

    // Amounts are kept to two decimals, and the balance and home figures stay numbers.
    const std::string patient = newPatient();
    // The text 12.345 is stored as 12.35, and the two debits then add up to 12.35 + 0.1 = 12.45.
    ASSERT_EQ(ledger({{"memberId", patient}, {"transAmount", "12.345"}}).status, 200);
    ASSERT_EQ(ledger({{"memberId", patient}, {"transAmount", 0.1}}).status, 200);
    EXPECT_EQ(rows("MemberTransaction", {{"memberId", patient}})[0]["transAmount"], 12.35);
    const Json balance = call("custom/getPatientBalance", {{"memberId", patient}}).data();
    // JSON has no way to write infinity or NaN, so a balance spoiled by an overflow could not
    // arrive as a number. The dashboard's total is checked in the same way below.
    ASSERT_TRUE(balance[1].is_number()) << balance.dump();
    EXPECT_DOUBLE_EQ(balance[1].get<double>(), 12.45);
    EXPECT_TRUE(call("custom/dashboardData", Json::object()).data()["allPayments"].is_number());
}

// A file number in another spelling is the number it spells: blanks around it, the case of its letters, zeros
// leading its digits and a "+" before a number alone do not make another number, on every road that writes one.
TEST_F(WriteRulesTest, FileNumbersAreComparedInTheirNormalForm)
{
    ASSERT_EQ(call("common/updateOne", update("BusinessInfo", clinicId_, {{"allowOldReg", true}})).status, 200);
    // These two patients hold the numbers that the spellings in the table are compared with: one
    // of digits alone and one with a series before the slash.
    newPatient({{"regNo", "1388"}});
    newPatient({{"regNo", "c-2026/5"}});
    // The patient the edit road tries to renumber. It should never succeed, so the W- number given
    // by newPatient must still be there at the end.
    const std::string editable = newPatient();
    struct Case {
        const char* regNo;
        bool taken;
    };
    // Traced by the rule, " C-2026/005" loses its blank, its letter case and the zeros before the
    // 5, and so equals c-2026/5. A minus sign, a missing dash or a further digit is a real
    // difference: -1388, C2026/5 and 13880 are free numbers.
    const std::vector<Case> cases = {
        {"01388", true},
        {"+1388", true},
        {" 1388 ", true},
        {"0001388", true},
        {"C-2026/5", true},
        {"c-2026/05", true},
        {" C-2026/005", true},
        {"13880", false},
        {"-1388", false},
        {"C-2026/50", false},
        {"C2026/5", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.regNo);
        const std::string name = "Spelled " + std::to_string(++n);
        // The three requests are sent while this list is built, and a braced list is evaluated in
        // order: first the insert, then the old file, then the edit. For a free number the insert
        // therefore takes it before the other two try.
        const std::vector<std::pair<const char*, HttpReply>> roads = {
            {"insert",
                call("common/insertOne",
                    {{"useModel", "MemberInfo"},
                        {"useData", {{"memberName", name}, {"patientCategory", categoryId_}, {"regNo", c.regNo}}}})},
            {"old file",
                call("custom/saveNewMember",
                    {{"memberName", name}, {"patientCategory", categoryId_}, {"registrationType", "OLD"},
                        {"regNo", c.regNo}})},
            {"edit", call("common/updateOne", update("MemberInfo", editable, {{"regNo", c.regNo}}))},
        };
        for (const auto& [road, reply] : roads) {
            // A taken number is refused on the three roads with the same message. For a free one
            // only the insert is expected to succeed, so the loop looks at that road alone.
            if (c.taken) {
                EXPECT_EQ(reply.message(), "ValidationError: File Number Already Exists") << road;
            } else if (std::string(road) == "insert") {
                EXPECT_EQ(reply.status, 200) << road << ": " << reply.body.toStdString();
            }
        }
        if (!c.taken) {
            // The insert took the number; the old file and the edit in its other spellings are refused.
            EXPECT_EQ(rows("MemberInfo", {{"regNo", c.regNo}, {"status", 1}}).size(), 1u);
        }
    }
    // rfind with position 0 tests whether the text begins with W-.
    EXPECT_EQ(rows("MemberInfo", {{"_id", editable}})[0]["regNo"].get<std::string>().rfind("W-", 0), 0u);
}

// A deleted patient brought back takes its file number back only while no live patient holds it.
TEST_F(WriteRulesTest, APatientBroughtBackNeverSharesItsFileNumber)
{
    // The number is typed without a prefix, so that it can be given again below with a zero in
    // front.
    const std::string gone = newPatient({{"regNo", "5501"}});
    ASSERT_EQ(
        call("common/updateOne", {{"useModel", "MemberInfo"}, {"useUpdateWhere", gone}, {"isDelete", true}}).status,
        200);
    newPatient({{"regNo", "05501"}}); // the number is free again, in another spelling
    // Three ways to ask for the same thing: the status as a number, as text, and together with the
    // patient's old number. In its normal form 5501 equals the 05501 now held by another patient,
    // so the three are refused.
    for (const Json& data : {Json{{"status", 1}}, Json{{"status", "1"}}, Json{{"status", 1}, {"regNo", "5501"}}}) {
        const HttpReply back = call("common/updateOne", update("MemberInfo", gone, data));
        EXPECT_EQ(back.message(), "ValidationError: File Number Already Exists") << data.dump();
    }
    // The refused updates must leave the patient deleted. The next check looks for both spellings
    // and finds one live holder, the newer patient.
    EXPECT_EQ(rows("MemberInfo", {{"_id", gone}})[0]["status"], 0);
    EXPECT_EQ(rows("MemberInfo", {{"regNo", {{"$in", {"5501", "05501"}}}}, {"status", 1}}).size(), 1u);
    // Brought back under a free number, or with its own number still free, it comes back.
    const HttpReply renumbered
        = call("common/updateOne", update("MemberInfo", gone, {{"status", 1}, {"regNo", "5502"}}));
    // Status and number change in one update, so the check has to look at the number the patient
    // will have, 5502, and not at the stored 5501.
    EXPECT_EQ(renumbered.status, 200) << renumbered.body.toStdString();
    // Nobody takes 5503 in the meantime, so the status alone is enough to bring this patient back.
    const std::string alone = newPatient({{"regNo", "5503"}});
    ASSERT_EQ(
        call("common/updateOne", {{"useModel", "MemberInfo"}, {"useUpdateWhere", alone}, {"isDelete", true}}).status,
        200);
    EXPECT_EQ(call("common/updateOne", update("MemberInfo", alone, {{"status", 1}})).status, 200);
}

// A ledger entry or a media record names a patient the clinic has or had: an id no patient ever had is refused
// on insert and on update; a deleted patient's records stay writable.
TEST_F(WriteRulesTest, LedgerAndMediaRecordsNameAPatientThatExists)
{
    const std::string gone = newPatient();
    ASSERT_EQ(
        call("common/updateOne", {{"useModel", "MemberInfo"}, {"useUpdateWhere", gone}, {"isDelete", true}}).status,
        200);
    const std::string live = newPatient();
    // The id has the form of a real one, 24 hexadecimal digits, so it is refused because no
    // patient has it and not because it is malformed.
    const std::string never = "0123456789abcdef01234567";
    // No patient is filled in by default here, so that an entry without memberId can be sent as
    // well.
    auto ledger = [](const Json& values) {
        Json data{{"transAmount", 100}, {"transType", "Debit"}, {"transSource", "Manual"}};
        data.update(values);
        return call("common/insertOne", {{"useModel", "MemberTransaction"}, {"useData", data}});
    };
    auto media = [](const Json& values) {
        Json data{{"entryType", "Before"}, {"profileImage", "x.png"}};
        data.update(values);
        return call("common/insertOne", {{"useModel", "MemberMedia"}, {"useData", data}});
    };
    // `reply` holds an answer already received: the requests go out in the order of the list while
    // the table is built, and the loop only compares.
    struct Case {
        const char* what;
        HttpReply reply;
        int status;
    };
    // A valid entry and a valid media record are stored before the table is built, for the cases
    // that update them. Calling get on a missing id would throw, so a refused insert shows up
    // here.
    const std::string entry = ledger({{"memberId", live}}).data()["_id"].get<std::string>();
    const std::string medium = media({{"memberId", live}}).data()["_id"].get<std::string>();
    // The category's id exists in the clinic but belongs to another model, so it is not enough
    // that some record has the id. An update that leaves memberId out is accepted, as the stored
    // patient does not change.
    const std::vector<Case> cases = {
        {"ledger entry of a patient that never existed", ledger({{"memberId", never}}), 400},
        {"ledger entry of no patient", ledger(Json::object()), 400},
        {"ledger entry of a record of another model", ledger({{"memberId", categoryId_}}), 400},
        {"ledger entry of a deleted patient", ledger({{"memberId", gone}}), 200},
        {"media record of a patient that never existed", media({{"memberId", never}}), 400},
        {"media record of no patient", media({{"memberId", ""}}), 400},
        {"media record of a deleted patient", media({{"memberId", gone}}), 200},
        {"ledger entry moved to a patient that never existed",
            call("common/updateOne", update("MemberTransaction", entry, {{"memberId", never}})), 400},
        {"ledger entry changed without its patient",
            call("common/updateOne", update("MemberTransaction", entry, {{"transDescription", "CHANGED"}})), 200},
        {"media record moved to a patient that never existed",
            call("common/updateOne", update("MemberMedia", medium, {{"memberId", never}})), 400},
        {"media record moved to a deleted patient",
            call("common/updateOne", update("MemberMedia", medium, {{"memberId", gone}})), 200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reply.status, c.status) << c.what << ": " << c.reply.body.toStdString();
        if (c.status == 400) {
            EXPECT_EQ(c.reply.message(), "ValidationError: Invalid memberId") << c.what;
        }
    }
    // Besides the replies, the stored rows are searched for the id: neither an insert nor a move
    // may have left it behind.
    EXPECT_EQ(rows("MemberTransaction", {{"memberId", never}}).size(), 0u);
    EXPECT_EQ(rows("MemberMedia", {{"memberId", never}}).size(), 0u);
}

// A media record's file goes with the record; a file no record names stays served.
TEST_F(WriteRulesTest, ADeletedMediaRecordsFileIsNoLongerServed)
{
    // Builds the path under which an upload to the documents folder is served for this clinic.
    auto address = [](const std::string& name) {
        return QStringLiteral("tarnWell/_media/%1/documents/%2")
            .arg(QString::fromLatin1(kClinicDb), QString::fromStdString(name));
    };
    // No media record is made for this upload, so deleting the record of the other one must not
    // take it along. The sizes 300 and 400 make the two contents differ.
    const std::string kept = client().upload("documents", png(300), token()).data().get<std::string>();
    const std::string name = client().upload("documents", png(400), token()).data().get<std::string>();
    const std::string record
        = insertId("MemberMedia", {{"memberId", newPatient()}, {"entryType", "Report"}, {"profileImage", name}});
    // Served before the deletion, so the 404 that follows is the work of the deletion and not of a
    // wrong path.
    EXPECT_EQ(client().get(address(name)).status, 200);
    ASSERT_EQ(
        call("common/updateOne", {{"useModel", "MemberMedia"}, {"useUpdateWhere", record}, {"isDelete", true}}).status,
        200);
    EXPECT_EQ(client().get(address(name)).status, 404);
    EXPECT_EQ(client().get(address(kept)).status, 200);
}

// Documents are not drawn for what was deleted: a visit, a patient's visit, a ledger entry.
TEST_F(WriteRulesTest, DocumentsOfDeletedRecordsAreNotFound)
{
    // ASSERT_EQ needs a function without a return value, and a failure leaves this lambda only;
    // the test itself would go on.
    auto remove = [](const std::string& model, const std::string& id) {
        ASSERT_EQ(
            call("common/updateOne", {{"useModel", model}, {"useUpdateWhere", id}, {"isDelete", true}}).status, 200);
    };
    // `extra` names the visit or ledger entry to draw, by the key that document type expects.
    auto pdf = [](const std::string& patient, const std::string& type, const Json& extra) {
        Json body{{"selectedId", patient}, {"selectedType", type}, {"nowBalance", 0}};
        body.update(extra);
        return call("share/getPdf", body);
    };
    const std::string patient = newPatient();
    const std::string slip = visit(patient, "CHECKOUT", {{"entryType", "repeat"}});
    const std::string entry = insertId("MemberTransaction",
        {{"memberId", patient}, {"transAmount", 50}, {"transType", "Credit"}, {"transSource", "Manual"}});
    // Both documents can be drawn while their records exist, so the refusals below come from the
    // deletions alone.
    ASSERT_EQ(pdf(patient, "medicineSlip", {{"appId", slip}}).status, 200);
    ASSERT_EQ(pdf(patient, "transaction", {{"transactionId", entry}}).status, 200);

    remove("Appointment", slip);
    remove("MemberTransaction", entry);
    EXPECT_EQ(pdf(patient, "medicineSlip", {{"appId", slip}}).message(), "NotFoundError: Appointment Not Found");
    EXPECT_EQ(pdf(patient, "paymentSlip", {{"appId", slip}}).message(), "NotFoundError: Appointment Not Found");
    EXPECT_EQ(
        pdf(patient, "transaction", {{"transactionId", entry}}).message(), "NotFoundError: Transaction Not Found");

    // Here the patient is deleted and the visit is not deleted directly, so the refusal has to
    // come from looking at the patient; the message accordingly names the patient.
    const std::string other = newPatient();
    const std::string otherSlip = visit(other, "CHECKOUT", {{"entryType", "repeat"}});
    remove("MemberInfo", other);
    EXPECT_EQ(pdf(other, "medicineSlip", {{"appId", otherSlip}}).message(), "NotFoundError: Patient Not Found");
}

// Uploads have a quota per clinic: past it a clear refusal, and nothing is written.
TEST(MediaQuotaTest, UploadsStopAtTheClinicsQuota)
{
    ServerProcess server({true, true, {QStringLiteral("--media-quota-mb"), QStringLiteral("1")}, {}});
    ASSERT_TRUE(server.running());
    HttpClient client(server.baseUrl());
    const std::string token = client.signIn(kOwnerContact, kOwnerPassword);
    // Three uploads of 307200 bytes make 921600, which is below the quota of 1048576. A fourth
    // would make 1228800 and is refused.
    for (int i = 0; i < 3; ++i) {
        const HttpReply stored = client.upload("documents", png(300 * 1024), token);
        ASSERT_EQ(stored.status, 200) << i << ": " << stored.body.toStdString();
    }
    // The upload that goes too far is sent to another folder, so the quota counts a clinic's
    // folders together and not one by one.
    const HttpReply refused = client.upload("profilePicture", png(300 * 1024), token);
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.message(), "LimitError: Media Quota Reached");
    // A refusal does not close the clinic for uploads: 921600 + 1024 = 922624 bytes still fit.
    EXPECT_EQ(client.upload("profilePicture", png(1024), token).status, 200);
    // Adds up the files on disk instead of trusting the replies, so a refused upload that had left
    // its bytes in either folder would push the total over the quota.
    const QDir folder(server.dataFolder() + QStringLiteral("/media/") + QString::fromLatin1(kClinicDb));
    qint64 total = 0;
    for (const char* sub : {"documents", "profilePicture"}) {
        for (const QFileInfo& file : QDir(folder.filePath(QString::fromLatin1(sub))).entryInfoList(QDir::Files))
            total += file.size();
    }
    EXPECT_LE(total, 1024 * 1024);
}

} // namespace
} // namespace server_test
