#pragma once

// Rules of the clinic's day that several operations share: tokens, day limits, ledger balances.

#include "base/json_util.h"
#include "rules/models.h"

#include <cstdint>
#include <string>

namespace mivora::server {

class ClinicStore;

// The next check-in token of a day ("yyyy-MM-dd"): one more than the highest "checkInNumber" among the
// day's live visits.
std::int64_t nextCheckInNumber(const ClinicStore& store, const std::string& day);

// Live visits on a day, of one patient category ("" any) and one entry type ("" any).
std::size_t visitsOnDay(
    const ClinicStore& store, const std::string& day, const std::string& category, const std::string& entryType = {});

// LimitError "Day Limit Reached" when a positive limit is already met on that day; ValidationError when the
// calendar marks the day "OFF". A day without a calendar record is not refused.
void requireRoomOnDay(const ClinicStore& store, const std::string& day, const std::string& category, std::int64_t limit,
    const std::string& entryType = {});

// Debits minus credits of a patient's live ledger entries, leaving out the entry `exceptId`.
double ledgerBalance(const ClinicStore& store, const std::string& memberId, const std::string& exceptId = {});
// A ledger entry written through the generic operations that names a payment method names a live one; a
// correction that keeps the entry's method stands.
void checkLedgerPaymentMethod(const ClinicStore& store, const Json* current, const Json& values);

// A body's day value as "yyyy-MM-dd"; ValidationError naming the key otherwise.
std::string dayOf(const Json& body, const char* key);

// A patient added without a registration day is registered on `day` ("yyyy-MM-dd"), dated as visits are (UTC
// midnight), so the register's day filter finds it on the desk's calendar day.
void stampRegistrationDay(Json& values, const std::string& day);

// A body's whole number (a number or its text); `fallback` when absent or empty.
std::int64_t integerOf(const Json& body, const char* key, std::int64_t fallback = 0);
double realOf(const Json& body, const char* key, double fallback = 0.0);

// Values from a request for a model: only its own settable keys, converted (records.h).
Json requestValues(Model model, const Json& values, bool forInsert);

} // namespace mivora::server
