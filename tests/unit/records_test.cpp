/*
 * Checks the record decoders and encoders from data_models.h against JSON fixtures on disk. The
 * tests driven by decoders() look up an adapter by fixture name and run the same text through the
 * public decoder, the fast reader alone and the strict coder alone. Other tests change a parsed
 * fixture, decode it, and compare the encoded JSON, the typed fields or the QVariantMap view with
 * what the change should give. The last part sends altered patient texts through both readers and
 * compares their verdicts and results. Checks that need a result from the fast reader are guarded
 * by reader::available(), so the rest still count where it is not available.
 */
#include "../scoped_time_zone.h"
#include "data_models.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace mivora {
using namespace std::string_view_literals;
namespace {

// Throws when the file cannot be opened, so a misspelt name ends the test with the path in the
// message and not with an empty text that a decoder would then reject for another reason.
std::string readFixture(std::string_view name)
{
    const std::string path = std::string(MIVORA_FIXTURES_DIR) + "/" + std::string(name) + ".json";
    // Binary mode keeps line ends as they are on disk. The round-trip test compares the whole text
    // byte for byte, final newline included, and a translated line end would break that.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing fixture " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Json fixture(std::string_view name)
{
    return Json::parse(readFixture(name));
}

// A top-level decoder run on the text of one record; list decoders get it as a one-row array. Gives the record
// encoded again.
using DecodeOne = std::function<Json(const std::string&)>;
// A top-level decoder run on a whole reply text.
using DecodeText = std::function<void(std::string_view)>;

// The two readers alone on the text of one record: the fast reader (nothing when it leaves the text to the
// strict coder) and the strict coder (throws).
using ReadOne = std::function<std::optional<Json>(const std::string&)>;
using StrictOne = std::function<Json(const std::string&)>;
using ReadText = std::function<bool(std::string_view)>;

// The adapters hide the record type behind plain functions, so one table can hold decoders of
// different records. `one` and `text` call the public decoder; `fast`, `strict` and `fastText`
// call a single reader, which lets a test tell which of the two gave a result.
struct TopLevel {
    DecodeOne one;
    DecodeText text;
    ReadOne fast;
    StrictOne strict;
    ReadText fastText;
};

// A wrong row count throws std::runtime_error and not DecodeError. Tests that catch DecodeError
// therefore do not mistake a lost or doubled row for a proper refusal.
template <class R>
Json onlyRow(const std::vector<R>& rows)
{
    if (rows.size() != 1)
        throw std::runtime_error("expected one row");
    return rows.front().toJson();
}

// R is deduced from the decoder's function pointer, and the same R then selects tryDecodeList and
// decodeListStrict. One table entry thus cannot pair a public decoder with the readers of another
// record.
template <class R>
TopLevel viaList(std::vector<R> (*decoder)(std::string_view))
{
    // A fixture holds a bare object, so a text such as {"a":1} is passed on as [{"a":1}]. The
    // `text` and `fastText` functions do not wrap: they take a whole reply as it stands, broken
    // ones included.
    return {[decoder](const std::string& text) { return onlyRow(decoder("[" + text + "]")); },
            [decoder](std::string_view text) { decoder(text); },
            [](const std::string& text) -> std::optional<Json> {
                // An empty result means the fast reader declined the text, which is not an error
                // here. It is passed on as nullopt, while a wrong row count in an accepted text
                // still throws in onlyRow.
                const auto rows = reader::tryDecodeList<R>("[" + text + "]");
                return rows ? std::optional<Json>(onlyRow(*rows)) : std::nullopt;
            },
            [](const std::string& text) { return onlyRow(decodeListStrict<R>("[" + text + "]")); },
            [](std::string_view text) { return reader::tryDecodeList<R>(text).has_value(); }};
}

// Counterpart of viaList for replies that are one object. The text goes to the decoder and to both
// readers unwrapped, since an array around it would be refused.
template <class R>
TopLevel viaOne(R (*decoder)(std::string_view))
{
    return {[decoder](const std::string& text) { return decoder(text).toJson(); },
            [decoder](std::string_view text) { decoder(text); },
            [](const std::string& text) -> std::optional<Json> {
                const auto record = reader::tryDecodeOne<R>(text);
                return record ? std::optional<Json>(record->toJson()) : std::nullopt;
            },
            [](const std::string& text) { return decodeOneStrict<R>(text).toJson(); },
            [](std::string_view text) { return reader::tryDecodeOne<R>(text).has_value(); }};
}

// Keys double as fixture file names, so one string finds both the JSON text and its decoder. The
// table is built on the first call and shared afterwards. Callers use at(), which throws for a
// name that has no entry.
const std::map<std::string, TopLevel>& decoders()
{
    static const std::map<std::string, TopLevel> all{
        {"patient_category", viaList(&patient_category::patientCategoryFromJson)},
        {"payment_methods", viaList(&payment_methods::paymentMethodsFromJson)},
        {"clinic_calendar", viaList(&clinic_calendar::clinicCalendarFromJson)},
        {"medicine_info", viaList(&medicine_info::medicineInfoFromJson)},
        {"appointment", viaList(&appointment::appointmentFromJson)},
        {"member_info", viaList(&member_info::memberInfoFromJson)},
        {"member_enquiry", viaList(&member_enquiry::memberEnquiryFromJson)},
        {"member_transaction", viaList(&member_transaction::memberTransactionFromJson)},
        {"payment_transaction", viaList(&payment_transaction::paymentTransactionFromJson)},
        {"chronic_series", viaList(&chronic_series::chronicSeriesFromJson)},
        {"general_notes", viaList(&general_notes::generalNotesFromJson)},
        {"member_media", viaList(&member_media::memberMediaFromJson)},
        {"staff_info", viaList(&staff_info::staffInfoFromJson)},
        {"access_controls", viaList(&access_controls::accessControlsFromJson)},
        {"pdf_buffer", viaOne(&pdf_buffer::pdfBufferFromJson)},
        {"single_staff_info", viaOne(&single_staff_info::singleStaffInfoFromJson)},
        {"dashboard_data", viaOne(&dashboard_data::dashboardDataFromJson)},
        {"business_info", viaOne(&business_info::businessInfoFromJson)},
    };
    return all;
}

// ---- Fixtures: every one decodes and is written back as the same text, key order included.

class FixtureRoundTrip : public testing::TestWithParam<std::string> {};

TEST_P(FixtureRoundTrip, DecodesAndEncodesToTheSameText)
{
    const std::string text = readFixture(GetParam());
    const TopLevel& decoder = decoders().at(GetParam());
    const Json encoded = decoder.one(text);
    // dump(2) indents by two spaces and ends without a newline, hence the added one. Fixtures must
    // be stored in exactly this layout: a file with the same values but other indentation or key
    // order fails here.
    EXPECT_EQ(encoded.dump(2) + "\n", text);

    // Both readers alone give the same record.
    const std::optional<Json> fast = decoder.fast(text);
    // Without the fast reader an empty result is expected and proves nothing, so only the public
    // and strict paths are compared. With it, an empty result is a failure, because a well-formed
    // fixture must not need the strict coder.
    if (reader::available()) {
        ASSERT_TRUE(fast.has_value());
        EXPECT_EQ(fast->dump(2) + "\n", text);
    }
    EXPECT_EQ(decoder.strict(text).dump(2) + "\n", text);
}

// A new record needs its name here as well as in decoders() and as a fixture file. The name is
// used unchanged as the test's suffix, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Records, FixtureRoundTrip,
                         testing::Values("patient_category", "payment_methods", "clinic_calendar", "medicine_info",
                                         "appointment", "member_info", "member_enquiry", "member_transaction",
                                         "payment_transaction", "chronic_series", "general_notes", "member_media",
                                         "staff_info", "access_controls", "pdf_buffer", "single_staff_info",
                                         "dashboard_data", "business_info"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// ---- Broken inputs: a fixture with one change fails as a whole, naming the record and the key at fault.

struct Broken {
    // Joined with the fixture name to form the test's name, so two cases on the same fixture need
    // different labels. The same label may appear again under another fixture.
    const char* label;
    const char* fixture;
    const char* pointer;  // JSON pointer of the changed value
    // Removal and null are separate cases: std::nullopt takes the key out, while an optional
    // holding a JSON null leaves the key in place with null as its value.
    std::optional<Json> value; // nothing: the key is removed
    // The record that owns the failing key, which need not be the fixture's outermost one. A bad
    // value at /patient/patientCategory/halfDayEnd is reported as PatientCategory, but a text
    // standing where the whole patient should be is reported as Appointment with key patient,
    // since no Patient was entered.
    const char* record;
    // The key as the owning record knows it, without list positions. A bad byte at
    // /pdfServerBuffer/data/3 is reported under data, and a text at /visitGraph/4 under
    // visitGraph.
    const char* key;
};

// Named by its label in test output (the default prints raw bytes, addresses included).
void PrintTo(const Broken& broken, std::ostream* out)
{
    *out << broken.label;
}

// Must stay above the table that copies it: globals in one source file are initialized from top to
// bottom, and the cases would otherwise copy a value that is not yet constructed.
const Json kNull = nullptr;

// Each row changes one value and leaves the rest of its fixture valid, so the reported record and
// key can only come from that change. Number kinds matter: Json(30.0) is written as 30.0 and is
// refused for an integer although its value is whole. The last row uses 2^63 =
// 9223372036854775808, one more than the largest signed 64-bit integer.
const Broken brokenCases[] = {
    {"missing flag", "appointment", "/giveCaseApp", std::nullopt, "Appointment", "giveCaseApp"},
    {"null flag", "appointment", "/giveCaseApp", kNull, "Appointment", "giveCaseApp"},
    {"text in flag", "appointment", "/isPaymentDone", Json("true"), "Appointment", "isPaymentDone"},
    {"null text", "appointment", "/noOfSachit", kNull, "Appointment", "noOfSachit"},
    {"null integer", "appointment", "/vialDays", kNull, "Appointment", "vialDays"},
    {"null date", "appointment", "/appointDate", kNull, "Appointment", "appointDate"},
    {"null record", "appointment", "/patient", kNull, "Appointment", "patient"},
    {"null nested record", "appointment", "/patient/patientCategory", kNull, "Patient", "patientCategory"},
    {"real in integer", "appointment", "/checkInNumber", Json(30.0), "Appointment", "checkInNumber"},
    {"text in integer", "appointment", "/vialDays", Json("7"), "Appointment", "vialDays"},
    {"number in text", "appointment", "/noOfSachit", Json(2), "Appointment", "noOfSachit"},
    {"identifier for record", "appointment", "/patient", Json("69aa7c6164b2f0c19e0003fd"), "Appointment", "patient"},
    {"identifier for nested record", "appointment", "/patient/patientCategory", Json("659e38d064b2f0c19e0003b8"),
     "Patient", "patientCategory"},
    {"missing key two levels down", "appointment", "/patient/patientCategory/halfDayEnd", std::nullopt,
     "PatientCategory", "halfDayEnd"},
    {"identifier for optional record", "appointment", "/cabinMedicine", Json("65a4e6b364b2f0c19e000431"),
     "Appointment", "cabinMedicine"},
    {"missing key in optional record", "appointment", "/cabinPosology/valueName", std::nullopt, "CabinMedicine",
     "valueName"},
    {"number in optional text", "appointment", "/paySortId", Json(7), "Appointment", "paySortId"},
    {"no 29 February in 2023", "appointment", "/createdAt", Json("2023-02-29T10:00:00.000Z"), "Appointment",
     "createdAt"},
    {"day-first date", "appointment", "/appointDate", Json("07-03-2026"), "Appointment", "appointDate"},
    {"hour 24", "appointment", "/updatedAt", Json("2026-03-07T24:00:00.000Z"), "Appointment", "updatedAt"},
    {"null untyped list", "member_info", "/memberRelatives", kNull, "MemberInfo", "memberRelatives"},
    {"object for untyped list", "member_info", "/memberRelatives", Json::object(), "MemberInfo", "memberRelatives"},
    {"text in real", "member_info", "/dayPrice", Json("-1"), "MemberInfo", "dayPrice"},
    {"null real", "member_info", "/discount", kNull, "MemberInfo", "discount"},
    {"bad optional date", "member_enquiry", "/memberEntryDate", Json("next Monday"), "MemberEnquiry",
     "memberEntryDate"},
    {"object for identifier text", "member_transaction", "/memberId",
     Json{{"_id", "69aa7c6164b2f0c19e0003fd"}, {"memberName", "Rajinder Kumar"}}, "MemberTransaction", "memberId"},
    {"transTime as request text", "member_transaction", "/transTime", Json("103512"), "MemberTransaction",
     "transTime"},
    {"identifier for payment method", "member_transaction", "/transPaymentMethod", Json("659e374c64b2f0c19e0003cf"),
     "MemberTransaction", "transPaymentMethod"},
    {"identifier for populated patient", "payment_transaction", "/memberId", Json("69aa7c6164b2f0c19e0003fd"),
     "PaymentTransaction", "memberId"},
    {"bad date inside populated patient", "payment_transaction", "/memberId/memberDob", Json("14/08/1978"),
     "MemberId", "memberDob"},
    {"fraction in integer", "chronic_series", "/currentlyAt", Json(137.5), "ChronicSeries", "currentlyAt"},
    {"missing text", "general_notes", "/noteBody", std::nullopt, "GeneralNotes", "noteBody"},
    {"text in integer", "clinic_calendar", "/entryYear", Json("2026"), "ClinicCalendar", "entryYear"},
    {"flag in integer", "patient_category", "/status", Json(true), "PatientCategory", "status"},
    {"missing date", "member_media", "/mediaDate", std::nullopt, "MemberMedia", "mediaDate"},
    {"real among bytes", "pdf_buffer", "/pdfServerBuffer/data/3", Json(37.0), "PdfServerBuffer", "data"},
    {"text for bytes", "pdf_buffer", "/pdfServerBuffer/data", Json("JVBERi0xLjQK"), "PdfServerBuffer", "data"},
    {"null buffer", "pdf_buffer", "/pdfServerBuffer", kNull, "PdfBuffer", "pdfServerBuffer"},
    {"null bytes", "pdf_buffer", "/pdfServerBuffer/data", kNull, "PdfServerBuffer", "data"},
    {"missing type", "pdf_buffer", "/pdfServerBuffer/type", std::nullopt, "PdfServerBuffer", "type"},
    {"identifier for access level", "staff_info", "/accessLevel", Json("659e371064b2f0c19e0003e6"), "StaffInfo",
     "accessLevel"},
    {"missing date", "single_staff_info", "/updatedAt", std::nullopt, "StaffInfo", "updatedAt"},
    {"list for map", "access_controls", "/pageControls", Json::array(), "AccessLevel", "pageControls"},
    {"null map", "access_controls", "/activityControls", kNull, "AccessLevel", "activityControls"},
    {"text in real", "dashboard_data", "/allPayments", Json("18450"), "DashboardData", "allPayments"},
    {"bad date in list element", "dashboard_data", "/visitGraph/2/date", Json("2026-02-30"), "VisitGraph", "date"},
    {"null record list", "dashboard_data", "/visitGraph", kNull, "DashboardData", "visitGraph"},
    {"text element in record list", "dashboard_data", "/visitGraph/4", Json("2026-03-05"), "DashboardData",
     "visitGraph"},
    {"link text in flag", "business_info", "/profileLink", Json("https://example.in"), "BusinessInfo",
     "profileLink"},
    {"fraction in integer", "business_info", "/nriSeriesOneStart", Json(1.5), "BusinessInfo", "nriSeriesOneStart"},
    {"missing secret", "business_info", "/mailPass", std::nullopt, "BusinessInfo", "mailPass"},
    {"null secret", "business_info", "/whatsappSenderId", kNull, "BusinessInfo", "whatsappSenderId"},
    {"integer past the signed range", "business_info", "/whatsappLimit", Json(std::uint64_t{1} << 63),
     "BusinessInfo", "whatsappLimit"},
};

class BrokenRecord : public testing::TestWithParam<Broken> {};

// The changed fixture is written out as text again, so the failure has to come through the same
// path as a real reply. The record and key must then match the table row, and each reader alone
// must refuse the text too.
TEST_P(BrokenRecord, FailsNamingRecordAndKey)
{
    const Broken& c = GetParam();
    Json input = fixture(c.fixture);
    const Json::json_pointer at(c.pointer);
    // The pointer has to hit an existing value. Otherwise the assignment below would quietly add a
    // new key, or the erase would remove nothing, and the case would no longer test the intended
    // change.
    ASSERT_TRUE(input.contains(at)) << c.pointer;
    // A key can only be erased from the object that holds it, so the pointer is split. For
    // /patient/patientCategory/halfDayEnd the parent is /patient/patientCategory and back() is
    // halfDayEnd; for /vialDays the parent is the whole document.
    if (c.value)
        input[at] = *c.value;
    else
        input[at.parent_pointer()].erase(at.back());

    const TopLevel& decoder = decoders().at(c.fixture);
    try {
        decoder.one(input.dump());
        // Reached only when the broken text was accepted. An exception of another type is not
        // caught below and fails the test as well, so DecodeError is the one accepted outcome.
        FAIL() << "decoded";
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.record(), c.record) << e.what();
        EXPECT_EQ(e.key(), c.key) << e.what();
    }
    // The fast reader alone refuses it as well, so the strict coder's error above is the one given.
    EXPECT_FALSE(decoder.fast(input.dump()).has_value());
    EXPECT_THROW(decoder.strict(input.dump()), DecodeError);
}

INSTANTIATE_TEST_SUITE_P(Records, BrokenRecord, testing::ValuesIn(brokenCases),
                         [](const testing::TestParamInfo<Broken>& info) {
                             // The fixture name comes first because labels repeat between
                             // fixtures: "missing date" gives member_media_missing_date and
                             // single_staff_info_missing_date. Googletest wants unique names made
                             // of letters, digits and underscores, so other characters become
                             // underscores.
                             std::string name = std::string(info.param.fixture) + "_" + info.param.label;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// ---- Reply texts that are no list or no record.

TEST(TopLevelDecoders, RefuseTextThatIsNotJson)
{
    // Neither kind of decoder may accept these texts, so list and single decoders share one set.
    // The sv suffix keeps the NUL bytes: "[]\0\0\0"sv has length 5, whereas a plain C string would
    // end after 2 characters and be a valid empty list.
    for (const auto& [name, decoder] : decoders()) {
        // A NUL byte ends no JSON text: what follows it is not ignored.
        for (const std::string_view text : {"<html>502 Bad Gateway</html>"sv, ""sv, "[{\"_id\": "sv,
                 "{\"_id\": 1} x"sv, "[]\0\0\0"sv, "{}\0 junk"sv}) {
            EXPECT_FALSE(decoder.fastText(text)) << name << " " << text;
            try {
                decoder.text(text);
                // ADD_FAILURE records the failure and lets the loops go on, so one run shows each
                // decoder and text that went wrong. FAIL would leave the test at the first.
                ADD_FAILURE() << name << " decoded " << text;
            } catch (const DecodeError& e) {
                EXPECT_FALSE(e.record().empty());
                // "<text>" stands in the key's place when the reply as a whole is at fault and no
                // single key can be blamed.
                EXPECT_EQ(e.key(), "<text>") << name;
            }
        }
    }
}

// Valid JSON of the wrong outer shape is refused just like broken text. In the last check the
// first row is good and the second is the number 17, which must sink the whole list and not be
// skipped.
TEST(TopLevelDecoders, ListDecoderRefusesAnObjectAndSingleDecoderAnArray)
{
    const std::string category = readFixture("patient_category");
    EXPECT_THROW(patient_category::patientCategoryFromJson(category), DecodeError);
    EXPECT_THROW(business_info::businessInfoFromJson("[" + readFixture("business_info") + "]"), DecodeError);
    EXPECT_THROW(business_info::businessInfoFromJson("null"), DecodeError);
    EXPECT_THROW(dashboard_data::dashboardDataFromJson("\"data\""), DecodeError);
    EXPECT_THROW(staff_info::staffInfoFromJson("[" + readFixture("staff_info") + ", 17]"), DecodeError);
}

// A list decodes completely or not at all. The faulty row is placed after twenty good ones, so a
// decoder that handed back the rows read so far would be caught.
TEST(TopLevelDecoders, OneBadRowYieldsNoRows)
{
    Json rows = Json::array();
    Json row = fixture("clinic_calendar");
    for (int day = 1; day <= 20; ++day) {
        // Pads single digits to two places: day 9 gives 2026-04-09 and day 10 gives 2026-04-10.
        row["entryDate"] = "2026-04-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
        rows.push_back(row);
    }
    // Settles first that the twenty rows decode by themselves. The refusal further down can then
    // only be due to the row added in between.
    ASSERT_EQ(clinic_calendar::clinicCalendarFromJson(rows.dump()).size(), 20u);

    Json bad = fixture("clinic_calendar");
    bad.erase("entryStatus");
    rows.push_back(bad);
    try {
        clinic_calendar::clinicCalendarFromJson(rows.dump());
        FAIL() << "decoded";
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.record(), "ClinicCalendar");
        EXPECT_EQ(e.key(), "entryStatus");
    }
}

// Nesting depth is controlled by the sender of the text, so a recursive reader needs a limit. Both
// sides of it are tried: a depth that must still decode, and one so large that it has to end in a
// DecodeError and not in a crash.
TEST(TopLevelDecoders, DeepNestingIsRefusedBeforeItOverflowsTheStack)
{
    Json patient = fixture("member_info");
    // Puts 1000 opening brackets, a backslash, a quote and some braces inside a text value. A
    // depth counter that lost track of where the text ends, for instance at the escaped quote,
    // would count them and refuse the patient.
    patient["memberAddress"] = std::string(1000, '[') + " \\\" {{{";
    const auto nested = [&](int depth) {
        std::string text = patient.dump();
        const std::string key = "\"memberRelatives\":[";
        // Inserts the nested lists as a new first element of memberRelatives. For depth 2 the text
        // becomes "memberRelatives":[[[]], followed by the old elements. The search works because
        // dump() writes no space after the colon.
        text.insert(text.find(key) + key.size(), std::string(depth, '[') + std::string(depth, ']') + ",");
        return "[" + text + "]";
    };

    // Brackets inside texts do not count.
    const auto rows = member_info::memberInfoFromJson(nested(200));
    // With 200 inserted lists the deepest level is 203, counting the outer list, the record and
    // memberRelatives itself.
    ASSERT_EQ(rows.size(), 1u);
    // One element is the inserted nest and the other is the relative already in the fixture, so
    // neither was dropped.
    EXPECT_EQ(rows[0].memberRelatives.value.size(), 2u);

    try {
        member_info::memberInfoFromJson(nested(100'000));
        FAIL() << "decoded";
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.record(), "MemberInfo");
        EXPECT_EQ(e.key(), "<text>");
    }
}

// No rows is a normal reply and must not be reported as an error. The second text also has spaces
// around and between the brackets, which JSON allows.
TEST(TopLevelDecoders, EmptyArrayGivesEmptyList)
{
    EXPECT_TRUE(appointment::appointmentFromJson("[]").empty());
    EXPECT_TRUE(member_media::memberMediaFromJson(" [ ] ").empty());
}

// ---- Optional, untyped and extra keys.

TEST(Appointment, FreshBookingWritesAbsentValuesAsNullInPlace)
{
    Json visit = fixture("appointment");
    const Json full = visit;
    const char* optionalKeys[] = {"attendCabin", "paySortId", "vialRepeat", "cabinMedicine", "cabinPosology",
                                  "sachitPosology"};
    // Some optional keys are removed and others set to null. The two forms must decode to the same
    // absent value and are both written back as null.
    visit.erase("attendCabin");
    visit.erase("vialRepeat");
    visit["paySortId"] = nullptr;
    visit["cabinMedicine"] = nullptr;
    visit.erase("cabinPosology");
    visit.erase("sachitPosology");

    const Appointment decoded = Appointment::fromJson(visit);
    EXPECT_FALSE(decoded.attendCabin || decoded.paySortId || decoded.vialRepeat || decoded.cabinMedicine ||
                 decoded.cabinPosology || decoded.sachitPosology);

    // Starts from the untouched fixture because assigning to an existing key keeps its place.
    // Comparing the dumped texts therefore also checks that a key missing from the input is
    // written at its usual position and not at the end.
    Json expected = full;
    for (const char* key : optionalKeys)
        expected[key] = nullptr;
    EXPECT_EQ(decoded.toJson().dump(), expected.dump());
}

// The expected text is taken before the extra keys are added, so the comparison fails if one is
// written back or if it shifts another key. The key status is extra for MemberMedia only;
// PatientCategory has a field of that name.
TEST(Records, ExtraKeysAreReadOverAndNotWrittenBack)
{
    Json category = fixture("patient_category");
    const std::string expected = category.dump();
    category["__v"] = 0;
    category["categoryCode"] = "GEN";
    EXPECT_EQ(PatientCategory::fromJson(category).toJson().dump(), expected);

    Json media = fixture("member_media");
    const std::string mediaExpected = media.dump();
    media["status"] = 1;
    EXPECT_EQ(MemberMedia::fromJson(media).toJson().dump(), mediaExpected);
}

TEST(Records, IntegersInRealKeysDecodeAsReals)
{
    Json entry = fixture("member_transaction");
    entry["transAmount"] = 250;
    const MemberTransaction decoded = MemberTransaction::fromJson(entry);
    EXPECT_EQ(decoded.transAmount, 250.0);
    EXPECT_TRUE(decoded.toJson()["transAmount"].is_number_float());

    Json patient = fixture("member_info");
    patient["dayPrice"] = -1;
    EXPECT_EQ(MemberInfo::fromJson(patient).dayPrice, -1.0);
}

TEST(Records, OptionalTextAndDateAbsentAreWrittenAsNull)
{
    Json patient = fixture("member_info");
    patient.erase("profileLink");
    const MemberInfo decoded = MemberInfo::fromJson(patient);
    EXPECT_FALSE(decoded.profileLink);
    const Json encoded = decoded.toJson();
    // Checked before the lookup below, because operator[] on a const Json must not be given a
    // missing key. It also tells a key written as null from one left out.
    ASSERT_TRUE(encoded.contains("profileLink"));
    EXPECT_TRUE(encoded["profileLink"].is_null());

    Json enquiry = fixture("member_enquiry");
    enquiry["memberEntryDate"] = nullptr;
    // Here the null is already in the input, so the output must equal the input text exactly.
    EXPECT_EQ(MemberEnquiry::fromJson(enquiry).toJson().dump(), enquiry.dump());
}

// at() throws for a missing key, so each null check below also proves that the key was written. A
// populated patient that is absent leaves memberId empty and does not make the row fail.
TEST(Records, LedgerEntriesWithoutPaymentMethodOrPatient)
{
    Json debit = fixture("member_transaction");
    debit.erase("transPaymentMethod");
    debit.erase("paySortId");
    const Json written = MemberTransaction::fromJson(debit).toJson();
    EXPECT_TRUE(written.at("transPaymentMethod").is_null());
    EXPECT_TRUE(written.at("paySortId").is_null());

    Json row = fixture("payment_transaction");
    row.erase("memberId");
    const PaymentTransaction decoded = PaymentTransaction::fromJson(row);
    EXPECT_FALSE(decoded.memberId);
    EXPECT_TRUE(decoded.toJson().at("memberId").is_null());
}

TEST(Records, UntypedValuesAreKeptAsTheyCame)
{
    Json staff = fixture("staff_info");
    staff.erase("otp");
    EXPECT_TRUE(StaffInfo::fromJson(staff).toJson().at("otp").is_null());

    // Three different kinds of value, an integer, a text and an object, must come back equal. The
    // field has no fixed type, so none of them may be refused or converted.
    for (const Json& otp : {Json(123456), Json("482913"), Json{{"code", 482913}, {"expires", 300}}}) {
        staff["otp"] = otp;
        EXPECT_EQ(StaffInfo::fromJson(staff).toJson().at("otp"), otp);
    }

    Json level = fixture("access_controls");
    level["pageControls"] = Json::object();
    const AccessLevel decoded = AccessLevel::fromJson(level);
    EXPECT_TRUE(decoded.pageControls.value.empty());
    // Compared as text so that an empty map must stay {} and cannot turn into null or []. The same
    // is done below for an empty list.
    EXPECT_EQ(decoded.toJson().at("pageControls").dump(), "{}");

    Json patient = fixture("member_info");
    patient["memberRelatives"] = Json::array();
    EXPECT_EQ(MemberInfo::fromJson(patient).toJson().at("memberRelatives").dump(), "[]");
}

// The day 2026-3-14 lacks the leading zero of the month. It must be neither refused nor rewritten
// as 2026-03-14, which would happen if the key were read as a date.
TEST(Records, CalendarDayAndTextKeysStayAsTheyCame)
{
    // Text keys check no vocabulary and no format.
    const Json day = {{"_id", "6957741864b2f0c19e000455"}, {"entryDate", "2026-3-14"}, {"entryYear", 2026},
                      {"entryStatus", "CLOSED"}};
    const ClinicCalendar decoded = ClinicCalendar::fromJson(day);
    EXPECT_EQ(decoded.entryDate, "2026-3-14");
    EXPECT_EQ(decoded.toJson().dump(), day.dump());
}

// A date without a time carries no zone and is taken as local. It is therefore written back with a
// midnight time but without the trailing Z that marks UTC. Reading it as UTC could move the day in
// other zones.
TEST(Records, DateWithoutTimeIsLocalMidnight)
{
    Json media = fixture("member_media");
    media["mediaDate"] = "2026-03-07";
    media["createdAt"] = "2026-03-07";
    const MemberMedia decoded = MemberMedia::fromJson(media);
    EXPECT_FALSE(decoded.mediaDate.isUtc());
    EXPECT_EQ(decoded.mediaDate, DateTime::local(2026, 3, 7));
    EXPECT_EQ(decoded.toJson().at("createdAt"), "2026-03-07T00:00:00.000");
}

// ---- Patient of a visit as a patient record.

TEST(Patient, BecomesMemberInfoWithoutProfileLink)
{
    // Relies on the two fixtures describing the same patient: apart from profileLink, the patient
    // inside appointment.json must equal member_info.json. A change to one has to be made in the
    // other.
    const Appointment visit = Appointment::fromJson(fixture("appointment"));
    MemberInfo expected = MemberInfo::fromJson(fixture("member_info"));
    // Makes sure the fixture has a link to remove. Without one the reset would change nothing, and
    // the comparison would not show that the converted patient lacks it.
    ASSERT_TRUE(expected.profileLink);
    expected.profileLink.reset();

    // Compares two routes to the same record: the direct conversion, and writing the patient as
    // JSON and reading that as a MemberInfo. A field handled by only one of them shows up here.
    EXPECT_EQ(MemberInfo::fromPatient(visit.patient), expected);
    EXPECT_EQ(MemberInfo::fromJson(visit.patient.toJson()), expected);
}

// ---- Labels.

TEST(Appointment, EntryTypeLabels)
{
    // Matching is exact, with "Old" for whatever is not recognised. "EN" differs only in case and
    // "repeat " only by a trailing space, and both fall back, so input is neither trimmed nor
    // lowercased.
    const std::pair<const char*, const char*> cases[] = {
        {"en", "App"}, {"case", "Case-App"}, {"topd", "T-OPD"}, {"repeat", "Repeat"},
        {"old", "Old"}, {"", "Old"},         {"EN", "Old"},     {"repeat ", "Old"},
    };
    for (const auto& [type, label] : cases)
        EXPECT_EQ(appointment::entryTypeLabel(type), label) << type;
}

// Only 2 and 3 have labels of their own. The neighbours 1 and 4, zero and a negative value check
// that the fallback covers both sides of that range.
TEST(AccessLevel, StatusLabels)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Custom"}, {1, "Custom"}, {2, "Administrator"}, {3, "Cabin"}, {4, "Custom"}, {-2, "Custom"},
    };
    for (const auto& [status, label] : cases)
        EXPECT_EQ(access_controls::statusLabel(status), label) << status;
}

// ---- PDF bytes.

TEST(PdfServerBuffer, BytesKeepTheLowEightBits)
{
    const PdfBuffer reply = pdf_buffer::pdfBufferFromJson(readFixture("pdf_buffer"));
    const QByteArray file = reply.pdfServerBuffer.bytes();
    EXPECT_EQ(static_cast<std::size_t>(file.size()), reply.pdfServerBuffer.data.size());
    EXPECT_TRUE(file.startsWith("%PDF-1.4\n"));
    EXPECT_TRUE(file.endsWith("%%EOF\n"));

    PdfServerBuffer odd;
    // Values outside 0 to 255 are cut to their low eight bits, not refused: 256 is 0x100 and gives
    // 00, 511 is 0x1ff and gives ff, and -1 has all bits set and gives ff.
    odd.data = {0, 127, 128, 255, 256, 511, -1};
    // The length 7 has to be given because the expected bytes contain zeros. Without it the
    // literal would be read as a C string and end before its first byte.
    EXPECT_EQ(odd.bytes(), QByteArray("\x00\x7f\x80\xff\x00\xff\xff", 7));
    EXPECT_TRUE(PdfServerBuffer{}.bytes().isEmpty());
}

// The bytes follow (i * 7) % 256, which runs through 256 different values before repeating, so
// swapped or shifted neighbours are noticed.
TEST(PdfServerBuffer, LargeFileKeepsLengthAndOrder)
{
    Json data = Json::array();
    for (int i = 0; i < 150'000; ++i)
        data.push_back((i * 7) % 256);
    const Json reply = {{"pdfServerBuffer", {{"type", "Buffer"}, {"data", data}}}};
    const PdfBuffer decoded = pdf_buffer::pdfBufferFromJson(reply.dump());
    const QByteArray bytes = decoded.pdfServerBuffer.bytes();
    ASSERT_EQ(bytes.size(), 150'000);
    // The index 149999 times 7 is 1049993, which leaves 137 modulo 256. That is above 127 and
    // would be negative where char is signed, hence the cast before comparing.
    EXPECT_EQ(static_cast<unsigned char>(bytes[149'999]), (149'999 * 7) % 256);
    EXPECT_EQ(decoded.toJson(), reply);
}

// ---- Home figures: the chart's days are written as dates alone.


TEST(VisitGraph, WritesTheDayInTheValuesOwnZone)
{
    // The zone has to stay set while the loop runs, so the object lives until the end of the test.
    // With this zone 2024-03-04T22:30Z is already 12:30 on 5 March locally, so writing the local
    // day would give a wrong result.
    const ScopedTimeZone farEast("Pacific/Kiritimati"); // UTC+14: a conversion would move every day
    const std::pair<const char*, const char*> cases[] = {
        {"2024-03-05T00:00:00.000Z", "2024-03-05"},
        {"2024-03-05", "2024-03-05"},
        {"0987-03-05T10:00:00.000Z", "0987-03-05"},
        {"2024-03-04T22:30:00.000Z", "2024-03-04"},
        {"2024-03-05T03:00:00+05:30", "2024-03-04"}, // 21:30 UTC the day before
        {"2024-03-05T23:59:59.999", "2024-03-05"},
    };
    // A text with Z or an offset is written with its UTC day, and a text without a zone with its
    // local day. That is why 03:00 at +05:30 on 5 March yields 4 March, while 23:59:59.999 without
    // a zone stays on the 5th. The year 0987 must keep its leading zero.
    for (const auto& [text, day] : cases) {
        const Json entry = {{"date", text}, {"count", 4}};
        EXPECT_EQ(VisitGraph::fromJson(entry).toJson(), (Json{{"date", day}, {"count", 4}})) << text;
    }
}

// An empty chart is valid and is written as [], not null. The payment total arrives as the integer
// 5 and leaves as 5.0, while the two counts stay integers.
TEST(DashboardData, FiguresAndEmptyChart)
{
    const DashboardData figures =
        dashboard_data::dashboardDataFromJson(R"({"allPatients": 12, "allPayments": 5, "allWaiting": 0,
                                                  "visitGraph": []})");
    EXPECT_EQ(figures.allPayments, 5.0);
    EXPECT_TRUE(figures.visitGraph.empty());
    EXPECT_EQ(figures.toJson().dump(), R"({"allPatients":12,"allPayments":5.0,"allWaiting":0,"visitGraph":[]})");
}

// ---- Clinic record.

TEST(BusinessInfo, WritesItsKeysInNumberedOrder)
{
    const Json encoded = business_info::businessInfoFromJson(readFixture("business_info")).toJson();
    // Stops the test here if the count is off, since the positions checked below would then be
    // shifted and give many misleading failures.
    ASSERT_EQ(encoded.size(), 112u);
    std::vector<std::string> keys;
    for (const auto& item : encoded.items())
        keys.push_back(item.key());
    // Where the numbering and the grouping of the key tables part ways.
    const std::pair<std::size_t, const char*> positions[] = {
        {1, "_id"},         {20, "profileImage"},       {21, "invoiceWishes"},      {96, "smsLimit"},
        {97, "walletAmount"}, {98, "status"},           {99, "createdAt"},          {100, "updatedAt"},
        {101, "whatsappOnRegister"}, {109, "whatsappSenderId"}, {110, "whatsappLimit"}, {111, "softVersion"},
        {112, "profileLink"},
    };
    // The numbers in the table start at 1 and the vector at 0, so position 20 is read from
    // keys.at(19).
    for (const auto& [number, key] : positions)
        EXPECT_EQ(keys.at(number - 1), key) << number;
}

// Separates the two outputs: toJson() must carry the secrets, because the record is written back
// whole, while toVariantMap() must leave them out. Decoding and reveal() have to return the same
// text that came in.
TEST(BusinessInfo, SecretsAreEncodedButNeverViewed)
{
    const Json source = fixture("business_info");
    const BusinessInfo clinic = BusinessInfo::fromJson(source);
    EXPECT_EQ(clinic.mailPass.reveal(), source["mailPass"]);
    EXPECT_EQ(clinic.toJson()["appAuthId"], source["appAuthId"]);

    const QVariantMap view = clinic.toVariantMap();
    // Of 112 keys, the seven listed in the loop below are left out, which gives 105. An exact
    // count also catches an ordinary key that went missing from the view.
    EXPECT_EQ(view.size(), 112 - 7);
    for (const char* key :
         {"mailNamespace", "mailUser", "mailPass", "appId", "appAuthId", "smsSenderId", "whatsappSenderId"}) {
        EXPECT_FALSE(view.contains(QString::fromUtf8(key))) << key;
        const QString secret = QString::fromStdString(source[key].get<std::string>());
        // The key being absent is not enough: the secret must not turn up under another key
        // either. This loop looks at top-level values only.
        for (const QVariant& value : view)
            EXPECT_NE(value.toString(), secret) << key;
    }
    EXPECT_EQ(view.value(QStringLiteral("businessName")).toString(), QStringLiteral("Amrit Homoeo Care"));
    EXPECT_EQ(view.value(QStringLiteral("profileLink")).toBool(), true);
}

// Whether `secret` is any text anywhere in the view, nested maps and lists included.
bool viewHolds(const QVariant& value, const QString& secret)
{
    // Maps and lists are searched recursively. Other values are compared as a whole through
    // toString(), so a longer text that merely contains the secret does not count as a match.
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        // toMap() returns a new object on each call. Both iterators have to come from this one
        // named copy, or they would belong to different maps.
        return std::any_of(map.cbegin(), map.cend(), [&](const QVariant& v) { return viewHolds(v, secret); });
    }
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return std::any_of(list.cbegin(), list.cend(), [&](const QVariant& v) { return viewHolds(v, secret); });
    }
    return value.toString() == secret;
}

// Covers a password in the outermost record and one inside a nested record. The second matters
// because the outer record's view is built from the inner one, and the password could reappear
// there.
TEST(Records, PasswordsAreWrittenBackButNeverViewed)
{
    struct Case {
        const char* fixture;
        Json::json_pointer at; // where the record holding the password sits in the fixture
        const char* key;
        std::function<Json(const Json&)> roundTrip; // decode and encode the whole fixture
        std::function<QVariantMap(const Json&)> view;
    };
    const std::vector<Case> cases = {
        {"single_staff_info", Json::json_pointer(""), "staffPassword",
            [](const Json& j) { return StaffInfo::fromJson(j).toJson(); },
            [](const Json& j) { return StaffInfo::fromJson(j).toVariantMap(); }},
        {"member_info", Json::json_pointer(""), "memberPassword",
            [](const Json& j) { return MemberInfo::fromJson(j).toJson(); },
            [](const Json& j) { return MemberInfo::fromJson(j).toVariantMap(); }},
        {"appointment", Json::json_pointer("/patient"), "memberPassword",
            [](const Json& j) { return Appointment::fromJson(j).toJson(); },
            [](const Json& j) { return Appointment::fromJson(j).toVariantMap(); }},
        {"payment_transaction", Json::json_pointer("/memberId"), "memberPassword",
            [](const Json& j) { return PaymentTransaction::fromJson(j).toJson(); },
            [](const Json& j) { return PaymentTransaction::fromJson(j).toVariantMap(); }},
    };
    // The test sets its own password and does not rely on the fixtures' values, so the search
    // through the view looks for a text that is distinctive and known to be present in the input.
    const std::string secret = "pbkdf2$60000$c2FsdA$aGFzaA";
    for (const auto& c : cases) {
        Json source = fixture(c.fixture);
        // The key must exist already. Otherwise the assignment would append it at the end of the
        // record, and the comparison with the encoded JSON, which depends on key order, would fail
        // for that reason.
        ASSERT_TRUE(source[c.at].contains(c.key)) << c.fixture;
        source[c.at][c.key] = secret;

        const Json encoded = c.roundTrip(source);
        EXPECT_EQ(encoded, source) << c.fixture << ": every key written back, in order";
        EXPECT_EQ(encoded[c.at][c.key], secret) << c.fixture;

        const QVariantMap view = c.view(source);
        // An empty pointer means the password sits in the outermost record, so the view itself is
        // searched. Otherwise the last part of the pointer, such as patient, names the nested map.
        // This works for pointers one level deep, as in the table.
        const QVariantMap holder = c.at.empty() ? view : view.value(QString::fromStdString(c.at.back())).toMap();
        // A missing nested record would give an empty map, which contains no password either. This
        // check keeps the next one from passing for that reason.
        EXPECT_FALSE(holder.isEmpty()) << c.fixture;
        EXPECT_FALSE(holder.contains(QString::fromUtf8(c.key))) << c.fixture;
        EXPECT_FALSE(viewHolds(view, QString::fromStdString(secret))) << c.fixture;
    }
    // A password of the wrong kind still fails the whole record.
    Json staff = fixture("single_staff_info");
    staff["staffPassword"] = 5;
    EXPECT_THROW(StaffInfo::fromJson(staff), DecodeError);
}

// ---- The view that QML gets.

TEST(Records, VariantMapNestsRecordsAndLeavesAbsentValuesInvalid)
{
    Json visit = fixture("appointment");
    visit["cabinMedicine"] = nullptr;
    const QVariantMap view = Appointment::fromJson(visit).toVariantMap();

    // Pins the number of keys with one optional record set to null. The check below cannot do this
    // itself, because value() gives an invalid QVariant for a missing key as well.
    EXPECT_EQ(view.size(), 47);
    EXPECT_FALSE(view.value(QStringLiteral("cabinMedicine")).isValid());
    const QVariantMap patient = view.value(QStringLiteral("patient")).toMap();
    EXPECT_EQ(patient.value(QStringLiteral("patientCategory")).toMap().value(QStringLiteral("categoryName")),
              QStringLiteral("General OPD"));
    EXPECT_EQ(patient.value(QStringLiteral("dayPrice")).toDouble(), -1.0);
    EXPECT_EQ(patient.value(QStringLiteral("memberRelatives")).toList().size(), 1);

    const QDateTime created = view.value(QStringLiteral("createdAt")).toDateTime();
    // QDateTime compares points in time, so an equal local value would pass the next check. The
    // time spec is therefore tested separately.
    EXPECT_EQ(created.timeSpec(), Qt::UTC);
    EXPECT_EQ(created, QDateTime(QDate(2026, 3, 6), QTime(6, 40, 5), QTimeZone::utc()));
    EXPECT_EQ(view.value(QStringLiteral("checkInNumber")).toLongLong(), 12);
}

} // namespace
} // namespace mivora

