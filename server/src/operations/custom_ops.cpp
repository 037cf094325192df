// The clinic's own operations: check-in, the cabin visit and prescription, payments and the ledger, the
// pharmacy queue, registration, chronic care, the calendar and the home figures.

#include "operations/custom_ops.h"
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

// Registers the clinic's own operations and holds the record lookups, defaults and rights wrappers
// around their handlers. registerCustomOperations ties each path to a handler, which takes a
// RequestContext, works on its store and returns a Reply; bad input, absent records and lacking
// rights end a request by throwing. The wrappers nest: writing() opens a store transaction, and
// needing() inside it checks rights before the handler runs, so both see the same state. Some
// handlers, such as those for the calendar, release note and home figures, are here, with checked
// front steps for the release note and for registration.
std::string idOf(const Json& record)
{
    return textMember(record, "_id");
}

// A live patient, copied (writes invalidate stored pointers).
Json requirePatient(const ClinicStore& store, const std::string& id)
{
    // An empty id skips the store and ends in the same "Patient Not Found" as an unknown one.
    const Json* patient = id.empty() ? nullptr : store.get(Model::MemberInfo, id);
    // A patient without a status counts as not found, just like one whose status is 0; other
    // values pass.
    if (!patient || memberOf(*patient, "status") == nullptr || (*patient)["status"] == 0)
        throwNotFound("Patient Not Found");
    return *patient;
}

// Returns a copy, as requirePatient does, so the caller can keep reading the visit after it writes
// to the store. A status of 0 is reported exactly like an unknown or empty id.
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
        // The literal text "null" counts as empty, so the search moves on to the next source.
        if (!text.empty() && text != "null")
            return text;
    }
    return {};
}

// Tells "not given" from "given wrongly": an absent or null key yields nullptr, while a number,
// text or array throws. Callers must test for nullptr. The result is a pointer rather than a copy,
// so body has to outlive it.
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

// The local time as one number, hours first, so later times of a day compare greater. Leading
// zeros drop out: 09:05:07 becomes "090507" and then 90507.
std::int64_t nowTimeNumber()
{
    return QTime::currentTime().toString(QStringLiteral("HHmmss")).toLongLong();
}

// A ledger entry of a payment body, ready to insert: the patient and the visit's "paySortId" set by the server.
Json ledgerValues(const Json& entry, const std::string& patientId, const std::string& paySortId,
    const char* defaultType, const char* defaultSource)
{
    Json values = requestValues(Model::MemberTransaction, entry, true);
    // Set after requestValues so that they replace any memberId or paySortId the body brought
    // along; moving them above would let the sender pick the patient.
    values["memberId"] = patientId;
    values["paySortId"] = paySortId;
    // Defaults fill only what is missing or empty, so a type, source or entry type sent by the
    // caller stands.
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
    // Zero is accepted; a missing, non-numeric or negative amount is refused, so the direction of
    // an entry has to come from transType and not from a sign.
    const Json* amount = memberOf(values, "transAmount");
    if (!amount || !amount->is_number() || amount->get<double>() < 0)
        throwValidation("Invalid transAmount");
    return values;
}

// Money taken names a live payment method of the clinic.
void requirePaymentMethod(const ClinicStore& store, const std::string& methodId, const char* message)
{
    const Json* method = methodId.empty() ? nullptr : store.get(Model::PaymentMethod, methodId);
    // The status must be exactly 1, which is stricter than the "not 0" test for patients and
    // visits. The caller supplies the message because the same check serves different fields.
    if (!method || (*method)["status"] != 1)
        throwValidation(message);
}

