// The prescription visit's rules: the charge of a visit, the body of its save with the group refusals, the
// vial-days rule, the last-dose card and which profile links open.

#include "prescription_rules.h"

#include "../scoped_time_zone.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

using mivora::Json;
using prescription_rules::Charge;
using namespace Qt::Literals::StringLiterals;

namespace {

// A test name from a case's description.
template <class Case> std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    // GoogleTest takes only ASCII letters, digits and underscores in a parameter name and wants
    // names unique within a suite. Each other character becomes one underscore, so two
    // descriptions that differ only in punctuation would collide.
    std::string name;
    // The cast to unsigned char is needed because std::isalnum is undefined for a negative char,
    // such as a byte of a UTF-8 text.
    for (const char c : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Prices for the four patient types. Consultation, daily, re-activation limit and re-activation
// charge each differ from type to type, so a charge read from the wrong type's column fails the
// comparison.
mivora::BusinessInfo clinic()
{
    mivora::BusinessInfo c;
    c.acuteConsultation = 500;
    c.acuteDaily = 30;
    c.acuteReactivationDays = 15;
    c.acuteReactivationCharges = 300;
    c.basicConsultation = 1500;
    c.basicDaily = 40;
    c.basicReactivationDays = 30;
    c.basicReactivationCharges = 700;
    c.advanceConsultation = 2500;
    c.advanceDaily = 60;
    c.advanceReactivationDays = 45;
    c.advanceReactivationCharges = 900;
    c.nriConsultation = 5000;
    c.nriDaily = 100;
    c.nriReactivationDays = 60;
    c.nriReactivationCharges = 2000;
    c.generalVisitCharges = 200;
    return c;
}

const mivora::DateTime today = mivora::DateTime::local(2026, 3, 30, 10, 15);

// One priced visit: the patient's stored prices, the previous visit if there was one, how the
// patient enters now, and the charge that must come out.
struct ChargeCase {
    const char* what;
    std::string patientType;
    std::string priceHead; // the patient's own
    // Counts only for a general visit of a known type whose stored head is gen_visit_charges: 120
    // is then charged instead of the clinic's 200. Under another head, such as reactivation at
    // 700, the clinic's 200 stands.
    double priceValue;
    // -1 means the patient has no day price and the clinic's daily one applies. 0 is a real price
    // and is kept: the advance re-activation row expects 0, not 60.
    double dayPrice;
    int previousDaysAgo; // -1: no previous visit
    // Days of medicine given at the previous visit; not read when previousDaysAgo is -1.
    std::int64_t vialDays;
    const char* entryType;
    // In order: price head, label, price of the visit, price per day.
    Charge expected;
};

class ChargeTable : public ::testing::TestWithParam<ChargeCase> { };

TEST_P(ChargeTable, PricesTheVisit)
{
    const ChargeCase& c = GetParam();
    mivora::MemberInfo patient;
    patient.patientType = c.patientType;
    patient.priceHead = c.priceHead;
    patient.priceValue = c.priceValue;
    patient.dayPrice = c.dayPrice;
    std::optional<mivora::Appointment> previous;
    if (c.previousDaysAgo >= 0) {
        // As the server stores a visit's day: its UTC midnight.
        previous.emplace();
        // Counted in calendar days, not in hours, so a daylight saving change between the two
        // dates cannot shift the day: 25 days before 30 March is 5 March.
        const QDate day = QDate(2026, 3, 30).addDays(-c.previousDaysAgo);
        // West of UTC this instant still belongs to the evening before: midnight UTC of 5 March is
        // 19:00 on 4 March in New York. Pricing that read it as a local day would count 26 days
        // instead of 25 and turn the "at the limit" row into a re-activation.
        previous->appointDate = *mivora::DateTime::parseIso(day.toString(Qt::ISODate).toStdString() + "T00:00:00.000Z");
        previous->vialDays = c.vialDays;
    }
    // The same prices east and west of UTC, early and late in the local day.
    for (const char* zone : {"Asia/Kolkata", "UTC", "America/New_York", "America/Los_Angeles", "Australia/Sydney"}) {
        // Held for the whole turn, so that "now" is made and the charge is computed under the same
        // zone.
        const ScopedTimeZone scoped(zone);
        // The early and late times catch a "today" taken in UTC: 00:05 in Kolkata is still 29
        // March there, and 23:55 in Los Angeles is already 31 March.
        for (const auto& [hour, minute] : {std::pair{0, 5}, std::pair{10, 15}, std::pair{23, 55}}) {
            const auto now = mivora::DateTime::local(2026, 3, 30, hour, minute);
            const Charge charge
                = prescription_rules::chargeFor(clinic(), patient, previous, QString::fromLatin1(c.entryType), now);
            EXPECT_EQ(charge, c.expected)
                << zone << ' ' << hour << ':' << minute << " got " << charge.priceHead.toStdString() << ' '
                << charge.label.toStdString() << ' ' << charge.price;
        }
    }
}

// The rows pin the order of the rules. For a known type, no previous visit or a case entry gives a
// registration at the clinic's price. Otherwise the days since the visit less its vial days are
// held against the type's limit: 80 - 30 = 50 is above 45, a re-activation at 900, while 3 - 30 is
// negative, a general visit. An empty or unknown type is a general visit at 0, whatever the
// patient's own price or the days passed.
INSTANTIATE_TEST_SUITE_P(Visits, ChargeTable,
    ::testing::Values(ChargeCase{"first acute visit", "ACUTE", "", 0, -1, -1, 0, "Cabin",
                          {u"consultation_charges"_s, u"ACUTE REGISTRATION"_s, 500, 30}},
        ChargeCase{"first basic visit, own day price", "BASIC CHRONIC", "", 0, 25, -1, 0, "TOPD",
            {u"consultation_charges"_s, u"BASIC CHRONIC REGISTRATION"_s, 1500, 25}},
        ChargeCase{"first advance visit", "ADVANCE CHRONIC", "", 0, -1, -1, 0, "Direct",
            {u"consultation_charges"_s, u"ADVANCE CHRONIC REGISTRATION"_s, 2500, 60}},
        ChargeCase{"first nri visit", "NRI", "", 0, -1, -1, 0, "Cabin",
            {u"consultation_charges"_s, u"NRI REGISTRATION"_s, 5000, 100}},
        ChargeCase{"case visit with a previous one is a registration", "ACUTE", "gen_visit_charges", 150, -1, 100, 0,
            "Cabin Case", {u"consultation_charges"_s, u"ACUTE REGISTRATION"_s, 500, 30}},
        // 10 vial days, limit 15: 25 days ago is 15 days without medicine (not above), 26 is a re-activation.
        ChargeCase{"at the limit", "ACUTE", "consultation_charges", 500, -1, 25, 10, "Cabin",
            {u"gen_visit_charges"_s, u"GENERAL VISIT"_s, 200, 30}},
        ChargeCase{"one day past the limit", "ACUTE", "consultation_charges", 500, -1, 26, 10, "Cabin",
            {u"reactivation"_s, u"ACUTE RE-ACTIVATION"_s, 300, 30}},
        ChargeCase{"medicine still lasting", "BASIC CHRONIC", "reactivation", 700, -1, 3, 30, "TOPD",
            {u"gen_visit_charges"_s, u"GENERAL VISIT"_s, 200, 40}},
        ChargeCase{"general visit at the patient's own price", "BASIC CHRONIC", "gen_visit_charges", 120, -1, 10, 7,
            "Cabin", {u"gen_visit_charges"_s, u"GENERAL VISIT"_s, 120, 40}},
        ChargeCase{"advance re-activation", "ADVANCE CHRONIC", "gen_visit_charges", 120, 0, 80, 30, "Direct",
            {u"reactivation"_s, u"ADVANCE CHRONIC RE-ACTIVATION"_s, 900, 0}},
        ChargeCase{"nri general visit", "NRI", "", 0, -1, 30, 30, "Cabin",
            {u"gen_visit_charges"_s, u"GENERAL VISIT"_s, 200, 100}},
        ChargeCase{"empty type", "", "gen_visit_charges", 120, -1, -1, 0, "Cabin",
            {u"gen_visit_charges"_s, u"GENERAL VISIT"_s, 0, 0}},
        ChargeCase{"unknown type with a previous visit", "VIP", "", 0, -1, 100, 0, "Cabin",
            {u"gen_visit_charges"_s, u"GENERAL VISIT"_s, 0, 0}}),
    caseName<ChargeCase>);

TEST(ChargeDays, BelowOneCountsAsOne)
{
    // Stored values below 1 are raised to 1, so a clinic that has set nothing, or something
    // negative, accepts any number of days.
    for (const auto& [stored, multiple] : std::vector<std::pair<std::int64_t, int>>{{-3, 1}, {0, 1}, {1, 1}, {7, 7}}) {
        mivora::BusinessInfo c;
        c.medicineChargeDays = stored;
        EXPECT_EQ(prescription_rules::chargeDaysMultiple(c), multiple) << stored;
    }
    // A multiple of 1 restricts nothing, so the label names none; the trailing space is part of
    // the expected text.
    EXPECT_EQ(prescription_rules::vialDaysLabel(1), u"Vial No Of Days "_s);
    EXPECT_EQ(prescription_rules::vialDaysLabel(7), u"Vial No Of Days (Multiples of 7)"_s);
    EXPECT_EQ(prescription_rules::vialDaysFailure(u"14"_s, 7), std::nullopt);
    // 10 leaves 3 when divided by 7, while 14 above is twice 7 and passes.
    EXPECT_EQ(prescription_rules::vialDaysFailure(u"10"_s, 7), u"Only multiples of 7 are acceptable"_s);
    EXPECT_EQ(prescription_rules::vialDaysFailure(u"10"_s, 1), std::nullopt);
    // chargeDaysMultiple does not give 0 for the values above, but this function can be handed one
    // directly and must not divide by it.
    EXPECT_EQ(prescription_rules::vialDaysFailure(u"0"_s, 0), std::nullopt);
    EXPECT_EQ(prescription_rules::vialDaysFailure(u"ten"_s, 7), std::nullopt); // the numeric rule speaks
}

TEST(OpenedVisit, ReadsPositionsAndBuildsTheCardOnlyForAWholeDose)
{
    // The reply is read by position, and a null in a place means that part is absent.
    const auto empty = prescription_rules::readOpenedVisit(Json::array({nullptr, nullptr, nullptr}));
    EXPECT_FALSE(empty.hasNotes);
    EXPECT_FALSE(empty.previous);
    EXPECT_FALSE(empty.lastDose);
    // An array that is too short, or a reply that is no array at all, reads like one full of nulls
    // instead of throwing.
    EXPECT_FALSE(prescription_rules::readOpenedVisit(Json::array()).previous);
    EXPECT_FALSE(prescription_rules::readOpenedVisit(Json::object()).hasNotes);

    // Note fields are read leniently: the number under "history" becomes an empty text and does
    // not spoil "complaints" beside it.
    const auto notes
        = prescription_rules::readOpenedVisit(Json::array({{{"complaints", "Cough"}, {"history", 7}}, nullptr}));
    EXPECT_TRUE(notes.hasNotes);
    EXPECT_EQ(notes.complaints, u"Cough"_s);
    EXPECT_EQ(notes.history, QString());
    // The second position is stricter: an "_id" that is a number is an error, not an absent part.
    EXPECT_ANY_THROW(prescription_rules::readOpenedVisit(Json::array({nullptr, {{"_id", 3}}})));

    // The dose is filled in one part at a time, so each check shows which missing part holds the
    // card back. Potency and note alone are not enough; medicine and posology must both be there.
    mivora::Appointment dose;
    dose.appointDate = mivora::DateTime::utc(2026, 3, 7);
    dose.cabinPotency = "200";
    dose.appNote = "Empty stomach";
    EXPECT_FALSE(prescription_rules::doseCardOf(dose));
    dose.cabinMedicine.emplace();
    dose.cabinMedicine->valueName = "Sulphur";
    EXPECT_FALSE(prescription_rules::doseCardOf(dose)); // no posology
    dose.cabinPosology.emplace();
    dose.cabinPosology->valueName = "HS";
    const auto card = prescription_rules::doseCardOf(dose);
    // Stops the test here when there is no card, since the lines below dereference it.
    ASSERT_TRUE(card);
    // The day is the UTC one. Read as local time west of UTC, the same instant would show
    // 06-Mar-2026.
    EXPECT_EQ(card->date, u"07-Mar-2026"_s);
    EXPECT_EQ(card->medicine, u"Sulphur"_s);
    EXPECT_EQ(card->potency, u"200"_s);
    EXPECT_EQ(card->posology, u"HS"_s);
    EXPECT_EQ(card->note, u"Empty stomach"_s);
}

TEST(ProfileLink, OnlyWebAddressesOpen)
{
    for (const auto& [link, opens] :
        std::vector<std::pair<QString, bool>>{{u"https://example.org/p/1"_s, true}, {u"http://clinic.test"_s, true},
            {u"HTTPS://Example.org"_s, true}, {u"javascript:alert(1)"_s, false}, {u"file:///etc/passwd"_s, false},
            {u"mailto:a@b.c"_s, false}, {u"example.org"_s, false}, {u"https://"_s, false}, {QString(), false}}) {
        EXPECT_EQ(prescription_rules::isOpenableLink(link), opens) << link.toStdString();
    }
}

TEST(Age, CountsCalendarYearsMonthsAndDays)
{
    // Whole years run to 20 May 2025, nine whole months to 20 February 2026, and from there it is
    // 15 days to 7 March, as that February has 28 days.
    EXPECT_EQ(prescription_rules::ageText(QDate(1990, 5, 20), QDate(2026, 3, 7)), u"Years: 35, Months: 9, Days: 15"_s);
    EXPECT_EQ(prescription_rules::ageText(QDate(2026, 3, 7), QDate(2026, 3, 7)), u"Years: 0, Months: 0, Days: 0"_s);
    // An invalid birth date gives zeros, the same text as a birth today.
    EXPECT_EQ(prescription_rules::ageText(QDate(), QDate(2026, 3, 7)), u"Years: 0, Months: 0, Days: 0"_s);
}

} // namespace

namespace {

// A complete input around the given form values. The ids all differ, so a value sent under the
// wrong key shows up in the comparisons.
prescription_rules::SaveInput saveInput(Json formValues)
{
    prescription_rules::SaveInput input;
    input.formValues = std::move(formValues);
    input.acutePatient = true;
    // Three of the six places are filled. The texts hold commas themselves, so they have to stay
    // separate entries and cannot be joined and split on commas.
    input.rubrics = {u"Fear, death, of"_s, u"Cough, night agg."_s, u"Vertigo, rising, on"_s};
    input.complaints = u"Cough"_s;
    input.history = u"Asthma"_s;
    input.priceHead = u"consultation_charges"_s;
    // Patient, entry type and appointment id; they go out as "patient", "nowEntryType" and
    // "appointId".
    input.arguments = {u"p1"_s, u"Cabin"_s, u"a1"_s};
    input.staffId = u"s1"_s;
    input.patientCategory = u"c1"_s;
    input.patientCabin = u"s2"_s;
    // Date and time come in as ready texts, so the expected body does not depend on the clock of
    // the machine running the test.
    input.today = u"2026-03-07"_s;
    input.now = u"09:05"_s;
    return input;
}

// A form where only the vial group is filled. Untouched fields are empty in two ways, null or "",
// and both must count as not filled in. "complaints" deliberately differs from the text in
// saveInput, to show which of the two is sent.
Json vialOnly()
{
    return {{"cabinMedicine", nullptr}, {"cabinPotency", ""}, {"cabinPosology", nullptr}, {"sachitMedicine", ""},
        {"noOfSachit", ""}, {"sachitPosology", nullptr}, {"vialMedicine", "SL"}, {"vialRepeat", "r1"},
        {"vialDays", "14"}, {"appNote", ""}, {"visitDetails", ""}, {"complaints", "typed"}, {"giveCaseApp", true},
        {"priceValue", "500.0"}, {"dayPrice", "30.0"}, {"discount", "0.0"}};
}

// One save: what changes in the form, and either the refusal or the keys the body must and must
// not hold.
struct SaveCase {
    const char* what;
    Json changes; // over the vial-only form
    bool hideSachit;
    // Empty when the save must go through. Any other text needs an entry in the test's "named"
    // map, or the lookup there throws.
    const char* refusal;
    // Like "absent", looked at only when the save goes through; refused rows leave both empty.
    std::vector<std::string> sent; // keys of the groups that must be sent
    std::vector<std::string> absent;
};

class SaveTable : public ::testing::TestWithParam<SaveCase> { };

TEST_P(SaveTable, BuildsTheBodyOrRefuses)
{
    const SaveCase& c = GetParam();
    Json form = vialOnly();
    // Replaces only the keys named in the changes; the rest of the vial-only form stays, so a
    // group with a missing part has that part empty rather than absent.
    form.update(c.changes);
    auto input = saveInput(form);
    input.hideSachit = c.hideSachit;
    const auto built = prescription_rules::saveBody(input);
    EXPECT_EQ(built.refusal, QString::fromLatin1(c.refusal));
    // A refusal names the field to fill.
    const std::map<std::string, QString> named{{"Cabin Potency Required", u"cabinPotency"_s},
        {"Cabin Posology Required", u"cabinPosology"_s}, {"No Of Sachit Required", u"noOfSachit"_s},
        {"Sachit Posology Required", u"sachitPosology"_s}};
    // An accepted save must leave the field empty too, so that no input is pointed out without a
    // reason.
    EXPECT_EQ(built.field, *c.refusal ? named.at(c.refusal) : QString());
    if (*c.refusal) {
        // A refused save carries no body at all, not a partial one. The test ends here because the
        // key lookups below need an object.
        EXPECT_TRUE(built.body.is_null());
        return;
    }
    for (const auto& key : c.sent)
        EXPECT_TRUE(built.body.contains(key)) << key;
    for (const auto& key : c.absent)
        EXPECT_FALSE(built.body.contains(key)) << key;
    // The vial fields go out in every accepted save, whichever other groups are sent or dropped.
    EXPECT_EQ(built.body["vialMedicine"], "SL");
    EXPECT_EQ(built.body["vialDays"], "14");
}

// The medicine decides whether its group counts. Without one, or with the text "null", the whole
// group is dropped, even a potency of "200". With one, the potency or count is asked for first,
// then the posology, and only the first gap is reported, cabin before sachit. A hidden sachit
// group is left out before these checks, so its missing count does not refuse the save.
INSTANTIATE_TEST_SUITE_P(Groups, SaveTable,
    ::testing::Values(
        SaveCase{"vial only", Json::object(), false, "", {"vialRepeat"},
            {"cabinMedicine", "cabinPotency", "cabinPosology", "sachitMedicine", "noOfSachit", "sachitPosology"}},
        SaveCase{"whole cabin group", {{"cabinMedicine", "m1"}, {"cabinPotency", "200"}, {"cabinPosology", "p1"}},
            false, "", {"cabinMedicine", "cabinPotency", "cabinPosology"}, {"sachitMedicine"}},
        SaveCase{"cabin without potency, posology set", {{"cabinMedicine", "m1"}, {"cabinPosology", "p1"}}, false,
            "Cabin Potency Required", {}, {}},
        SaveCase{"cabin potency \"null\"", {{"cabinMedicine", "m1"}, {"cabinPotency", "null"}}, false,
            "Cabin Potency Required", {}, {}},
        SaveCase{"cabin without posology", {{"cabinMedicine", "m1"}, {"cabinPotency", "1M"}}, false,
            "Cabin Posology Required", {}, {}},
        SaveCase{"medicine \"null\" is none", {{"cabinMedicine", "null"}, {"cabinPotency", "200"}}, false, "", {},
            {"cabinMedicine", "cabinPotency", "cabinPosology"}},
        SaveCase{"whole sachit group", {{"sachitMedicine", "Nux"}, {"noOfSachit", "3"}, {"sachitPosology", "s1"}},
            false, "", {"sachitMedicine", "noOfSachit", "sachitPosology"}, {"cabinMedicine"}},
        SaveCase{"sachit without count", {{"sachitMedicine", "Nux"}, {"sachitPosology", "s1"}}, false,
            "No Of Sachit Required", {}, {}},
        SaveCase{"sachit without posology", {{"sachitMedicine", "Nux"}, {"noOfSachit", "3"}}, false,
            "Sachit Posology Required", {}, {}},
        SaveCase{"hidden sachit is never sent", {{"sachitMedicine", "Nux"}}, true, "", {},
            {"sachitMedicine", "noOfSachit", "sachitPosology"}},
        SaveCase{"cabin refusal comes before sachit", {{"cabinMedicine", "m1"}, {"sachitMedicine", "Nux"}}, false,
            "Cabin Potency Required", {}, {}}),
    caseName<SaveCase>);

TEST(SaveBody, AddsTheVisitTheRubricsAndTheAppointmentOfToday)
{
    const auto built = prescription_rules::saveBody(saveInput(vialOnly()));
    const Json& body = built.body;
    EXPECT_EQ(body["rubrics1"], "Fear, death, of");
    EXPECT_EQ(body["rubrics3"], "Vertigo, rising, on");
    // Unused rubric places are sent as empty texts, not left out.
    EXPECT_EQ(body["rubrics4"], "");
    EXPECT_EQ(body["rubrics6"], "");
    EXPECT_EQ(body["complaints"], "Cough"); // the controller's text, not the field's
    EXPECT_EQ(body["history"], "Asthma");
    EXPECT_EQ(body["priceHead"], "consultation_charges");
    EXPECT_EQ(body["priceValue"], "500.0");
    EXPECT_EQ(body["giveCaseApp"], true);
    EXPECT_EQ(body["patient"], "p1");
    EXPECT_EQ(body["nowEntryType"], "Cabin");
    EXPECT_EQ(body["appointId"], "a1");
    // The staff member of this visit goes here, while the patient's own cabin, s2, goes into
    // "appData".
    EXPECT_EQ(body["attendCabin"], "s1");
    // The visit being saved is checked out, while the appointment inside "appData" is checked in
    // at the same minute, 09:05.
    EXPECT_EQ(body["appStatus"], "CHECKOUT");
    EXPECT_EQ(body["cabinOut"], "09:05");
    EXPECT_EQ(body["skipMiddleWare"], true);
    // Compared as a whole object, so an extra key fails as well as a missing or wrong one.
    EXPECT_EQ(body["appData"],
        Json({{"patient", "p1"}, {"patientCategory", "c1"}, {"cabin", "s2"}, {"entryType", "en"}, {"isTOpd", false},
            {"appointDate", "2026-03-07"}, {"appointTime", "09:05"}, {"checkIn", "09:05"}, {"cabinIn", "09:05"},
            {"appStatus", "CHECKIN"}}));

    // Only TOPD has a kind of its own and sets the walk-in mark; the direct and case entries share
    // "en" with the plain cabin entry above.
    for (const auto& [entryType, kind, walkIn] : std::vector<std::tuple<QString, std::string, bool>>{
             {u"TOPD"_s, "topd", true}, {u"Direct"_s, "en", false}, {u"Cabin Case"_s, "en", false}}) {
        auto input = saveInput(vialOnly());
        input.arguments.entryType = entryType;
        // The form still says giveCaseApp is true, so its absence from the body comes from this
        // flag alone.
        input.acutePatient = false;
        const Json sent = prescription_rules::saveBody(input).body;
        EXPECT_EQ(sent["appData"]["entryType"], kind);
        EXPECT_EQ(sent["appData"]["isTOpd"], walkIn);
        EXPECT_FALSE(sent.contains("giveCaseApp")) << "only an acute patient is offered a case appointment";
    }
}

} // namespace
