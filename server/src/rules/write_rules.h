#pragma once

// What every write road keeps of a visit's state, a patient's type and file number, and the patient a ledger
// entry or a media record belongs to.

#include "base/json_util.h"
#include "rules/models.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mivora::server {

class ClinicStore;

// The largest file number written as digits alone; longer ones would overflow the next number drawn.
inline constexpr std::int64_t kMaxFileNumber = 999'999'999;
inline constexpr std::size_t kMaxFileNumberLength = 40;
// The clinic's mark (ClinicStore::mark) of the highest file number a registration drew.
inline constexpr const char* kFileNumberMark = "fileNumber";

// A visit's state written through common/insertOne or common/updateOne (`stored` null for an insert):
// "isPaymentDone" is the payment operations' own, "isPharmacyDone" is set on a stored visit only (the pharmacy's
// right is checked with the other rights), "appStatus" is a state of the queue, and a stored visit's state
// changes only between "PENDING" and "CHECKIN". ValidationError otherwise.
void checkVisitStateWrite(const Json* stored, const Json& values);

// The keys of a visit that only the server's operations set; an operation building a visit from a request's
// values drops them before it sets its own.
void dropVisitState(Json& values);

// A patient's type is one of the four; an empty type sent is dropped (the stored or default one stays).
void checkPatientType(Json& values);

// What a file number is compared by: without the blanks around it, letters in capitals, every run of digits
// without its leading zeros, and a number alone without a leading "+" ("01388", "+1388" and "1388" are one
// number, as are "c-2026/5" and "C-2026/5").
std::string fileNumberKey(std::string_view regNo);

// The patient's file number ("regNo" of `values`, when written): at most 40 characters, digits alone at most
// kMaxFileNumber, and held, by its key, by no other live patient than `selfId`. ValidationError otherwise.
void checkFileNumber(const ClinicStore& store, const Json& values, const std::string& selfId);
// A patient keeps the file number it was given: an update that sends a blank "regNo" over a stored number
// leaves the stored one (a form whose File Number was never filled in, as a registration's, erases nothing).
void keepGivenFileNumber(const Json& stored, Json& values);
bool fileNumberTaken(const ClinicStore& store, const std::string& regNo, const std::string& selfId = {});
// Reads what the first write of a patient looks up (the highest file number and the numbers' holders), which the
// store then carries through every write; called when a clinic opens, so that its first registration costs what
// the next ones do.
void prepareFileNumbers(const ClinicStore& store);

// A ledger entry's or a media record's "memberId" (on insert, or when an update sends one) names a patient of
// the clinic; a deleted patient's records stay writable (the register lists entries of patients no longer on
// record), an id no patient ever had is refused (ValidationError "Invalid memberId").
void checkRecordOwner(const ClinicStore& store, Model model, const Json* stored, const Json& values);

} // namespace mivora::server
