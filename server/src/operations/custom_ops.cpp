// The clinic's own operations: check-in, the cabin visit and prescription, payments and the ledger, the
// pharmacy queue, registration, chronic care, the calendar and the home figures.

#include "base/api_error.h"
#include "base/iso_time.h"
#include "base/object_id.h"
#include "operations/common_ops.h"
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

constexpr std::size_t kMaxRubricSuggestions = 25;

std::string idOf(const Json& record)
{
    return textMember(record, "_id");
}

// A live patient, copied (writes invalidate stored pointers).
Json requirePatient(const ClinicStore& store, const std::string& id)
{
    const Json* patient = id.empty() ? nullptr : store.get(Model::MemberInfo, id);
    if (!patient || memberOf(*patient, "status") == nullptr || (*patient)["status"] == 0)
        throwNotFound("Patient Not Found");
    return *patient;
}

Json requireVisit(const ClinicStore& store, const std::string& id)
{
    const Json* visit = id.empty() ? nullptr : store.get(Model::Appointment, id);
    if (!visit || (*visit)["status"] == 0)
        throwNotFound("Appointment Not Found");
    return *visit;
}

// The first non-empty text among the keys of the objects, in order.
std::string firstText(std::initializer_list<std::pair<const Json*, const char*>> sources)
{
    for (const auto& [object, key] : sources) {
        if (!object)
            continue;
        const std::string text = textMember(*object, key);
        if (!text.empty() && text != "null")
            return text;
    }
    return {};
}

const Json* objectMember(const Json& body, const char* key)
{
    const Json* value = memberOf(body, key);
    if (!value || value->is_null())
        return nullptr;
    if (!value->is_object())
        throwValidation(std::string("Invalid ") + key);
    return value;
}

std::string nowClock()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm")).toStdString();
}

std::int64_t nowTimeNumber()
{
    return QTime::currentTime().toString(QStringLiteral("HHmmss")).toLongLong();
}

// A ledger entry of a payment body, ready to insert: the patient and the visit's "paySortId" set by the server.
Json ledgerValues(const Json& entry, const std::string& patientId, const std::string& paySortId,
    const char* defaultType, const char* defaultSource)
{
    Json values = requestValues(Model::MemberTransaction, entry, true);
    values["memberId"] = patientId;
    values["paySortId"] = paySortId;
    if (textMember(values, "transType").empty())
        values["transType"] = defaultType;
    if (textMember(values, "transSource").empty())
        values["transSource"] = defaultSource;
    if (textMember(values, "entryType").empty())
        values["entryType"] = "Service";
    if (!values.contains("transDate"))
        values["transDate"] = localToday();
    if (!values.contains("transTime"))
        values["transTime"] = nowTimeNumber();
    const Json* amount = memberOf(values, "transAmount");
    if (!amount || !amount->is_number() || amount->get<double>() < 0)
        throwValidation("Invalid transAmount");
    return values;
}

// Money taken names a live payment method of the clinic.
void requirePaymentMethod(const ClinicStore& store, const std::string& methodId, const char* message)
{
    const Json* method = methodId.empty() ? nullptr : store.get(Model::PaymentMethod, methodId);
    if (!method || (*method)["status"] != 1)
        throwValidation(message);
}

// ---- check-in ----

