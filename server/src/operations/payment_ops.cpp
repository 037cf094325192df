// The custom operations of appointments, payments, the ledger and the pharmacy queue.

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

// ---- appointments and payments ----

Reply giveCaseApp(RequestContext& context)
{
    // The checks down to requireRoomOnDay run before the transaction, so a refused booking writes
    // nothing. The advance, the visit and the chronic change then belong to one transaction.
    ClinicStore& store = context.store();
    const Json& body = context.body;
    const Json patient = requirePatient(store, textMember(body, "memberId"));
    const std::string patientId = idOf(patient);
    const std::string day = dayOf(body, "appointDate");
    // The body's value wins over the patient's own. paySortId falls back to the patient's cabin
    // and not to the cabin chosen here: a body with only patientCabin "C2" for a patient of "C1"
    // gives cabin "C2" and paySortId "C1".
    const std::string cabin = firstText({{&body, "patientCabin"}, {&patient, "cabin"}});
    const std::string paySortId = firstText({{&body, "paySortId"}, {&patient, "cabin"}});
    const std::string category = firstText({{&body, "patientCategory"}, {&patient, "patientCategory"}});
    const double advance = realOf(body, "caseAdvanceAmt");
    if (advance < 0)
        throwValidation("Invalid caseAdvanceAmt");
    // An advance of 0 needs no payment method and makes no ledger entry.
    if (advance > 0)
        requirePaymentMethod(store, textMember(body, "casePaymentMethod"), "Payment Method Required");
    // Any other value means no conversion; it is not an error.
    std::string makeChronicAs = textMember(body, "caseMakeChronic");
    if (makeChronicAs != "BASIC CHRONIC" && makeChronicAs != "ADVANCE CHRONIC")
        makeChronicAs.clear();
    requireRoomOnDay(store, day, "", integerOf(body, "useDayLimit"), "case");

    return store.transaction([&] {
        // Stays empty without an advance. The ledger entry is inserted before the visit because
        // the visit stores its id in caseAppTransaction.
        std::string transactionId;
        if (advance > 0) {
            // body is const, so reading a key with [] is allowed only when the key exists; the
            // memberOf test ensures that. Without a sent time, the current one is used.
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
        // makeChronic throws for a patient who is not ACUTE, which would fail the whole booking,
        // so such a patient is simply left as is.
        if (!makeChronicAs.empty() && textMember(patient, "patientType") == "ACUTE")
            makeChronic(store, patient, makeChronicAs);
        return ok(showRecord(store, Model::Appointment, visit), "Case Appointment Booked Successfully");
    });
}

// Settles a checked-out visit once. The paid mark, the ledger entries, the patient's day price and
// up to two new appointments are written in one transaction, so a visit is not marked paid without
// its entries.
Reply prescriptionPayment(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    const Json visit = requireVisit(store, textMember(body, "appointId"));
    if (visit["isPaymentDone"] == true)
        throwValidation("Payment Already Done");
    if (textMember(visit, "appStatus") != "CHECKOUT")
        throwValidation("Visit Not Checked Out");
    // The patient may be left out of the body and is then taken from the visit. One that is sent
    // must be the visit's own, or the entries would land in another patient's ledger.
    const Json patient = requirePatient(store, firstText({{&body, "patient"}, {&visit, "patient"}}));
    const std::string patientId = idOf(patient);
    if (textMember(visit, "patient") != patientId)
        throwValidation("Appointment of Another Patient");
    // Each of these sections is optional; a null pointer makes the code below skip that part.
    const Json* appData = objectMember(body, "appData");
    const Json* memberInfo = objectMember(body, "memberInfo");
    const Json* debit = objectMember(body, "debitData");
    const Json* credit = objectMember(body, "creditData1");
    const Json* caseApp = objectMember(body, "caseApp");
    const Json* futureApp = objectMember(body, "futureApp");
    const std::string paySortId = firstText({{appData, "paySortId"}, {&visit, "paySortId"}, {&visit, "cabin"}});

    // Everything is checked and converted before the first write.
    Json visitValues{{"isPaymentDone", true}, {"paySortId", paySortId}};
    // Only vialDays is taken from appData, and only dayPrice from memberInfo below; whatever else
    // the form sends in them is ignored. Both pass through requestValues like other request
    // fields.
    if (appData && memberOf(*appData, "vialDays"))
        visitValues.update(requestValues(Model::Appointment, Json{{"vialDays", (*appData)["vialDays"]}}, false));
    const Json patientValues = memberInfo && memberOf(*memberInfo, "dayPrice")
        ? requestValues(Model::MemberInfo, Json{{"dayPrice", (*memberInfo)["dayPrice"]}}, false)
        : Json::object();
    // The debit comes before the credit, and both are stored in that order.
    std::vector<Json> entries;
    if (debit)
        entries.push_back(ledgerValues(*debit, patientId, paySortId, "Debit", "Payment"));
    if (credit) {
        entries.push_back(ledgerValues(*credit, patientId, paySortId, "Credit", "Payment"));
        // back() is the credit just added. Its amount is read after ledgerValues has built the
        // entry, and a method is required only above 0.
        if (entries.back()["transAmount"].get<double>() > 0)
            requirePaymentMethod(store, textMember(entries.back(), "transPaymentMethod"), "Payment Method Required");
    }
    // The case appointment, when there is one, must be pushed first: the transaction below
    // recognises it by index 0.
    std::vector<Json> bookings;
    double caseAdvance = 0;
    std::string caseMethod;
    if (caseApp) {
        const std::string day = dayOf(*caseApp, "appointDate");
        requireRoomOnDay(store, day, "", integerOf(*caseApp, "useDayLimit"), "case");
        // Kept outside the booking because the advance becomes a ledger entry of its own, inserted
        // with the booking.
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
        // Room is asked for in the patient's category here, while the case appointment above
        // passes an empty category and the type "case".
        requireRoomOnDay(store, day, category, integerOf(*futureApp, "useDayLimit"));
        // Both days are compared as dayOf returns them, not as the texts that were sent.
        if (caseApp && dayOf(*caseApp, "appointDate") == day)
            throwValidation("Case and Future Appointment on the Same Day");
        // paySortId follows the cabin here; unlike the case appointment, a paySortId sent in
        // futureApp is not read.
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
            // Copied because the id of the advance may be added to it.
            Json booking = bookings[i];
            // With both appointments booked, index 0 is the case and gets the advance, and index 1
            // does not. With only a future one, index 0 is that visit, and the null caseApp keeps
            // the advance away from it.
            if (caseApp && i == 0 && caseAdvance > 0) {
                Json advance{{"transAmount", caseAdvance},
                    {"transDescription", "CASE APPOINTMENT ADVANCE FOR " + textMember(*caseApp, "appointDate")},
                    {"transPaymentMethod", caseMethod}, {"transDate", textMember(body, "transDate")},
                    {"transTime", memberOf(body, "transTime") ? body["transTime"] : Json(nowTimeNumber())}};
                // Inserted before the booking, which needs the entry's id. The entry goes under
                // the booking's paySortId, not under that of the visit being paid.
                booking["caseAppTransaction"] = idOf(store.insert(Model::MemberTransaction,
                    ledgerValues(advance, patientId, textMember(booking, "paySortId"), "Credit", "Case")));
            }
            store.insert(Model::Appointment, booking);
        }
    });
    return ok(Json{{"_id", idOf(visit)}}, "Payment Saved Successfully");
}

