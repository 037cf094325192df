#pragma once

#include "base/json_util.h"
#include "rules/models.h"

#include <optional>
#include <string>
#include <vector>

namespace mivora::server {

class ClinicStore;

// Where values come from: a request's "useData" (only the model's own, settable keys; passwords hashed)
// or the server itself (seeds and custom operations: every stored key, passwords already hashed).
enum class ValueSource { Request, Trusted };

struct CoerceOptions {
    ValueSource source = ValueSource::Request;
    bool forInsert = true;
};

// Every amount a request writes lies below this (ten million rupees, one crore), either way: far above any
// bill, advance or price of an outpatient department, and far below where sums of amounts lose their paise.
inline constexpr double kMaxMoney = 10'000'000.0;

// An amount of money rounded to two decimals half away from zero on the decimal the real stands for (its first 15
// significant digits): 1.005 gives 1.01, 92.485 gives 92.49. Reals of a lakh crore and more come back as they are.
double roundMoney(double amount);

// One value turned into the stored kind of its field: numbers from their texts, flags from "true"/"false",
// dates from "y-MM-dd" or ISO texts, amounts from a request finite, rounded to two decimals by roundMoney and
// then below kMaxMoney either way (a discount from 0 to 100; negative only for a day price of -1 and the wallet),
// whole numbers from a request within their field's range (models.h), references from an "_id" or a record
// carrying one. An empty value of a number, flag, date or reference gives nullopt (nothing to store). Throws
// ValidationError naming the key.
std::optional<Json> coerceValue(const FieldRule& rule, const Json& value, ValueSource source);

// The keys of `values` that the model knows, each coerced. From requests "_id", "createdAt", "updatedAt",
// internal keys and, on insert, "status" are dropped; unknown keys are always dropped.
Json coerceFields(Model model, const Json& values, CoerceOptions options);

// The passwords a request sends for password fields, at the top of its body or in its "useData", that a write
// would hash (the lengths a password may have).
std::vector<std::string> requestPasswords(const Json& body);

// A complete stored document in the model's key order: `values` over the defaults (date-times default to
// `now`). Sets no identifier.
Json completeDocument(Model model, const Json& values, const std::string& now);

// A stored document as the client receives it: every key of the record, references populated (a missing
// record gives null), passwords and secrets as "", internal keys left out. writeRecord appends its JSON text.
Json showRecord(const ClinicStore& store, Model model, const Json& stored);
void writeRecord(std::string& out, const ClinicStore& store, Model model, const Json& stored,
    const std::vector<std::string>& omit = {});

} // namespace mivora::server