// ---- The fast reader beside the strict coder: texts the fast reader could judge differently. Each row is a
// patient whose text is changed; both readers must agree on the verdict, the record and the kinds of numbers
// kept in untyped values.

namespace mivora::fastreader {

// The kinds of every value in a JSON value, in order ("u" unsigned, "i" signed, "r" real, ...).
std::string kindsOf(const Json& value)
{
    // Needed because neither equality nor the dumped text shows a number's kind: a signed 5 and an
    // unsigned 5 compare equal and print alike. For {"a":[5,-5,0.5]} the result is {a:[uir]}.
    switch (value.type()) {
    case Json::value_t::number_unsigned:
        return "u";
    case Json::value_t::number_integer:
        return "i";
    case Json::value_t::number_float:
        return "r";
    case Json::value_t::array: {
        std::string out = "[";
        for (const auto& e : value)
            out += kindsOf(e);
        return out + "]";
    }
    case Json::value_t::object: {
        std::string out = "{";
        for (const auto& [k, v] : value.items())
            out += k + ":" + kindsOf(v);
        return out + "}";
    }
    default:
        // Uses the first letter of the library's type name for the rest: n for null, b for a
        // boolean and s for a string.
        return std::string(value.type_name()).substr(0, 1);
    }
}

struct Agree {
    const char* label;
    // An empty text leaves the patient unchanged, as in the first case. Otherwise it must occur in
    // the compact dump of the fixture, which has no spaces around colons.
    const char* from; // replaced once in the patient's text
    const char* to;
    bool accepted;   // the strict coder's verdict
    // The fast reader alone refuses a text the strict coder accepts (a repeated key with a bad earlier value):
    // the text goes to the strict coder, so the decoders' verdict is still the strict one.
    bool leftToStrict = false;
};

// Googletest finds this overload through the namespace of its argument, so it has to be declared
// in the same namespace as Agree.
void PrintTo(const Agree& c, std::ostream* out)
{
    *out << c.label;
}

// Many rows end in "x": so that the old value is kept under an unknown key. With status 7, the
// text "status":7 becomes "status":1e0,"x":7 and the new value is the one judged. Rows that repeat
// the real key instead let the old value come last and win. In the list of number kinds,
// 18446744073709551615 still fits an unsigned 64-bit integer, while 18446744073709551616 and
// -9223372036854775809 fit no 64-bit integer and are kept as reals.
const Agree agreeCases[] = {
    {"untouched", "", "", true},
    {"number kinds in an untyped list", R"("memberRelatives":[)", R"("memberRelatives":[5,-5,-0,0.5,1e2,18446744073709551615,18446744073709551616,-9223372036854775809,)", true},
    {"escaped key names the field", R"("memberName")", R"("\u006demberName")", true},
    {"escaped key names an optional field", R"("profileLink")", R"("profile\u004cink")", true},
    {"escapes in a text", R"("memberName":")", R"("memberName":"\"A\" \u0041\\ \/)", true},
    {"escape past the first sixteen bytes of a text", R"("memberName":")", R"("memberName":"sixteen bytes in\n)", true},
    {"escaped quote ending a text", R"("memberName":"Rajinder Kumar")", R"("memberName":"Rajinder Kumar\"")", true},
    {"repeated key: the last stands", R"("memberName":)", R"("memberName":"First","memberName":)", true},
    {"repeated key: a bad first value is overwritten", R"("memberName":)", R"("memberName":17,"memberName":)", true,
     true},
    {"repeated key: a bad last value", R"("memberName":)", R"("memberName":"First","memberName":17,"x":)", false},
    {"repeated key in an untyped map", R"("memberRelatives":[)", R"("memberRelatives":[{"a":1,"b":2,"a":"last"},)", true},
    {"repeated key in an untyped map takes another kind", R"("memberRelatives":[)",
     R"("memberRelatives":[{"a":{"b":[1,2]},"c":[3],"a":[{"d":null}],"c":"e"},)", true},
    {"untyped map past its first room, a key repeated after the room grew", R"("memberRelatives":[)",
     R"("memberRelatives":[{"a":1,"b":"a text longer than sixteen bytes","c":[1,{"d":2}],"e":{"f":"g"},"h":null,)"
     R"("i":-2,"b":"the last text, also longer than sixteen bytes","j":0.5,"k":true,"l":[],"m":{}},)", true},
    {"unknown key that starts with a field's key", R"("memberName":)", R"("memberNamex":17,"memberName":)", true},
    {"unknown key that is a field's key and an escaped quote", R"("memberName":)",
     R"("memberName\"":17,"memberName":)", true},
    {"field's key cut short", R"("memberName":)", R"("memberNam":17,"memberName":)", true},
    {"unknown key with nested values", R"("memberName":)", R"("extra":{"a":[1,2,{"b":null}],"c":true},"memberName":)", true},
    {"unknown key with a bad escape", R"("memberName":)", R"("extra":"\x","memberName":)", false},
    {"unknown key with a lone surrogate", R"("memberName":)", R"("extra":"\ud800","memberName":)", false},
    {"unknown key with a real out of range", R"("memberName":)", R"("extra":1e400,"memberName":)", false},
    {"unknown key with a leading zero", R"("memberName":)", R"("extra":01,"memberName":)", false},
    {"unknown key with a bare word", R"("memberName":)", R"("extra":nul,"memberName":)", false},
    {"unknown key with a trailing comma", R"("memberName":)", R"("extra":[1,],"memberName":)", false},
    {"control character in a text", R"("memberName":")", "\"memberName\":\"\t", false},
    {"missing colon", R"("memberName":)", R"("memberName")", false},
    {"integer past the signed range", R"("status":)", R"("status":9223372036854775808,"x":)", false},
    {"negative zero integer", R"("status":)", R"("status":-0,"x":)", true},
    {"exponent in an integer", R"("status":)", R"("status":1e0,"x":)", false},
    {"big integer in a real", R"("dayPrice":)", R"("dayPrice":123456789012345678901234567890,"x":)", true},
    {"tiny real", R"("dayPrice":)", R"("dayPrice":1e-400,"x":)", true},
    {"null for a required text", R"("memberName":)", R"("memberName":null,"x":)", false},
};