// Records medicine given again without a consultation. The visit is stored as checked out and paid
// but not yet done at the pharmacy, so clearPharmacy can match it while prescriptionPayment
// refuses it.
Reply repeatPrescription(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    const Json* repeat = objectMember(body, "repeatApp");
    if (!repeat)
        throwValidation("Visit Required");
    const Json patient = requirePatient(store, textMember(*repeat, "patient"));
    const std::string patientId = idOf(patient);
    // The order matters: the request's fields come first, dropVisitState then works on them, and
    // the update below overwrites patient, type, day, status and paySortId, so the server's values
    // win over sent ones.
    Json visit = requestValues(Model::Appointment, *repeat, true);
    dropVisitState(visit);
    // Without a date the visit is dated today.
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
    // Nothing has been written up to here, so a bad amount or method leaves no visit behind. The
    // visit and its ledger entries are then stored together.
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

// Answers with a pair: the amount of one chosen credit, then the patient's balance. The ledger
// right is checked before the patient is looked up, so a member without it learns nothing about
// the id.
Reply getPatientBalance(RequestContext& context)
{
    const ClinicStore& store = context.store();
    MemberRights::of(store, *context.session).requireLedger();
    const Json patient = requirePatient(store, textMember(context.body, "memberId"));
    const std::string transactionId = textMember(context.body, "transactionId");
    // These two change together. An active credit of 500 belonging to this patient gives 500 and
    // its id; an unknown id, a debit, an inactive entry or one of another patient leaves 0 and an
    // empty id.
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
    // The order within the array is part of the answer's format, as the two numbers carry no
    // names.
    return ok(Json::array({advance, ledgerBalance(store, idOf(patient), counted)}), "Balance Fetched Successfully");
}

// Answers with a page of ledger entries in which memberId is replaced by the patient's record.
Reply getPayments(RequestContext& context)
{
    const ClinicStore& store = context.store();
    const Json& body = context.body;
    if (const Json* model = memberOf(body, "useModel"); model && *model != "MemberTransaction")
        throwValidation("Invalid Model");
    // A missing or null condition becomes {} and restricts nothing; any other value that is not an
    // object is refused.
    const Json* whereJson = memberOf(body, "useWhere");
    if (whereJson && !whereJson->is_null() && !whereJson->is_object())
        throwValidation("Invalid Query");
    const Where where
        = Where::compile(Model::MemberTransaction, whereJson && whereJson->is_object() ? *whereJson : Json::object());
    const auto sort = parseSort(Model::MemberTransaction, memberOf(body, "useSort"));
    const Paging paging = parsePaging(body);
    // The search is given a row limit taken from the paging, so it need not collect every match.
    const auto rows = store.find(Model::MemberTransaction, where, sort, paging.rowsThrough());
    // The callback writes one entry at a time straight into the page's text. It holds store by
    // reference, which is valid because pageText runs within this function.
    const std::string page
        = pageText(store, Model::MemberTransaction, rows, paging, [&store](std::string& out, const Json& stored) {
              Json shown = showRecord(store, Model::MemberTransaction, stored);
              const Json* patient = store.get(Model::MemberInfo, textMember(stored, "memberId"));
              // An entry whose patient is gone stays in the page with a null memberId.
              shown["memberId"] = patient ? showRecord(store, Model::MemberInfo, *patient) : Json();
              appendJson(out, shown);
          });
    // The page is JSON text already, so okText wraps it without parsing it again.
    return okText(page, messageFor(body, "Fetched Successfully"));
}

// Marks the matching visits as done at the pharmacy. The caller's condition is joined to the
// check-out test with $and, so it can narrow the set but not widen it: asking for appStatus
// "PENDING" matches nothing.
Reply clearPharmacy(RequestContext& context)
{
    ClinicStore& store = context.store();
    const Json& body = context.body;
    if (const Json* model = memberOf(body, "useModel"); model && *model != "Appointment")
        throwValidation("Invalid Model");
    const Json* whereJson = memberOf(body, "useWhere");
    // Unlike in getPayments, an empty condition is refused, since {} would clear every checked-out
    // visit at once.
    if (!whereJson || !whereJson->is_object() || whereJson->empty())
        throwValidation("Invalid Query");
    // Only checked-out visits reach the pharmacy, whatever the condition asks for.
    const Where where = Where::compile(
        Model::Appointment, Json{{"$and", Json::array({*whereJson, Json{{"appStatus", "CHECKOUT"}}})}});
    // Not one transaction with the search: the rows are found first, so a slow pattern holds no write lock.
    const std::size_t changed = store.updateWhere(Model::Appointment, where, Json{{"isPharmacyDone", true}});
    // A count of 0 is still answered as a success.
    return ok(Json{{"modifiedCount", changed}}, "Pharmacy Cleared Successfully");
}

} // namespace mivora::server