namespace {

// ---- calendar, release note, home figures ----

Reply saveCalendar(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    // The year as a whole number or its digits; every weekday given one of the day types.
    const Json* yearValue = memberOf(body, "entryYear");
    // Stays -1 when the year is missing or malformed, leaving the range check below to refuse it
    // along with years out of range.
    std::int64_t year = -1;
    if (yearValue && yearValue->is_number_integer()) {
        year = yearValue->get<std::int64_t>();
    } else if (yearValue && yearValue->is_string()) {
        const std::string& digits = yearValue->get_ref<const std::string&>();
        // Exactly four digits, so signs, blanks and decimals are turned away and stoll can neither
        // throw nor overflow: "2025" passes, "+202" and "25" do not.
        if (digits.size() == 4
            && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            year = std::stoll(digits);
    }
    if (const WholeRange& years = wholeRangeOf("entryYear"); year < years.lowest || year > years.highest)
        throwValidation("Invalid entryYear");
    // Monday must stay first: the position here is the index into kinds, which the loop over the
    // year derives from QDate::dayOfWeek.
    static const std::array<const char*, 7> weekdays
        = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    std::array<std::string, 7> kinds;
    // All seven days are checked before anything is written, so one bad weekday leaves the
    // calendar untouched.
    for (std::size_t i = 0; i < weekdays.size(); ++i) {
        const Json* kind = memberOf(body, weekdays[i]);
        if (!kind || !isDayType(*kind))
            throwValidation(std::string("Invalid ") + weekdays[i]);
        kinds[i] = kind->get<std::string>();
    }
    const std::size_t days = store.transaction([&] {
        // The year's days held, read once: the date, its record's id and its kind.
        const std::string prefix = std::to_string(year) + "-";
        // Keeps copies of the id and kind, not the found pointers, because the updates and inserts
        // below would invalidate those.
        std::unordered_map<std::string, std::pair<std::string, std::string>> held;
        for (const Json* day : store.find(Model::ClinicCalendar, Json{{"status", 1}})) {
            const std::string date = textMember(*day, "entryDate");
            // If two live records share a date, try_emplace keeps the first one found; only that
            // one is compared and updated.
            if (date.rfind(prefix, 0) == 0)
                held.try_emplace(date, idOf(*day), textMember(*day, "entryStatus"));
        }
        // Counts the days walked, written or not, so the reply says 365 or 366 even when nothing
        // changed.
        std::size_t count = 0;
        for (QDate date(static_cast<int>(year), 1, 1); date.year() == year; date = date.addDays(1), ++count) {
            const std::string day = date.toString(Qt::ISODate).toStdString();
            // dayOfWeek runs from 1 for Monday to 7 for Sunday. For example, 2025-01-01 is a
            // Wednesday: 3 - 1 = 2, and kinds[2] holds Wednesday's type.
            const std::string& kind = kinds[static_cast<std::size_t>(date.dayOfWeek() - 1)];
            if (const auto existing = held.find(day); existing != held.end()) {
                // A day that already has the right kind is not written, so saving the same
                // calendar again changes no record.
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

// Stores the version on the first live clinic record. It checks no rights itself;
// releaseNoteChecked does that before calling it.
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

// Gathers today's credits, today's waiting visits, the live patient count and the visits per day.
// "Today" is the local date, and dates are matched as ISO text.
Reply dashboardData(RequestContext& context)
{
    const ClinicStore& store = context.store();
    const std::string today = localToday();
    double payments = 0;
    for (const Json* entry :
        store.find(Model::MemberTransaction, Json{{"transDate", today}, {"transType", "Credit"}, {"status", 1}})) {
        // Entries without a numeric amount are left out of the sum, which is rounded once, at the
        // end.
        if (const Json* amount = memberOf(*entry, "transAmount"); amount && amount->is_number())
            payments += amount->get<double>();
    }
    const std::size_t waiting = store.count(Model::Appointment,
        Json{{"appointDate", today}, {"status", 1},
            {"$or", Json::array({{{"appStatus", "PENDING"}}, {{"appStatus", "CHECKIN"}}, {{"appStatus", "CABIN"}}})}});
    // Eight days ending today; the chart shows the last seven.
    Json graph = Json::array();
    // With today at 2025-03-10 the first day is 2025-03-03, and i = 7 lands on today again.
    const QDate first = QDate::fromString(toQString(today), Qt::ISODate).addDays(-7);
    for (int i = 0; i <= 7; ++i) {
        const std::string day = first.addDays(i).toString(Qt::ISODate).toStdString();
        // Leaves out visits still PENDING. One at CHECKIN or CABIN today counts both here and in
        // the waiting figure.
        const std::size_t visits = store.count(
            Model::Appointment, Json{{"appointDate", day}, {"status", 1}, {"appStatus", {{"$ne", "PENDING"}}}});
        // The suffix only gives the local date the shape of a timestamp; no time zone conversion
        // takes place.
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
    // Copied into strings the returned check owns: the initializer lists are gone by the time a
    // request arrives. Every page and every right listed must be held, and an empty list asks for
    // nothing.
    std::vector<std::string> pages(screens.begin(), screens.end());
    std::vector<std::string> rights(activities.begin(), activities.end());
    return [pages, rights](RequestContext& context) {
        // Rights are read anew on each request, and the context must carry a session, since it is
        // dereferenced unchecked here.
        const MemberRights member = MemberRights::of(context.store(), *context.session);
        for (const auto& page : pages)
            member.requirePage(page);
        for (const auto& right : rights)
            member.requireActivity(right);
    };
}

// The check's only way to stop the handler is to throw; it returns nothing that is looked at.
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
    // Copies rights into the handler first; the move into createRights must come after, or the
    // wrapped check would be empty.
    Operation operation{std::move(path), writing(needing(rights, std::move(handler)))};
    operation.createRights = std::move(rights);
    return operation;
}

// Absent, null and "" mean a plain registration. Anything else, even the number 0, counts as a
// conversion and is then refused by saveNewMemberChecked if it is no object id. The rights check
// and the handler both ask this function, so they agree on which case they are in.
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

// Runs inside the transaction that creating() opens, so the enquiry found live here is still live
// when saveNewMember writes.
Reply saveNewMemberChecked(RequestContext& context)
{
    if (!convertsEnquiry(context.body))
        return saveNewMember(context);
    const Json& enquiry = context.body["enquiryId"];
    if (!enquiry.is_string() || !isObjectId(enquiry.get_ref<const std::string&>()))
        throwValidation("Invalid enquiryId");
    // The enquiry must have status 1; an unknown one and one with another status give the same
    // reply.
    const Json* stored = context.store().get(Model::MemberEnquiry, enquiry.get<std::string>());
    if (!stored || (*stored)["status"] != Json(1))
        throwNotFound("Enquiry Not Found");
    return saveNewMember(context);
}

// Decides by the member's level, 2 or 3, rather than by a page or activity right, which is why
// requiring() is not used for it.
Reply releaseNoteChecked(RequestContext& context)
{
    const MemberRights member = MemberRights::of(context.store(), *context.session);
    if (member.levelStatus() != 2 && member.levelStatus() != 3)
        throwForbidden("Only An Administrator Can Change This");
    return releaseNote(context);
}

} // namespace

// The wrapping order matters: writing() goes outside needing(), so rights are read in the
// transaction that does the writes. An entry given without needing() or creating() gets no rights
// check from this list, so its handler has to make any it needs.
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
    // Set before the operation is moved into the registry; after the move this local no longer
    // reaches it.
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
