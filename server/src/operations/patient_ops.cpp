// The custom operations of a patient: chronic care, registration and the medical record.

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

} // namespace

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

namespace {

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
    // The range's last numbers are held: none is drawn past it.
    if (next > kMaxFileNumber)
        throwValidation("No File Number Available");
    store.raiseMark(kFileNumberMark, next);
    return std::to_string(next);
}

} // namespace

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

} // namespace mivora::server