class FastReader : public testing::TestWithParam<Agree> {};

// The strict coder sets the standard: its verdict is checked against the table first, then the
// public decoder and finally the fast reader are measured against it. Records are compared as
// objects, as text and by number kind.
TEST_P(FastReader, AgreesWithTheStrictCoder)
{
    const Agree& c = GetParam();
    std::string text = fixture("member_info").dump();
    if (*c.from) {
        const auto at = text.find(c.from);
        // A pattern that no longer occurs in the fixture must fail the test. The case would
        // otherwise have no place at which to make its change.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::strlen(c.from), c.to);
    }
    text = "[" + text + "]";

    std::optional<std::vector<MemberInfo>> strict;
    try {
        strict = decodeListStrict<MemberInfo>(text);
    } catch (const DecodeError&) {
    }
    ASSERT_EQ(strict.has_value(), c.accepted) << text;
    // The decoders the screens use give the strict coder's verdict.
    std::optional<std::vector<MemberInfo>> used;
    try {
        used = member_info::memberInfoFromJson(text);
    } catch (const DecodeError&) {
    }
    ASSERT_EQ(used.has_value(), c.accepted) << text;
    // Both verdicts equal the table's at this point, so a decoded `used` means that `strict` holds
    // a value too.
    if (used) {
        EXPECT_EQ(used->front().toJson().dump(), strict->front().toJson().dump());
        // Catches a number whose kind changed although its text did not, for example an untyped 5
        // kept as signed by one reader and as unsigned by the other.
        EXPECT_EQ(kindsOf(used->front().toJson()), kindsOf(strict->front().toJson()));
    }
    const auto fast = reader::tryDecodeList<MemberInfo>(text);
    if (!reader::available())
        return;
    // An empty result is required in two situations: the text is bad, or the row is marked
    // leftToStrict. In the second, the fast reader stops at the earlier bad value of a repeated
    // key, which the strict coder lets a later value replace.
    ASSERT_EQ(fast.has_value(), c.accepted && !c.leftToStrict) << text;
    if (!fast)
        return;
    ASSERT_EQ(fast->size(), 1u);
    EXPECT_EQ(fast->front(), strict->front());
    EXPECT_EQ(fast->front().toJson().dump(), strict->front().toJson().dump());
    EXPECT_EQ(kindsOf(fast->front().toJson()), kindsOf(strict->front().toJson()));
}

