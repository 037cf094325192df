// The custom operations of a visit: check-in, the cabin visit and prescription, rubric suggestions.

#include "base/api_error.h"
#include "base/iso_time.h"
#include "base/object_id.h"
#include "operations/common_ops.h"
#include "operations/custom_ops.h"
#include "query/query.h"
#include "rules/access_rights.h"
#include "rules/calendar_rules.h"
#include "rules/clinic_rules.h"
#include "rules/records.h"
#include "rules/write_rules.h"
#include "server_context.h"
#include "store/clinic_store.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>
#include <utility>

namespace mivora::server {

namespace {

// Carries a visit through its states: booked as PENDING, arrived as CHECKIN, opened as CABIN and
// prescribed as CHECKOUT. patientCheckIn creates the visit or turns a booking into an arrival,
// updateCabinVisit opens it and gathers the earlier history, and savePrescription closes it or,
// for an edit, rewrites a closed one. A visit without an appointment is created and closed by
// savePrescription in one transaction. searchRubrics stands apart: it reads rubrics stored with
// visits and changes nothing.
constexpr std::size_t kMaxRubricSuggestions = 25;

} // namespace

// ---- check-in ----

Reply patientCheckIn(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    const Json patient = requirePatient(store, textMember(body, "memberId"));
    const std::string patientId = idOf(patient);
    const std::string day = dayOf(body, "appointDate");
    // A missing appStatus means a plain booking. CABIN and CHECKOUT are refused here because a
    // visit reaches them through updateCabinVisit and savePrescription.
    const std::string state = textMember(body, "appStatus", "PENDING");
    if (state != "PENDING" && state != "CHECKIN")
        throwValidation("Invalid appStatus");
    const std::string category = firstText({{&body, "patientCategory"}, {&patient, "patientCategory"}});
    const std::string cabin = firstText({{&body, "patientCabin"}, {&patient, "cabin"}});
    const std::int64_t limit = integerOf(body, "useDayLimit");
    const std::string checkIn = state == "CHECKIN" ? firstText({{&body, "checkIn"}}) : std::string();
    if (state == "CHECKIN" && checkIn.empty())
        throwValidation("Check-In Time Required");

    return store.transaction([&] {
        std::optional<Json> booked;
        for (const Json* visit :
            store.find(Model::Appointment, Json{{"patient", patientId}, {"appointDate", day}, {"status", 1}})) {
            const std::string visitState = textMember(*visit, "appStatus");
            // A visit already at CHECKOUT passes, so a patient can come back on the same day; one
            // still at CHECKIN or CABIN blocks both a booking and an arrival.
            if (visitState == "CHECKIN" || visitState == "CABIN")
                throwValidation("Patient Already Checked-In");
            if (visitState == "PENDING")
                booked = *visit;
        }
        if (booked && state == "PENDING")
            throwValidation("Appointment Already Booked");
        Json stored;
        if (booked) {
            // An arrival on a booking changes three fields, so category, cabin and appointment
            // time stay as booked even if the request names others. The room test is skipped
            // because the visit already exists on that day.
            stored = store.update(Model::Appointment, idOf(*booked),
                {{"appStatus", "CHECKIN"}, {"checkIn", checkIn}, {"checkInNumber", nextCheckInNumber(store, day)}});
        } else {
            requireRoomOnDay(store, day, category, limit);
            Json values{{"patient", patientId}, {"patientCategory", category}, {"cabin", cabin}, {"entryType", "en"},
                {"appointDate", day}, {"appointTime", textMember(body, "appointTime")}, {"checkIn", checkIn},
                {"appStatus", state}, {"paySortId", cabin}};
            // Tokens are given on arrival: a booking is stored without one and gets it in the
            // update branch above.
            if (state == "CHECKIN")
                values["checkInNumber"] = nextCheckInNumber(store, day);
            stored = store.insert(Model::Appointment, values);
        }
        const std::string message = state == "CHECKIN"
            ? "Patient Checked-In Successfully, Token " + std::to_string(stored["checkInNumber"].get<std::int64_t>())
            : "Appointment Booked Successfully";
        return ok(showRecord(store, Model::Appointment, stored), message);
    });
}

// ---- cabin visit and prescription ----

Json medicalInfoOf(const ClinicStore& store, const std::string& patientId)
{
    const Json* record = store.findOne(Model::MedicalRecord, Json{{"patient", patientId}, {"status", 1}});
    if (!record)
        return Json();
    return {{"complaints", textMember(*record, "complaints")}, {"history", textMember(*record, "history")}};
}

namespace {

// The patient's newest checked-out visit other than `exceptId`, optionally only one with a cabin dose. With
// `beforeExcept` only visits older than `exceptId` count: the edit of a visit prices from the one before it.
Json previousVisit(const ClinicStore& store, const std::string& patientId, const std::string& exceptId, bool withDose,
    bool beforeExcept = false)
{
    static const Json newestFirst{{"appointDate", -1}, {"cabinOut", -1}};
    const auto sort = parseSort(Model::Appointment, &newestFirst);
    const auto visits
        = store.find(Model::Appointment, Json{{"patient", patientId}, {"appStatus", "CHECKOUT"}, {"status", 1}}, sort);
    // Says whether the walk may return a visit yet. With beforeExcept it starts false and turns
    // true at exceptId; if exceptId is not in the list it starts true, so the newest visit still
    // counts. For visits on 12, 8 and 3 March with exceptId on the 8th, the result is the 3rd with
    // the flag and the 12th without it.
    bool passed = !beforeExcept
        || std::none_of(visits.begin(), visits.end(), [&](const Json* visit) { return idOf(*visit) == exceptId; });
    for (const Json* visit : visits) {
        if (idOf(*visit) == exceptId) {
            passed = true;
            continue;
        }
        if (!passed)
            continue;
        // savePrescription stores null when no cabin medicine is sent, so null here means a visit
        // without a dose.
        if (withDose && (*visit)["cabinMedicine"].is_null())
            continue;
        return showRecord(store, Model::Appointment, *visit);
    }
    return Json();
}

// The ways a prescription page is opened: a queued visit, a queued case visit, a visit without appointment
// (from the register) and the edit of a stored visit.
bool isVisitEntryType(const std::string& entryType)
{
    return entryType == "Cabin" || entryType == "Cabin Case" || entryType == "TOPD" || entryType == "Direct"
        || entryType == "Edit";
}

} // namespace

// Collects what the prescription page needs and, on the way, moves a waiting visit into the cabin.
// TOPD and Direct may come without an appointment id; then nothing is stored until
// savePrescription.
Reply updateCabinVisit(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    const Json patient = requirePatient(store, textMember(body, "patient"));
    const std::string appointId = textMember(body, "appointId");
    const std::string entryType = textMember(body, "entryType");
    if (!isVisitEntryType(entryType))
        throwValidation("Invalid entryType");
    const bool edit = entryType == "Edit";
    // Opening a visit in a cabin is a doctor's: a member of the cabin level.
    if (!edit && MemberRights::of(store, *context.session).levelStatus() != 3)
        throwForbidden("Only A Cabin Member Can Open A Visit");
    if (appointId.empty() && (entryType == "Cabin" || entryType == "Cabin Case" || edit))
        throwValidation("Appointment Required");
    std::optional<Json> visit;
    if (!appointId.empty()) {
        visit = requireVisit(store, appointId);
        if (textMember(*visit, "patient") != idOf(patient))
            throwValidation("Appointment of Another Patient");
    }
    // Only CHECKIN is advanced, so opening the page again on a CABIN visit keeps the first cabinIn
    // and attendCabin. A PENDING visit stays as it is, and savePrescription then refuses to
    // prescribe for it.
    if (visit && !edit && textMember(*visit, "appStatus") == "CHECKIN") {
        const std::string cabinIn = firstText({{&body, "cabinIn"}});
        visit = store.update(Model::Appointment, appointId,
            {{"appStatus", "CABIN"}, {"cabinIn", cabinIn.empty() ? nowClock() : cabinIn},
                {"attendCabin", firstText({{&body, "attendCabin"}})}});
    }
    // Position carries the meaning: medical info, previous visit, previous visit with a cabin dose
    // and, for an edit, the visit itself as a fourth element. An entry that was not found is null,
    // so the others keep their places.
    Json data
        = Json::array({medicalInfoOf(store, idOf(patient)), previousVisit(store, idOf(patient), appointId, false, edit),
            previousVisit(store, idOf(patient), appointId, true)});
    if (edit)
        data.push_back(visit ? showRecord(store, Model::Appointment, *visit) : Json());
    return ok(data, "Cabin Visit Fetched Successfully");
}

// Runs inside savePrescription's transaction and works per key: a string replaces the stored text,
// while null or an absent key leaves it. Sending complaints as "" and history as null therefore
// clears the complaints and keeps the history. With no string sent, no record is created.
void saveMedicalInfo(ClinicStore& store, const std::string& patientId, const Json& body)
{
    Json values = Json::object();
    for (const char* key : {"complaints", "history"}) {
        const Json* value = memberOf(body, key);
        if (value && !value->is_string() && !value->is_null())
            throwValidation(std::string("Invalid ") + key);
        if (value && value->is_string())
            values[key] = *value;
    }
    if (values.empty())
        return;
    if (const Json* record = store.findOne(Model::MedicalRecord, Json{{"patient", patientId}, {"status", 1}})) {
        store.update(Model::MedicalRecord, idOf(*record), values);
    } else {
        values["patient"] = patientId;
        store.insert(Model::MedicalRecord, values);
    }
}

// Correcting a written prescription is an edit of a stored record; writing one is a doctor's, in a cabin.
void prescriptionRights(RequestContext& context)
{
    const MemberRights rights = MemberRights::of(context.store(), *context.session);
    if (textMember(context.body, "nowEntryType") == "Edit")
        rights.requireActivity("edit_data");
    else
        rights.requireCabin();
}

// What the request alone can decide is checked and collected first; the state of the visit is
// judged inside the transaction. The writes there go in order: a new visit if needed, patient
// prices, medical texts and last the prescription.
Reply savePrescription(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    const Json patient = requirePatient(store, textMember(body, "patient"));
    const std::string patientId = idOf(patient);
    const std::string entryType = textMember(body, "nowEntryType");
    if (!isVisitEntryType(entryType))
        throwValidation("Invalid nowEntryType");
    const bool edit = entryType == "Edit";
    const std::string appointId = textMember(body, "appointId");
    if (appointId.empty() && (entryType == "Cabin" || entryType == "Cabin Case" || edit))
        throwValidation("Appointment Required");
    prescriptionRights(context);

    // The prescription's keys of the visit; medicines not sent are cleared.
    Json prescription = Json::object();
    // The list limits what the prescription can change: keys such as patient, appointDate or
    // isPaymentDone are not copied from the request.
    for (const char* key : {"cabinMedicine", "cabinPotency", "cabinPosology", "sachitMedicine", "noOfSachit",
             "sachitPosology", "vialMedicine", "vialRepeat", "vialDays", "appNote", "visitDetails", "giveCaseApp",
             "rubrics1", "rubrics2", "rubrics3", "rubrics4", "rubrics5", "rubrics6", "attendCabin"}) {
        if (const Json* value = memberOf(body, key))
            prescription[key] = *value;
    }
    prescription = requestValues(Model::Appointment, prescription, false);
    // These three are references to medicine values, so they are cleared to null, which
    // previousVisit tests for; the text fields below are cleared to an empty string.
    for (const char* key : {"cabinMedicine", "cabinPosology", "sachitPosology"}) {
        if (!prescription.contains(key))
            prescription[key] = nullptr;
    }
    for (const char* key : {"cabinPotency", "sachitMedicine", "noOfSachit"}) {
        if (!prescription.contains(key))
            prescription[key] = "";
    }
    // An edit keeps the stored appStatus and cabinOut. previousVisit sorts by cabinOut within a
    // day, so a correction does not reorder the visits.
    if (!edit) {
        prescription["appStatus"] = "CHECKOUT";
        const std::string cabinOut = firstText({{&body, "cabinOut"}});
        prescription["cabinOut"] = cabinOut.empty() ? nowClock() : cabinOut;
    }
    Json prices = Json::object();
    for (const char* key : {"priceValue", "dayPrice", "discount", "priceHead"}) {
        if (const Json* value = memberOf(body, key))
            prices[key] = *value;
    }
    // Prices belong to the patient's record, not the visit, so they are checked against MemberInfo
    // and written separately.
    prices = requestValues(Model::MemberInfo, prices, false);
    const Json* appData = objectMember(body, "appData");
    if (appointId.empty() && !appData)
        throwValidation("Appointment Required");

    return store.transaction([&] {
        std::string visitId = appointId;
        if (visitId.empty()) {
            // appData describes a visit that was never queued. Patient and token are set after its
            // values are taken and so override them; the day comes from appData or, when empty
            // there, is today.
            Json values = requestValues(Model::Appointment, *appData, true);
            dropVisitState(values);
            values["patient"] = patientId;
            const std::string day
                = textMember(*appData, "appointDate").empty() ? localToday() : dayOf(*appData, "appointDate");
            values["appointDate"] = day;
            values["checkInNumber"] = nextCheckInNumber(store, day);
            if (textMember(values, "paySortId").empty())
                values["paySortId"] = textMember(values, "cabin");
            visitId = idOf(store.insert(Model::Appointment, values));
        } else {
            const Json visit = requireVisit(store, visitId);
            if (idOf(visit).empty() || textMember(visit, "patient") != patientId)
                throwValidation("Appointment of Another Patient");
            // Stands before the CABIN test so that a paid visit gets the more exact message; an
            // unpaid CHECKOUT visit is still refused by the next test. A closed visit is changed
            // through Edit.
            if (!edit && textMember(visit, "appStatus") == "CHECKOUT" && visit["isPaymentDone"] == true)
                throwValidation("Visit Already Billed");
            // A queued visit is prescribed once it is opened in a cabin, not while it waits.
            if (!edit && textMember(visit, "appStatus") != "CABIN")
                throwValidation("Visit Not In Cabin");
            if (edit && textMember(visit, "appStatus") != "CHECKOUT")
                throwValidation("Visit Not Checked Out");
            if (textMember(visit, "paySortId").empty())
                prescription["paySortId"] = textMember(visit, "cabin");
        }
        if (!prices.empty())
            store.update(Model::MemberInfo, patientId, prices);
        saveMedicalInfo(store, patientId, body);
        store.update(Model::Appointment, visitId, prescription);
        return ok(
            Json{{"_id", visitId}}, edit ? "Prescription Updated Successfully" : "Prescription Saved Successfully");
    });
}

namespace {

// Gives suggestions even before a visit has stored a rubric. The array size must match the
// entries: a larger one would leave null pointers, which searchRubrics cannot turn into strings.
const std::array<const char*, 24> kCommonRubrics = {"Anxiety, anticipation, from", "Anger, contradiction, from",
    "Fear, death, of", "Grief, ailments from", "Irritability, morning", "Sadness, evening",
    "Head, pain, forehead, sun, from exposure to", "Head, pain, left side", "Vertigo, rising, on",
    "Nose, coryza, cold air agg.", "Throat, pain, swallowing, on", "Stomach, distension after eating",
    "Stomach, thirst, large quantities", "Abdomen, flatulence, evening", "Rectum, constipation, ineffectual urging",
    "Cough, night agg.", "Back, pain, lumbar region, motion agg.", "Extremities, pain, joints, motion amel.",
    "Extremities, pain, knees, ascending stairs", "Sleep, sleeplessness, thoughts from", "Skin, eruptions, itching",
    "Skin, urticaria, cold air agg.", "Generals, cold, taking a, tendency to", "Generals, warm, room agg."};

} // namespace

Reply searchRubrics(RequestContext& context)
{
    const ClinicStore& store = context.store();
    const QString text = toQString(textMember(context.body, "searchData")).trimmed();
    Json data = Json::array();
    // The length is measured after trimming, so " ab " counts as 2 and gets an empty list with a
    // success message, without a scan of the visits.
    if (text.size() < 3)
        return ok(data, messageFor(context.body, "Fetched Successfully"));
    // The set drops duplicates and sorts, so the reply holds the first 25 in byte order of at most
    // 1000 collected matches. Spellings that differ only in case both stay.
    std::set<std::string> found;
    auto consider = [&](const std::string& rubric) {
        if (!rubric.empty() && found.size() < 1000 && toQString(rubric).contains(text, Qt::CaseInsensitive))
            found.insert(rubric);
    };
    // The built-in rubrics go first, so the limit of 1000 cannot shut them out. Searching for
    // "pain" matches six of them, in whatever case it is typed.
    for (const char* rubric : kCommonRubrics)
        consider(rubric);
    for (const Json* visit : store.find(Model::Appointment, Json{{"status", 1}})) {
        for (const char* key : {"rubrics1", "rubrics2", "rubrics3", "rubrics4", "rubrics5", "rubrics6"})
            consider(textMember(*visit, key));
    }
    for (const auto& rubric : found) {
        if (data.size() >= kMaxRubricSuggestions)
            break;
        data.push_back(rubric);
    }
    return ok(data, messageFor(context.body, "Fetched Successfully"));
}

} // namespace mivora::server
