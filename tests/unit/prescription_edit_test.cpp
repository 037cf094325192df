// The edit of a stored visit: the form filled from the visit (a medicine no longer offered leaves only its own
// field empty), the repricing from the visit's or the previous visit's medicine days, and the body of its save.

#include "prescription_rules.h"

#include "../scoped_time_zone.h"

#include <gtest/gtest.h>

#include <cctype>

using mivora::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// GoogleTest accepts only letters, digits and underscores in a parameter's name and wants the
// names of a suite to differ. Any other character becomes an underscore, so "no previous visit,
// paid" turns into "no_previous_visit__paid". Two descriptions that differ only in punctuation
// would clash. Works for any case type with a "what" text.
template <class Case> std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (const char c : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

mivora::CabinMedicine value(const char* id, const char* name)
{
    mivora::CabinMedicine v;
    v.id = id;
    v.valueName = name;
    return v;
}

// A stored visit with every group written.
mivora::Appointment storedVisit()
{
    // The baseline for the prefill cases and the opening test: the expected map in PrefillTable
    // repeats these values, so a change here has to be made there as well.
    mivora::Appointment visit;
    visit.id = "v1";
    visit.appointDate = mivora::DateTime::utc(2026, 3, 5); // as the server stores a visit's day
    visit.cabinMedicine = value("m1", "Sulphur");
    visit.cabinPotency = "200";
    visit.cabinPosology = value("p1", "HS");
    visit.sachitMedicine = "SL";
    visit.noOfSachit = "3";
    visit.sachitPosology = value("s1", "TDS");
    visit.vialMedicine = "Arnica Q";
    visit.vialRepeat = value("r1", "BD");
    visit.vialDays = 14;
    visit.appNote = "After food";
    visit.visitDetails = "Better sleep";
    visit.giveCaseApp = true;
    // One character is too short to be taken over, and the third rubric is left unset, so the
    // second and fourth end up as the only two entries of the prefilled list, without gaps.
    visit.rubrics1 = "A";
    visit.rubrics2 = "Fear, death, of";
    visit.rubrics4 = "Cough, night agg.";
    return visit;
}

// Turns the prefill's list of pairs into a map, so the comparison does not depend on the order in
// which fields are set. A map would silently keep just the last of two values for one name, hence
// the check before each assignment.
std::map<QString, QVariant> fieldsOf(const prescription_rules::EditPrefill& prefill)
{
    std::map<QString, QVariant> fields;
    for (const auto& [name, v] : prefill.fields) {
        EXPECT_FALSE(fields.count(name)) << name.toStdString() << " set twice";
        fields[name] = v;
    }
    return fields;
}

struct PrefillCase {
    const char* what;
    // Null leaves the stored visit as it is. A plain function pointer is enough since the lambdas
    // in the table capture nothing.
    void (*change)(mivora::Appointment&);
    // Ids of the medicines the form offers, not their names; the visit's own is "m1".
    QStringList offered;
    bool acute;
    std::map<QString, QVariant> expected; // the fields that differ from the whole visit's
    // Fields the prefill must not mention at all, which is different from setting them to an empty
    // value through "expected".
    std::vector<QString> untouched;
};

class PrefillTable : public ::testing::TestWithParam<PrefillCase> { };

// The whole visit's fields serve as the starting point; a case then overrides some and removes
// others, so the table lists just the differences.
TEST_P(PrefillTable, FillsEveryFieldFromTheStoredVisit)
{
    const PrefillCase& c = GetParam();
    mivora::Appointment visit = storedVisit();
    if (c.change)
        c.change(visit);
    const auto prefill = prescription_rules::editPrefill(visit, c.offered, c.acute);
    // Medicines and posologies chosen from lists appear as ids ("m1", "p1"), while numbers are
    // given as text, so 14 vial days are expected as "14".
    std::map<QString, QVariant> expected{{u"cabinMedicine"_s, u"m1"_s}, {u"cabinPotency"_s, u"200"_s},
        {u"cabinPosology"_s, u"p1"_s}, {u"sachitMedicine"_s, u"SL"_s}, {u"noOfSachit"_s, u"3"_s},
        {u"sachitPosology"_s, u"s1"_s}, {u"vialMedicine"_s, u"Arnica Q"_s}, {u"vialRepeat"_s, u"r1"_s},
        {u"vialDays"_s, u"14"_s}, {u"appNote"_s, u"After food"_s}, {u"visitDetails"_s, u"Better sleep"_s},
        {u"giveCaseApp"_s, true}};
    for (const auto& [name, v] : c.expected)
        expected[name] = v;
    for (const QString& name : c.untouched)
        expected.erase(name);
    EXPECT_EQ(fieldsOf(prefill), expected);
    // The rubrics of two characters or more, in order; the day as people read it.
    EXPECT_EQ(prefill.rubrics, (QStringList{u"Fear, death, of"_s, u"Cough, night agg."_s}));
    EXPECT_EQ(prefill.visitDate, u"05-Mar-2026"_s);
    // The stored day is that day east and west of UTC.
    for (const char* zone : {"Asia/Kolkata", "UTC", "America/New_York", "America/Los_Angeles", "Australia/Sydney"}) {
        // Declared inside the loop so that one zone ends before the next is set. The stored day is
        // midnight UTC, which in New York is still the evening of 4 March; a plain conversion to
        // local time would show the wrong day.
        const ScopedTimeZone scoped(zone);
        EXPECT_EQ(prescription_rules::editPrefill(visit, c.offered, c.acute).visitDate, u"05-Mar-2026"_s) << zone;
    }
}

// Offering m0 and m2 but not m1 empties the medicine alone; potency and posology still come from
// the visit. An empty offer list gives the same result. For a chronic patient "giveCaseApp" is not
// set, although the visit has it true.
INSTANTIATE_TEST_SUITE_P(Visits, PrefillTable,
    ::testing::Values(PrefillCase{"whole visit of an acute patient", nullptr, {u"m0"_s, u"m1"_s}, true, {}, {}},
        PrefillCase{
            "medicine no longer offered", nullptr, {u"m0"_s, u"m2"_s}, true, {{u"cabinMedicine"_s, QString()}}, {}},
        PrefillCase{"no options at all", nullptr, {}, true, {{u"cabinMedicine"_s, QString()}}, {}},
        PrefillCase{"visit without cabin dose",
            [](mivora::Appointment& v) {
                // The three cabin fields react differently: medicine and potency are set to empty
                // text, while an absent posology is not set at all.
                v.cabinMedicine.reset();
                v.cabinPosology.reset();
                v.cabinPotency.clear();
            },
            {u"m1"_s}, true, {{u"cabinMedicine"_s, QString()}, {u"cabinPotency"_s, QString()}}, {u"cabinPosology"_s}},
        PrefillCase{"posologies and repetition absent",
            [](mivora::Appointment& v) {
                // Absent references leave their fields unset, as with the cabin posology, while
                // the texts and numbers of the same groups are still filled.
                v.sachitPosology.reset();
                v.vialRepeat.reset();
            },
            {u"m1"_s}, true, {}, {u"sachitPosology"_s, u"vialRepeat"_s}},
        PrefillCase{"chronic patient has no case appointment box", nullptr, {u"m1"_s}, false, {}, {u"giveCaseApp"_s}}),
    caseName<PrefillCase>);

// The charges all differ (500, 300, 200), so the amount in a result shows which rule chose it.
mivora::BusinessInfo clinic()
{
    mivora::BusinessInfo c;
    c.acuteConsultation = 500;
    c.acuteDaily = 30;
    c.acuteReactivationDays = 2;
    c.acuteReactivationCharges = 300;
    c.generalVisitCharges = 200;
    return c;
}

struct EditChargeCase {
    const char* what;
    bool paid;
    bool hasPrevious;
    // With -1 the expected day price is the clinic's 30; a 0 is a price of its own and stays 0, so
    // zero must not be read as "not set".
    double dayPrice;
    prescription_rules::Charge expected;
};

class EditChargeTable : public ::testing::TestWithParam<EditChargeCase> { };

// A paid visit is priced from its own medicine days and an unpaid one from the previous visit's,
// with the same dates in both cases. If there is no previous visit, the registration charge
// applies whether the visit is paid or not.
TEST_P(EditChargeTable, RepricesFromTheRightBaseDate)
{
    const EditChargeCase& c = GetParam();
    mivora::MemberInfo patient;
    patient.patientType = "ACUTE";
    patient.dayPrice = c.dayPrice;
    // The edited visit 10 days ago for 7 days: 3 days without medicine, above the limit of 2.
    mivora::Appointment edited;
    // Ten days since the visit less 7 days of medicine leaves 3, just one above the limit of 2, so
    // losing a single day in the count would already change the charge.
    edited.appointDate = mivora::DateTime::utc(2026, 3, 20); // days as the server stores them
    edited.vialDays = 7;
    edited.isPaymentDone = c.paid;
    // The previous visit 20 days ago for 30 days: its medicine still lasts.
    std::optional<mivora::Appointment> previous;
    if (c.hasPrevious) {
        previous.emplace();
        // Thirty days from 10 March reach into April, past 30 March, so there is no gap and the
        // general visit charge of 200 applies.
        previous->appointDate = mivora::DateTime::utc(2026, 3, 10);
        previous->vialDays = 30;
    }
    for (const char* zone : {"Asia/Kolkata", "UTC", "America/New_York", "America/Los_Angeles", "Australia/Sydney"}) {
        const ScopedTimeZone scoped(zone);
        for (const int hour : {0, 10, 23}) {
            // Half past midnight and half past eleven at night test the edges of the local day. In
            // Kolkata 00:30 on 30 March is still 19:00 on 29 March in UTC; counting UTC days would
            // give 9 less 7, which is 2 and no longer above the limit.
            const auto today = mivora::DateTime::local(2026, 3, 30, hour, 30);
            EXPECT_EQ(prescription_rules::editChargeFor(clinic(), patient, previous, edited, today), c.expected)
                << zone << ' ' << hour;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Visits, EditChargeTable,
    ::testing::Values(EditChargeCase{"paid visit counts its own days", true, true, -1,
                          {u"reactivation"_s, u"ACUTE RE-ACTIVATION"_s, 300, 30}},
        EditChargeCase{"unpaid visit counts the previous visit's days", false, true, -1,
            {u"gen_visit_charges"_s, u"GENERAL VISIT"_s, 200, 30}},
        EditChargeCase{
            "no previous visit, paid", true, false, -1, {u"consultation_charges"_s, u"ACUTE REGISTRATION"_s, 500, 30}},
        EditChargeCase{"no previous visit, unpaid, own day price of 0", false, false, 0,
            {u"consultation_charges"_s, u"ACUTE REGISTRATION"_s, 500, 0}}),
    caseName<EditChargeCase>);

// Defaults shared by the save tests: a patient who is not acute and a single rubric. The form
// values are passed in because they are what the cases vary.
prescription_rules::EditSaveInput editInput(Json values)
{
    prescription_rules::EditSaveInput input;
    input.formValues = std::move(values);
    input.acutePatient = false;
    input.rubrics = {u"Fear, death, of"_s};
    input.complaints = u"Cough"_s;
    input.history = u"Asthma"_s;
    input.priceHead = u"gen_visit_charges"_s;
    // The order is patient, entry type, visit id; the save body carries them as "patient",
    // "nowEntryType" and "appointId".
    input.arguments = {u"pat1"_s, u"Edit"_s, u"v1"_s};
    return input;
}

// A form that passes the checks with all three medicine groups filled. "giveCaseApp" is true here
// even though editInput describes a patient who is not acute, so the table shows that the value is
// dropped from the body.
Json wholeForm()
{
    return {{"cabinMedicine", "m1"}, {"cabinPotency", "200"}, {"cabinPosology", "p1"}, {"sachitMedicine", "SL"},
        {"noOfSachit", "3"}, {"sachitPosology", "s1"}, {"vialMedicine", "Arnica Q"}, {"vialRepeat", "r1"},
        {"vialDays", "14"}, {"appNote", ""}, {"visitDetails", ""}, {"giveCaseApp", true}, {"priceValue", "200"},
        {"dayPrice", "30"}, {"discount", "0"}};
}

struct EditSaveCase {
    const char* what;
    Json changes; // over the whole form; null erases
    // Empty means the save is accepted and the body is checked; otherwise the exact message, with
    // no body built.
    QString refusal;
    std::vector<const char*> absent;
    Json present;
};

class EditSaveTable : public ::testing::TestWithParam<EditSaveCase> { };

TEST_P(EditSaveTable, SendsOnlyTheCorrectedPrescription)
{
    const EditSaveCase& c = GetParam();
    Json values = wholeForm();
    // Null is the table's sign for a field that is not in the form, as opposed to one present with
    // empty text; the two can be treated alike or not, so the cases use both.
    for (const auto& [key, v] : c.changes.items()) {
        if (v.is_null())
            values.erase(key);
        else
            values[key] = v;
    }
    const auto built = prescription_rules::editSaveBody(editInput(values));
    EXPECT_EQ(built.refusal, c.refusal);
    // The checks further down read keys of a built body, so a refused save has to stop here.
    if (!c.refusal.isEmpty()) {
        EXPECT_TRUE(built.body.is_null() || built.body.empty());
        return;
    }
    // Never the visit's state, check-out or a new visit; always the edited visit named.
    for (const char* key : {"attendCabin", "appStatus", "cabinOut", "appData", "hideSachit", "giveCaseApp"})
        EXPECT_FALSE(built.body.contains(key)) << key;
    for (const char* key : c.absent)
        EXPECT_FALSE(built.body.contains(key)) << key;
    EXPECT_EQ(built.body["patient"], "pat1");
    EXPECT_EQ(built.body["nowEntryType"], "Edit");
    EXPECT_EQ(built.body["appointId"], "v1");
    EXPECT_EQ(built.body["skipMiddleWare"], true);
    EXPECT_EQ(built.body["complaints"], "Cough");
    EXPECT_EQ(built.body["history"], "Asthma");
    EXPECT_EQ(built.body["priceHead"], "gen_visit_charges");
    // The rubrics are spread over numbered keys. With one rubric the remaining five are still
    // sent, as empty text, rather than left out.
    EXPECT_EQ(built.body["rubrics1"], "Fear, death, of");
    for (const char* key : {"rubrics2", "rubrics3", "rubrics4", "rubrics5", "rubrics6"})
        EXPECT_EQ(built.body[key], "") << key;
    for (const auto& [key, v] : c.present.items())
        EXPECT_EQ(built.body[key], v) << key;
}

// Clearing a medicine works differently per group. Without a cabin medicine all three cabin keys
// are left out; without a sachit medicine an empty "sachitMedicine" is still sent and only count
// and posology are dropped. The details are required just when their medicine is given: an empty
// count is refused in "sachit count missing" but accepted in the case where the sachit medicine is
// missing too.
INSTANTIATE_TEST_SUITE_P(Saves, EditSaveTable,
    ::testing::Values(EditSaveCase{"whole form", Json::object(), {}, {},
                          {{"cabinMedicine", "m1"}, {"sachitMedicine", "SL"}, {"noOfSachit", "3"},
                              {"sachitPosology", "s1"}, {"vialDays", "14"}, {"priceValue", "200"}}},
        EditSaveCase{"sachit cleared keeps an empty medicine", {{"sachitMedicine", ""}}, {},
            {"noOfSachit", "sachitPosology"}, {{"sachitMedicine", ""}}},
        EditSaveCase{"sachit medicine missing is sent empty", {{"sachitMedicine", nullptr}, {"noOfSachit", ""}}, {},
            {"noOfSachit", "sachitPosology"}, {{"sachitMedicine", ""}}},
        EditSaveCase{"cabin cleared leaves its group out", {{"cabinMedicine", nullptr}}, {},
            {"cabinMedicine", "cabinPotency", "cabinPosology"}, Json::object()},
        EditSaveCase{"cabin potency missing", {{"cabinPotency", ""}}, u"Cabin Potency Required"_s, {}, {}},
        EditSaveCase{"cabin posology missing", {{"cabinPosology", nullptr}}, u"Cabin Posology Required"_s, {}, {}},
        EditSaveCase{"sachit count missing", {{"noOfSachit", ""}}, u"No Of Sachit Required"_s, {}, {}},
        EditSaveCase{"sachit posology missing", {{"sachitPosology", nullptr}}, u"Sachit Posology Required"_s, {}, {}}),
    caseName<EditSaveCase>);

// The counterpart to the table above: the same form sends "giveCaseApp" once the patient is acute.
TEST(EditSave, AnAcutePatientSendsTheCaseAppointmentBox)
{
    auto input = editInput(wholeForm());
    input.acutePatient = true;
    EXPECT_EQ(prescription_rules::editSaveBody(input).body["giveCaseApp"], true);
}

TEST(EditOpening, SendsExactlyThePatientTheEditAndTheVisit)
{
    EXPECT_EQ(prescription_rules::editOpenVisitBody({u"pat1"_s, u"Edit"_s, u"v1"_s}),
        (Json{{"patient", "pat1"}, {"entryType", "Edit"}, {"appointId", "v1"}}));
    // The stored visit is position 3; an unreadable one is nothing, the other positions stay read.
    const auto opened = prescription_rules::readOpenedVisit(
        Json::array({{{"complaints", "Cough"}}, nullptr, nullptr, storedVisit().toJson()}));
    // An assertion that stops the test, since the next lines dereference the optional.
    ASSERT_TRUE(opened.edited);
    EXPECT_EQ(opened.edited->vialDays, 14);
    EXPECT_EQ(opened.edited->cabinMedicine->id, "m1");
    // A number where the id should be text makes the visit unreadable. The complaints at position
    // 0 must survive that, so one bad record does not cost the rest of the answer.
    const auto unreadable
        = prescription_rules::readOpenedVisit(Json::array({{{"complaints", "Cough"}}, nullptr, nullptr, {{"_id", 3}}}));
    EXPECT_FALSE(unreadable.edited);
    EXPECT_EQ(unreadable.complaints, u"Cough"_s);
}

TEST(EditVialDays, AnyChargeDaysBelowOnePassEveryWholeNumber)
{
    // Stored values below one give a multiple of 1, which divides any whole number; 13 is among
    // the inputs because a larger multiple such as 10 would refuse it.
    for (const std::int64_t stored : {-7, 0}) {
        mivora::BusinessInfo c;
        c.medicineChargeDays = stored;
        const int multiple = prescription_rules::chargeDaysMultiple(c);
        EXPECT_EQ(multiple, 1);
        for (const char* days : {"0", "1", "10", "13"})
            EXPECT_EQ(prescription_rules::vialDaysFailure(QString::fromLatin1(days), multiple), std::nullopt);
    }
    // Here the multiple is passed directly, without chargeDaysMultiple to correct it. The check
    // has to cope on its own, since a remainder by zero is undefined.
    for (const int raw : {0, -1})
        EXPECT_EQ(prescription_rules::vialDaysFailure(u"10"_s, raw), std::nullopt);
}

} // namespace
