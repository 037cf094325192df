/*
 * Declares what the custom operations have in common: lookups that turn request ids into stored
 * records, helpers that build ledger and medical values, and the handlers themselves. A handler
 * takes the RequestContext and answers with a Reply, while prescriptionRights returns nothing and
 * so fits RightsCheck instead.
 */
#pragma once

#include "base/json_util.h"
#include "operations/operation.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace mivora::server {

// What the custom operations' files share (custom_ops.cpp, visit_ops.cpp, patient_ops.cpp, payment_ops.cpp).

// Records and values of a request.
std::string idOf(const Json& record);
Json requirePatient(const ClinicStore& store, const std::string& id);
Json requireVisit(const ClinicStore& store, const std::string& id);
// The order of the sources is their precedence, and callers pass a null object for an optional
// part of the body that was not sent.
std::string firstText(std::initializer_list<std::pair<const Json*, const char*>> sources);
const Json* objectMember(const Json& body, const char* key);
std::string nowClock();
std::int64_t nowTimeNumber();
Json ledgerValues(const Json& entry, const std::string& patientId, const std::string& paySortId,
    const char* defaultType, const char* defaultSource);
void requirePaymentMethod(const ClinicStore& store, const std::string& methodId, const char* message);

// A patient's medical record and chronic care.
Json medicalInfoOf(const ClinicStore& store, const std::string& patientId);
void saveMedicalInfo(ClinicStore& store, const std::string& patientId, const Json& body);
// Throws unless the patient is ACUTE. Callers run it inside a transaction, since it may draw a
// series number and then store it on the patient.
Json makeChronic(ClinicStore& store, const Json& patient, const std::string& type);

// The operations registered in custom_ops.cpp.
Reply patientCheckIn(RequestContext& context);
Reply updateCabinVisit(RequestContext& context);
void prescriptionRights(RequestContext& context);
Reply savePrescription(RequestContext& context);
Reply searchRubrics(RequestContext& context);
Reply convertToChronic(RequestContext& context);
Reply saveNewMember(RequestContext& context);
Reply updateMedicalInfo(RequestContext& context);
Reply giveCaseApp(RequestContext& context);
Reply prescriptionPayment(RequestContext& context);
Reply repeatPrescription(RequestContext& context);
Reply getPatientBalance(RequestContext& context);
Reply getPayments(RequestContext& context);
Reply clearPharmacy(RequestContext& context);

} // namespace mivora::server