Reply patientCheckIn(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    const Json patient = requirePatient(store, textMember(body, "memberId"));
    const std::string patientId = idOf(patient);
    const std::string day = dayOf(body, "appointDate");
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
            if (visitState == "CHECKIN" || visitState == "CABIN")
                throwValidation("Patient Already Checked-In");
            if (visitState == "PENDING")
                booked = *visit;
        }
        if (booked && state == "PENDING")
            throwValidation("Appointment Already Booked");
        Json stored;
        if (booked) {
            stored = store.update(Model::Appointment, idOf(*booked),
                {{"appStatus", "CHECKIN"}, {"checkIn", checkIn}, {"checkInNumber", nextCheckInNumber(store, day)}});
        } else {
            requireRoomOnDay(store, day, category, limit);
            Json values{{"patient", patientId}, {"patientCategory", category}, {"cabin", cabin}, {"entryType", "en"},
                {"appointDate", day}, {"appointTime", textMember(body, "appointTime")}, {"checkIn", checkIn},
                {"appStatus", state}, {"paySortId", cabin}};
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

// The patient's newest checked-out visit other than `exceptId`, optionally only one with a cabin dose. With
// `beforeExcept` only visits older than `exceptId` count: the edit of a visit prices from the one before it.
Json previousVisit(const ClinicStore& store, const std::string& patientId, const std::string& exceptId, bool withDose,
    bool beforeExcept = false)
{
    static const Json newestFirst{{"appointDate", -1}, {"cabinOut", -1}};
    const auto sort = parseSort(Model::Appointment, &newestFirst);
    const auto visits
        = store.find(Model::Appointment, Json{{"patient", patientId}, {"appStatus", "CHECKOUT"}, {"status", 1}}, sort);
    bool passed = !beforeExcept
        || std::none_of(visits.begin(), visits.end(), [&](const Json* visit) { return idOf(*visit) == exceptId; });
    for (const Json* visit : visits) {
        if (idOf(*visit) == exceptId) {
            passed = true;
            continue;
        }
        if (!passed)
            continue;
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
    if (visit && !edit && textMember(*visit, "appStatus") == "CHECKIN") {
        const std::string cabinIn = firstText({{&body, "cabinIn"}});
        visit = store.update(Model::Appointment, appointId,
            {{"appStatus", "CABIN"}, {"cabinIn", cabinIn.empty() ? nowClock() : cabinIn},
                {"attendCabin", firstText({{&body, "attendCabin"}})}});
    }
    Json data
        = Json::array({medicalInfoOf(store, idOf(patient)), previousVisit(store, idOf(patient), appointId, false, edit),
            previousVisit(store, idOf(patient), appointId, true)});
    if (edit)
        data.push_back(visit ? showRecord(store, Model::Appointment, *visit) : Json());
    return ok(data, "Cabin Visit Fetched Successfully");
}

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
    for (const char* key : {"cabinMedicine", "cabinPotency", "cabinPosology", "sachitMedicine", "noOfSachit",
             "sachitPosology", "vialMedicine", "vialRepeat", "vialDays", "appNote", "visitDetails", "giveCaseApp",
             "rubrics1", "rubrics2", "rubrics3", "rubrics4", "rubrics5", "rubrics6", "attendCabin"}) {
        if (const Json* value = memberOf(body, key))
            prescription[key] = *value;
    }
    prescription = requestValues(Model::Appointment, prescription, false);
    for (const char* key : {"cabinMedicine", "cabinPosology", "sachitPosology"}) {
        if (!prescription.contains(key))
            prescription[key] = nullptr;
    }
    for (const char* key : {"cabinPotency", "sachitMedicine", "noOfSachit"}) {
        if (!prescription.contains(key))
            prescription[key] = "";
    }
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
    prices = requestValues(Model::MemberInfo, prices, false);
    const Json* appData = objectMember(body, "appData");
    if (appointId.empty() && !appData)
        throwValidation("Appointment Required");

    return store.transaction([&] {
        std::string visitId = appointId;
        if (visitId.empty()) {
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

const std::array<const char*, 24> kCommonRubrics = {"Anxiety, anticipation, from", "Anger, contradiction, from",
    "Fear, death, of", "Grief, ailments from", "Irritability, morning", "Sadness, evening",
    "Head, pain, forehead, sun, from exposure to", "Head, pain, left side", "Vertigo, rising, on",
    "Nose, coryza, cold air agg.", "Throat, pain, swallowing, on", "Stomach, distension after eating",
    "Stomach, thirst, large quantities", "Abdomen, flatulence, evening", "Rectum, constipation, ineffectual urging",
    "Cough, night agg.", "Back, pain, lumbar region, motion agg.", "Extremities, pain, joints, motion amel.",
    "Extremities, pain, knees, ascending stairs", "Sleep, sleeplessness, thoughts from", "Skin, eruptions, itching",
    "Skin, urticaria, cold air agg.", "Generals, cold, taking a, tendency to", "Generals, warm, room agg."};

Reply searchRubrics(RequestContext& context)
{
    const ClinicStore& store = context.store();
    const QString text = toQString(textMember(context.body, "searchData")).trimmed();
    Json data = Json::array();
    if (text.size() < 3)
        return ok(data, messageFor(context.body, "Fetched Successfully"));
    std::set<std::string> found;
    auto consider = [&](const std::string& rubric) {
        if (!rubric.empty() && found.size() < 1000 && toQString(rubric).contains(text, Qt::CaseInsensitive))
            found.insert(rubric);
    };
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

// The next number of the clinic's chronic series, as "<series>/<number>": the current series goes on until
// its last number, then the oldest waiting one becomes current.
std::string drawChronicNumber(ClinicStore& store)
{
    if (const Json* found = store.findOne(Model::ChronicSeries, Json{{"seriesStatus", "CURRENT"}, {"status", 1}})) {
        const Json current = *found;
        const std::int64_t from = current.value("limitFrom", std::int64_t{0});
        const std::int64_t till = current.value("limitTill", std::int64_t{0});
        const std::string series = textMember(current, "useSeries");
        // A number an old file already holds is passed over.
        std::int64_t next = std::max(current.value("currentlyAt", std::int64_t{0}) + 1, from);
        while (next <= till && fileNumberTaken(store, series + "/" + std::to_string(next)))
            ++next;
        if (next <= till) {
            store.update(Model::ChronicSeries, idOf(current), {{"currentlyAt", next}});
            return series + "/" + std::to_string(next);
        }
        store.update(Model::ChronicSeries, idOf(current), {{"seriesStatus", "COMPLETED"}, {"currentlyAt", till}});
    }
    static const Json oldestFirst{{"createdAt", 1}};
    for (const Json* found : store.find(Model::ChronicSeries, Json{{"seriesStatus", "NEXT"}, {"status", 1}},
             parseSort(Model::ChronicSeries, &oldestFirst))) {
        const Json waiting = *found;
        const std::string series = textMember(waiting, "useSeries");
        const std::int64_t till = waiting.value("limitTill", std::int64_t{0});
        std::int64_t next = waiting.value("limitFrom", std::int64_t{0});
        while (next <= till && fileNumberTaken(store, series + "/" + std::to_string(next)))
            ++next;
        if (next > till) {
            store.update(Model::ChronicSeries, idOf(waiting), {{"seriesStatus", "COMPLETED"}, {"currentlyAt", till}});
            continue;
        }
        store.update(Model::ChronicSeries, idOf(waiting), {{"seriesStatus", "CURRENT"}, {"currentlyAt", next}});
        return series + "/" + std::to_string(next);
    }
    throwValidation("No Chronic Series Available");
}

bool usesChronicSeries(const ClinicStore& store)
{
    const Json* clinic = store.findOne(Model::BusinessInfo, Json{{"status", 1}});
    return clinic && (*clinic)["useChronicSeries"] == true;
}

// Whether a file number is one of the clinic's chronic series ("<series>/<number>", compared by key).
bool isChronicNumber(const ClinicStore& store, const std::string& regNo)
{
    const std::string key = fileNumberKey(regNo);
    const auto slash = key.rfind('/');
    if (slash == std::string::npos || slash + 1 == key.size()
        || key.find_first_not_of("0123456789", slash + 1) != std::string::npos)
        return false;
    const std::string series = key.substr(0, slash);
    for (const Json* found : store.find(Model::ChronicSeries, Json::object())) {
        if (fileNumberKey(textMember(*found, "useSeries")) == series)
            return true;
    }
    return false;
}

// Makes an acute patient chronic: the type, the day, and a file number from the series when the clinic uses them;
// a patient that holds a number of a series already (made chronic before, then set back to acute) keeps it.
Json makeChronic(ClinicStore& store, const Json& patient, const std::string& type)
{
    if (textMember(patient, "patientType") != "ACUTE")
        throwValidation("Patient is Already Chronic");
    // Dated as visits are: the day of the conversion at UTC midnight, so a visit of that day matches it.
    Json values{{"patientType", type}, {"chronicDate", *normalizeDateTime(localToday())}};
    if (usesChronicSeries(store) && !isChronicNumber(store, textMember(patient, "regNo")))
        values["regNo"] = drawChronicNumber(store);
    return store.update(Model::MemberInfo, idOf(patient), values);
}

Reply convertToChronic(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json patient = requirePatient(store, textMember(context.body, "memberId"));
    const Json changed = store.transaction([&] { return makeChronic(store, patient, "BASIC CHRONIC"); });
    return ok(showRecord(store, Model::MemberInfo, changed), "Patient Converted to Chronic Successfully");
}

// ---- registration and medical info ----

// One more than the highest numeric file number held and than the highest the draw gave before (kept by the
// clinic), so no number is given twice, even one since changed or freed.
std::string nextFileNumber(ClinicStore& store)
{
    const std::int64_t mark = store.mark(kFileNumberMark);
    const std::int64_t drawn = std::max<std::int64_t>(1000, mark < kMaxFileNumber ? mark : 0);
    std::int64_t highest = std::max(drawn, store.highestNumber(Model::MemberInfo, "regNo").value_or(0));
    if (highest >= kMaxFileNumber) {
        // A number at or above the range (from before it was kept) is passed over, so the next never overflows.
        highest = drawn;
        for (const Json* patient : store.find(Model::MemberInfo, Json{{"status", 1}})) {
            bool isNumber = false;
            const qlonglong number = toQString(textMember(*patient, "regNo")).toLongLong(&isNumber);
            if (isNumber && number < kMaxFileNumber)
                highest = std::max<std::int64_t>(highest, number);
        }
    }
    std::int64_t next = highest + 1;
    while (fileNumberTaken(store, std::to_string(next)))
        ++next;
    store.raiseMark(kFileNumberMark, next);
    return std::to_string(next);
}

Reply saveNewMember(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    Json values = requestValues(Model::MemberInfo, body, true);
    if (toQString(textMember(values, "memberName")).trimmed().isEmpty())
        throwValidation("Patient Name Required");
    const std::string regNo = toQString(textMember(values, "regNo")).trimmed().toStdString();
    // A typed file number is taken only for an old file of a clinic that registers old files.
    const bool oldFile = textMember(body, "registrationType") == "OLD" && !regNo.empty();
    if (oldFile) {
        const Json* clinic = store.findOne(Model::BusinessInfo, Json{{"status", 1}});
        if (!clinic || (*clinic)["allowOldReg"] != true)
            throwForbidden("Old Registration Not Allowed");
    }
    checkPatientType(values);
    if (oldFile)
        checkFileNumber(store, Json{{"regNo", regNo}}, {});
    const std::string enquiryId = textMember(body, "enquiryId");
    // The first visit is given unless the form's "Give Appointment For Now" was unticked.
    const Json* give = memberOf(body, "giveAppointment");
    if (give && !give->is_null() && !give->is_boolean())
        throwValidation("Invalid giveAppointment");
    const bool dated = !textMember(body, "appointDate").empty();
    const bool firstVisit = dated && !(give && *give == Json(false));
    const std::string day = firstVisit ? dayOf(body, "appointDate") : std::string();
    // Registered on the desk's day, which the form sends as the first visit's day.
    stampRegistrationDay(values, dated ? dayOf(body, "appointDate") : localToday());

    const Json patient = store.transaction([&] {
        values["regNo"] = oldFile ? regNo : nextFileNumber(store);
        const Json stored = store.insert(Model::MemberInfo, values);
        if (firstVisit) {
            const std::string cabin = textMember(stored, "cabin");
            const std::string checkIn = firstText({{&body, "checkIn"}});
            store.insert(Model::Appointment,
                {{"patient", idOf(stored)}, {"patientCategory", textMember(stored, "patientCategory")},
                    {"cabin", cabin}, {"entryType", "en"}, {"appointDate", day},
                    {"appointTime", textMember(body, "appointTime")},
                    {"checkIn", checkIn.empty() ? nowClock() : checkIn}, {"appStatus", "CHECKIN"},
                    {"checkInNumber", nextCheckInNumber(store, day)}, {"paySortId", cabin}});
        }
        if (!enquiryId.empty() && store.get(Model::MemberEnquiry, enquiryId))
            store.update(Model::MemberEnquiry, enquiryId, {{"status", 0}});
        return stored;
    });
    return ok(showRecord(store, Model::MemberInfo, patient), "Patient Registered Successfully");
}

Reply updateMedicalInfo(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json patient = requirePatient(store, textMember(context.body, "patient"));
    store.transaction([&] { saveMedicalInfo(store, idOf(patient), context.body); });
    return ok(medicalInfoOf(store, idOf(patient)), "Medical Info Updated Successfully");
}

// ---- appointments and payments ----

Reply giveCaseApp(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    const Json patient = requirePatient(store, textMember(body, "memberId"));
    const std::string patientId = idOf(patient);
    const std::string day = dayOf(body, "appointDate");
    const std::string cabin = firstText({{&body, "patientCabin"}, {&patient, "cabin"}});
    const std::string paySortId = firstText({{&body, "paySortId"}, {&patient, "cabin"}});
    const std::string category = firstText({{&body, "patientCategory"}, {&patient, "patientCategory"}});
    const double advance = realOf(body, "caseAdvanceAmt");
    if (advance < 0)
        throwValidation("Invalid caseAdvanceAmt");
    if (advance > 0)
        requirePaymentMethod(store, textMember(body, "casePaymentMethod"), "Payment Method Required");
    std::string makeChronicAs = textMember(body, "caseMakeChronic");
    if (makeChronicAs != "BASIC CHRONIC" && makeChronicAs != "ADVANCE CHRONIC")
        makeChronicAs.clear();
    requireRoomOnDay(store, day, "", integerOf(body, "useDayLimit"), "case");

    return store.transaction([&] {
        std::string transactionId;
        if (advance > 0) {
            Json credit{{"memberId", patientId}, {"transDate", textMember(body, "transDate")},
                {"transTime", memberOf(body, "transTime") ? body["transTime"] : Json(nowTimeNumber())},
                {"transAmount", advance}, {"transDescription", "CASE APPOINTMENT ADVANCE FOR " + day},
                {"transType", "Credit"}, {"transSource", "Case"}, {"entryType", "Service"},
                {"transPaymentMethod", textMember(body, "casePaymentMethod")}};
            transactionId = idOf(
                store.insert(Model::MemberTransaction, ledgerValues(credit, patientId, paySortId, "Credit", "Case")));
        }
        const Json visit = store.insert(Model::Appointment,
            {{"patient", patientId}, {"patientCategory", category}, {"cabin", cabin}, {"entryType", "case"},
                {"appointDate", day}, {"appointTime", textMember(body, "appointTime")}, {"appStatus", "PENDING"},
                {"paySortId", paySortId}, {"caseAppTransaction", transactionId}});
        if (!makeChronicAs.empty() && textMember(patient, "patientType") == "ACUTE")
            makeChronic(store, patient, makeChronicAs);
        return ok(showRecord(store, Model::Appointment, visit), "Case Appointment Booked Successfully");
    });
}

Reply prescriptionPayment(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    const Json visit = requireVisit(store, textMember(body, "appointId"));
    if (visit["isPaymentDone"] == true)
        throwValidation("Payment Already Done");
    if (textMember(visit, "appStatus") != "CHECKOUT")
        throwValidation("Visit Not Checked Out");
    const Json patient = requirePatient(store, firstText({{&body, "patient"}, {&visit, "patient"}}));
    const std::string patientId = idOf(patient);
    if (textMember(visit, "patient") != patientId)
        throwValidation("Appointment of Another Patient");
    const Json* appData = objectMember(body, "appData");
    const Json* memberInfo = objectMember(body, "memberInfo");
    const Json* debit = objectMember(body, "debitData");
    const Json* credit = objectMember(body, "creditData1");
    const Json* caseApp = objectMember(body, "caseApp");
    const Json* futureApp = objectMember(body, "futureApp");
    const std::string paySortId = firstText({{appData, "paySortId"}, {&visit, "paySortId"}, {&visit, "cabin"}});

    // Everything is checked and converted before the first write.
    Json visitValues{{"isPaymentDone", true}, {"paySortId", paySortId}};
    if (appData && memberOf(*appData, "vialDays"))
        visitValues.update(requestValues(Model::Appointment, Json{{"vialDays", (*appData)["vialDays"]}}, false));
    const Json patientValues = memberInfo && memberOf(*memberInfo, "dayPrice")
        ? requestValues(Model::MemberInfo, Json{{"dayPrice", (*memberInfo)["dayPrice"]}}, false)
        : Json::object();
    std::vector<Json> entries;
    if (debit)
        entries.push_back(ledgerValues(*debit, patientId, paySortId, "Debit", "Payment"));
    if (credit) {
        entries.push_back(ledgerValues(*credit, patientId, paySortId, "Credit", "Payment"));
        if (entries.back()["transAmount"].get<double>() > 0)
            requirePaymentMethod(store, textMember(entries.back(), "transPaymentMethod"), "Payment Method Required");
    }
    std::vector<Json> bookings;
    double caseAdvance = 0;
    std::string caseMethod;
    if (caseApp) {
        const std::string day = dayOf(*caseApp, "appointDate");
        requireRoomOnDay(store, day, "", integerOf(*caseApp, "useDayLimit"), "case");
        caseAdvance = realOf(*caseApp, "caseAdvanceAmt");
        if (caseAdvance < 0)
            throwValidation("Invalid caseAdvanceAmt");
        caseMethod = textMember(*caseApp, "casePaymentMethod");
        if (caseAdvance > 0)
            requirePaymentMethod(store, caseMethod, "Case Appointment Payment Method Required");
        bookings.push_back({{"patient", patientId},
            {"patientCategory", firstText({{caseApp, "patientCategory"}, {&patient, "patientCategory"}})},
            {"cabin", firstText({{caseApp, "cabin"}, {&patient, "cabin"}})}, {"entryType", "case"},
            {"appointDate", day}, {"appointTime", textMember(*caseApp, "appointTime")}, {"appStatus", "PENDING"},
            {"paySortId", firstText({{caseApp, "paySortId"}, {&patient, "cabin"}})}});
    }
    if (futureApp) {
        const std::string day = dayOf(*futureApp, "appointDate");
        const std::string category = firstText({{futureApp, "patientCategory"}, {&patient, "patientCategory"}});
        requireRoomOnDay(store, day, category, integerOf(*futureApp, "useDayLimit"));
        if (caseApp && dayOf(*caseApp, "appointDate") == day)
            throwValidation("Case and Future Appointment on the Same Day");
        bookings.push_back({{"patient", patientId}, {"patientCategory", category},
            {"cabin", firstText({{futureApp, "cabin"}, {&patient, "cabin"}})}, {"entryType", "en"},
            {"appointDate", day}, {"appointTime", textMember(*futureApp, "appointTime")}, {"appStatus", "PENDING"},
            {"paySortId", firstText({{futureApp, "cabin"}, {&patient, "cabin"}})}});
    }

    store.transaction([&] {
        store.update(Model::Appointment, idOf(visit), visitValues);
        if (!patientValues.empty())
            store.update(Model::MemberInfo, patientId, patientValues);
        for (const Json& entry : entries)
            store.insert(Model::MemberTransaction, entry);
        for (std::size_t i = 0; i < bookings.size(); ++i) {
            Json booking = bookings[i];
            if (caseApp && i == 0 && caseAdvance > 0) {
                Json advance{{"transAmount", caseAdvance},
                    {"transDescription", "CASE APPOINTMENT ADVANCE FOR " + textMember(*caseApp, "appointDate")},
                    {"transPaymentMethod", caseMethod}, {"transDate", textMember(body, "transDate")},
                    {"transTime", memberOf(body, "transTime") ? body["transTime"] : Json(nowTimeNumber())}};
                booking["caseAppTransaction"] = idOf(store.insert(Model::MemberTransaction,
                    ledgerValues(advance, patientId, textMember(booking, "paySortId"), "Credit", "Case")));
            }
            store.insert(Model::Appointment, booking);
        }
    });
    return ok(Json{{"_id", idOf(visit)}}, "Payment Saved Successfully");
}

Reply repeatPrescription(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    const Json* repeat = objectMember(body, "repeatApp");
    if (!repeat)
        throwValidation("Visit Required");
    const Json patient = requirePatient(store, textMember(*repeat, "patient"));
    const std::string patientId = idOf(patient);
    Json visit = requestValues(Model::Appointment, *repeat, true);
    dropVisitState(visit);
    const std::string day = textMember(*repeat, "appointDate").empty() ? localToday() : dayOf(*repeat, "appointDate");
    const std::string paySortId = firstText({{repeat, "paySortId"}, {repeat, "cabin"}, {&patient, "cabin"}});
    visit.update(Json{{"patient", patientId}, {"entryType", "repeat"}, {"appointDate", day}, {"appStatus", "CHECKOUT"},
        {"isPaymentDone", true}, {"isPharmacyDone", false}, {"paySortId", paySortId}});
    std::vector<Json> entries;
    if (const Json* debit = objectMember(body, "debitData"))
        entries.push_back(ledgerValues(*debit, patientId, paySortId, "Debit", "Repeat"));
    if (const Json* credit = objectMember(body, "creditData1")) {
        entries.push_back(ledgerValues(*credit, patientId, paySortId, "Credit", "Repeat"));
        if (entries.back()["transAmount"].get<double>() > 0)
            requirePaymentMethod(store, textMember(entries.back(), "transPaymentMethod"), "Payment Method Required");
    }
    const Json stored = store.transaction([&] {
        // The token is the server's, drawn as at check-in.
        visit["checkInNumber"] = nextCheckInNumber(store, day);
        Json saved = store.insert(Model::Appointment, visit);
        for (const Json& entry : entries)
            store.insert(Model::MemberTransaction, entry);
        return saved;
    });
    return ok(showRecord(store, Model::Appointment, stored), "Repeat Medicine Saved Successfully");
}

Reply getPatientBalance(RequestContext& context)
{
    const ClinicStore& store = context.store();
    MemberRights::of(store, *context.session).requireLedger();
    const Json patient = requirePatient(store, textMember(context.body, "memberId"));
    const std::string transactionId = textMember(context.body, "transactionId");
    double advance = 0;
    std::string counted;
    if (!transactionId.empty()) {
        const Json* entry = store.get(Model::MemberTransaction, transactionId);
        if (entry && (*entry)["status"] == 1 && textMember(*entry, "memberId") == idOf(patient)
            && textMember(*entry, "transType") == "Credit") {
            advance = (*entry)["transAmount"].get<double>();
            counted = transactionId;
        }
    }
    return ok(Json::array({advance, ledgerBalance(store, idOf(patient), counted)}), "Balance Fetched Successfully");
}

Reply getPayments(RequestContext& context)
{
    const ClinicStore& store = context.store();
    const Json& body = context.body;
    if (const Json* model = memberOf(body, "useModel"); model && *model != "MemberTransaction")
        throwValidation("Invalid Model");
    const Json* whereJson = memberOf(body, "useWhere");
    if (whereJson && !whereJson->is_null() && !whereJson->is_object())
        throwValidation("Invalid Query");
    const Where where
        = Where::compile(Model::MemberTransaction, whereJson && whereJson->is_object() ? *whereJson : Json::object());
    const auto sort = parseSort(Model::MemberTransaction, memberOf(body, "useSort"));
    const Paging paging = parsePaging(body);
    const auto rows = store.find(Model::MemberTransaction, where, sort, paging.rowsThrough());
    const std::string page
        = pageText(store, Model::MemberTransaction, rows, paging, [&store](std::string& out, const Json& stored) {
              Json shown = showRecord(store, Model::MemberTransaction, stored);
              const Json* patient = store.get(Model::MemberInfo, textMember(stored, "memberId"));
              shown["memberId"] = patient ? showRecord(store, Model::MemberInfo, *patient) : Json();
              appendJson(out, shown);
          });
    return okText(page, messageFor(body, "Fetched Successfully"));
}

Reply clearPharmacy(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    if (const Json* model = memberOf(body, "useModel"); model && *model != "Appointment")
        throwValidation("Invalid Model");
    const Json* whereJson = memberOf(body, "useWhere");
    if (!whereJson || !whereJson->is_object() || whereJson->empty())
        throwValidation("Invalid Query");
    // Only checked-out visits reach the pharmacy, whatever the condition asks for.
    const Where where = Where::compile(
        Model::Appointment, Json{{"$and", Json::array({*whereJson, Json{{"appStatus", "CHECKOUT"}}})}});
    // Not one transaction with the search: the rows are found first, so a slow pattern holds no write lock.
    const std::size_t changed = store.updateWhere(Model::Appointment, where, Json{{"isPharmacyDone", true}});
    return ok(Json{{"modifiedCount", changed}}, "Pharmacy Cleared Successfully");
}

// ---- calendar, release note, home figures ----

Reply saveCalendar(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    // The year as a whole number or its digits; every weekday given one of the day types.
    const Json* yearValue = memberOf(body, "entryYear");
    std::int64_t year = -1;
    if (yearValue && yearValue->is_number_integer()) {
        year = yearValue->get<std::int64_t>();
    } else if (yearValue && yearValue->is_string()) {
        const std::string& digits = yearValue->get_ref<const std::string&>();
        if (digits.size() == 4
            && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            year = std::stoll(digits);
    }
    if (const WholeRange& years = wholeRangeOf("entryYear"); year < years.lowest || year > years.highest)
        throwValidation("Invalid entryYear");
    static const std::array<const char*, 7> weekdays
        = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    std::array<std::string, 7> kinds;
    for (std::size_t i = 0; i < weekdays.size(); ++i) {
        const Json* kind = memberOf(body, weekdays[i]);
        if (!kind || !isDayType(*kind))
            throwValidation(std::string("Invalid ") + weekdays[i]);
        kinds[i] = kind->get<std::string>();
    }
    const std::size_t days = store.transaction([&] {
        // The year's days held, read once: the date, its record's id and its kind.
        const std::string prefix = std::to_string(year) + "-";
        std::unordered_map<std::string, std::pair<std::string, std::string>> held;
        for (const Json* day : store.find(Model::ClinicCalendar, Json{{"status", 1}})) {
            const std::string date = textMember(*day, "entryDate");
            if (date.rfind(prefix, 0) == 0)
                held.try_emplace(date, idOf(*day), textMember(*day, "entryStatus"));
        }
        std::size_t count = 0;
        for (QDate date(static_cast<int>(year), 1, 1); date.year() == year; date = date.addDays(1), ++count) {
            const std::string day = date.toString(Qt::ISODate).toStdString();
            const std::string& kind = kinds[static_cast<std::size_t>(date.dayOfWeek() - 1)];
            if (const auto existing = held.find(day); existing != held.end()) {
                if (existing->second.second != kind)
                    store.update(Model::ClinicCalendar, existing->second.first, {{"entryStatus", kind}});
            } else {
                store.insert(Model::ClinicCalendar, {{"entryDate", day}, {"entryYear", year}, {"entryStatus", kind}});
            }
        }
        return count;
    });
    return ok(Json{{"days", days}}, "Calendar Saved Successfully");
}

Reply releaseNote(RequestContext& context)
{
    ClinicStore& store = context.store();
    const std::string version = textMember(context.body, "softVersion");
    if (version.empty() || version.size() > 32)
        throwValidation("Invalid softVersion");
    const Json* clinic = store.findOne(Model::BusinessInfo, Json{{"status", 1}});
    if (!clinic)
        throwNotFound("Record Not Found");
    store.update(Model::BusinessInfo, idOf(*clinic), {{"softVersion", version}});
    return ok(Json(), "Release Note Acknowledged");
}

Reply dashboardData(RequestContext& context)
{
    const ClinicStore& store = context.store();
    const std::string today = localToday();
    double payments = 0;
    for (const Json* entry :
        store.find(Model::MemberTransaction, Json{{"transDate", today}, {"transType", "Credit"}, {"status", 1}})) {
        if (const Json* amount = memberOf(*entry, "transAmount"); amount && amount->is_number())
            payments += amount->get<double>();
    }
    const std::size_t waiting = store.count(Model::Appointment,
        Json{{"appointDate", today}, {"status", 1},
            {"$or", Json::array({{{"appStatus", "PENDING"}}, {{"appStatus", "CHECKIN"}}, {{"appStatus", "CABIN"}}})}});
    // Eight days ending today; the chart shows the last seven.
    Json graph = Json::array();
    const QDate first = QDate::fromString(toQString(today), Qt::ISODate).addDays(-7);
    for (int i = 0; i <= 7; ++i) {
        const std::string day = first.addDays(i).toString(Qt::ISODate).toStdString();
        const std::size_t visits = store.count(
            Model::Appointment, Json{{"appointDate", day}, {"status", 1}, {"appStatus", {{"$ne", "PENDING"}}}});
        graph.push_back({{"date", day + "T00:00:00.000Z"}, {"count", visits}});
    }
    return ok(Json{{"allPatients", store.count(Model::MemberInfo, Json{{"status", 1}})},
                  {"allPayments", roundMoney(payments)}, {"allWaiting", waiting}, {"visitGraph", graph}},
        "Dashboard Fetched Successfully");
}

// A writing operation runs whole in one transaction of the clinic: its checks and its writes see one state
// that no other write changes in between (two payments of one visit cannot both pass the check).
Handler writing(Handler handler)
{
    return [handler = std::move(handler)](
               RequestContext& context) { return context.store().transaction([&] { return handler(context); }); };
}

// The rights the screens check before these operations.
RightsCheck requiring(std::initializer_list<const char*> screens, std::initializer_list<const char*> activities)
{
    std::vector<std::string> pages(screens.begin(), screens.end());
    std::vector<std::string> rights(activities.begin(), activities.end());
    return [pages, rights](RequestContext& context) {
        const MemberRights member = MemberRights::of(context.store(), *context.session);
        for (const auto& page : pages)
            member.requirePage(page);
        for (const auto& right : rights)
            member.requireActivity(right);
    };
}

Handler needing(RightsCheck rights, Handler handler)
{
    return [rights = std::move(rights), handler = std::move(handler)](RequestContext& context) {
        rights(context);
        return handler(context);
    };
}

Handler needing(
    std::initializer_list<const char*> screens, std::initializer_list<const char*> activities, Handler handler)
{
    return needing(requiring(screens, activities), std::move(handler));
}

// A writing operation that adds records: its rights are checked first, and again before a repeat sent with its
// request key is answered.
Operation creating(std::string path, RightsCheck rights, Handler handler)
{
    Operation operation{std::move(path), writing(needing(rights, std::move(handler)))};
    operation.createRights = std::move(rights);
    return operation;
}

bool convertsEnquiry(const Json& body)
{
    const Json* enquiry = memberOf(body, "enquiryId");
    return enquiry && !enquiry->is_null() && !(enquiry->is_string() && enquiry->get_ref<const std::string&>().empty());
}

// A registration needs the add right; an enquiry's conversion is an edit of a live enquiry on its screen.
void saveNewMemberRights(RequestContext& context)
{
    const MemberRights member = MemberRights::of(context.store(), *context.session);
    if (!convertsEnquiry(context.body)) {
        member.requireActivity("add_data");
        return;
    }
    member.requirePage("patientEnquiry");
    member.requireActivity("edit_data");
}

Reply saveNewMemberChecked(RequestContext& context)
{
    if (!convertsEnquiry(context.body))
        return saveNewMember(context);
    const Json& enquiry = context.body["enquiryId"];
    if (!enquiry.is_string() || !isObjectId(enquiry.get_ref<const std::string&>()))
        throwValidation("Invalid enquiryId");
    const Json* stored = context.store().get(Model::MemberEnquiry, enquiry.get<std::string>());
    if (!stored || (*stored)["status"] != Json(1))
        throwNotFound("Enquiry Not Found");
    return saveNewMember(context);
}

Reply releaseNoteChecked(RequestContext& context)
{
    const MemberRights member = MemberRights::of(context.store(), *context.session);
    if (member.levelStatus() != 2 && member.levelStatus() != 3)
        throwForbidden("Only An Administrator Can Change This");
    return releaseNote(context);
}

} // namespace

void registerCustomOperations(OperationRegistry& registry)
{
    registry.add({"custom/dashboardData", dashboardData});
    registry.add({"custom/releaseNote", writing(releaseNoteChecked)});
    registry.add(creating("custom/patientCheckIn", requiring({}, {"add_data"}), patientCheckIn));
    registry.add({"custom/updateCabinVisit", writing(updateCabinVisit)});
    Operation prescription{"custom/savePrescription", writing(savePrescription)};
    prescription.createRights = prescriptionRights;
    registry.add(std::move(prescription));
    registry.add({"custom/searchRubrics", searchRubrics});
    registry.add({"custom/convertToChronic", writing(needing({}, {"edit_data"}, convertToChronic))});
    registry.add({"custom/getPayments", needing({"opdRegister"}, {}, getPayments)});
    registry.add({"custom/updateMedicalInfo", writing(needing({}, {"edit_data"}, updateMedicalInfo))});
    Operation registration = creating("custom/saveNewMember", saveNewMemberRights, saveNewMemberChecked);
    registration.hashesPasswords = true;
    registry.add(std::move(registration));
    registry.add(creating("custom/giveCaseApp", requiring({}, {"add_data"}), giveCaseApp));
    registry.add(creating("custom/repeatPrescription", requiring({}, {"add_data"}), repeatPrescription));
    registry.add({"custom/getPatientBalance", getPatientBalance});
    registry.add(
        creating("custom/prescriptionPayment", requiring({"clinicPayment"}, {"add_data"}), prescriptionPayment));
    registry.add({"custom/clearPharmacy", needing({"clinicPharmacy"}, {}, clearPharmacy)});
    registry.add({"custom/saveCalendar", writing(needing({"packPayments"}, {"add_data"}, saveCalendar))});
}

} // namespace mivora::server