INSTANTIATE_TEST_SUITE_P(Records, FastReader, testing::ValuesIn(agreeCases),
                         [](const testing::TestParamInfo<Agree>& info) {
                             // The label alone forms the name here, since all rows start from the
                             // same fixture. Labels must therefore still differ after punctuation
                             // and spaces have become underscores.
                             std::string name = info.param.label;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// The limit lies at 256 levels. The inserted lists start below level 3, so 253 of them reach 256
// and are accepted, while 254 reach 257 and are refused. The value 5000 is far beyond the limit.
TEST(FastReaderNesting, RefusesPastTheStrictLimitAndKeepsBracketsInTexts)
{
    // Nesting counted as the strict coder counts it: the root list is 1, the record 2, the untyped list 3.
    const auto nested = [](int lists) {
        std::string text = fixture("member_info").dump();
        const std::string key = "\"memberRelatives\":[";
        text.insert(text.find(key) + key.size(), std::string(lists, '[') + std::string(lists, ']') + ",");
        return "[" + text + "]";
    };
    for (const int lists : {253, 254, 5000}) {
        // The lambda is called on the spot to turn "decoded or threw DecodeError" into one
        // constant, which both checks below use.
        const bool strict = [&] {
            try {
                decodeListStrict<MemberInfo>(nested(lists));
                return true;
            } catch (const DecodeError&) {
                return false;
            }
        }();
        EXPECT_EQ(strict, lists == 253) << lists;
        if (reader::available()) {
            // The fast reader must stop at exactly the same depth. A tighter limit would send
            // valid texts to the strict coder, and a looser one would accept what the strict coder
            // refuses.
            EXPECT_EQ(reader::tryDecodeList<MemberInfo>(nested(lists)).has_value(), strict) << lists;
        }
    }
}

TEST(FastReaderLists, RecordsOfUnevenLengthAreAllRead)
{
    // Room for a list is guessed from its first record: a first record far longer or far shorter than the
    // rest must neither lose nor change a record.
    const Json base = fixture("member_info");
    const auto withName = [&base](std::size_t length, int n) {
        Json row = base;
        // The row number in front makes each name unique, so a lost, doubled or reordered record
        // shows in the comparison even when the lengths are equal.
        row["memberName"] = std::to_string(n) + std::string(length, 'n');
        return row;
    };
    // The pairs try a long first record before short ones, a short one before long ones, and all
    // alike. Each list has 40 rows: number 0 with the first length and 1 to 39 with the other.
    for (const auto& [firstLength, restLength] :
         {std::pair<std::size_t, std::size_t>{20000, 1}, {1, 20000}, {1, 1}}) {
        Json rows = Json::array();
        rows.push_back(withName(firstLength, 0));
        for (int n = 1; n < 40; ++n)
            rows.push_back(withName(restLength, n));
        const std::string text = rows.dump();
        const auto strict = decodeListStrict<MemberInfo>(text);
        ASSERT_EQ(strict.size(), 40u);
        // Continues with the next pair and does not leave the test, so the strict coder is still
        // checked on all three lists when the fast reader is not available.
        if (!reader::available())
            continue;
        const auto fast = reader::tryDecodeList<MemberInfo>(text);
        ASSERT_TRUE(fast.has_value()) << firstLength;
        EXPECT_EQ(*fast, strict) << firstLength;
    }
}

} // namespace mivora::fastreader
