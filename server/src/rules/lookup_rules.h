#pragma once

// What a medicine value or a patient category may hold when it is written.

#include "base/json_util.h"
#include "rules/models.h"

namespace mivora::server {

// ValidationError when the values of a write (already converted, records.h) break the rules of a medicine value
// or a patient category; other models pass. `stored` is the record being changed, null for an insert.
void checkLookupValues(Model model, const Json* stored, const Json& values);

} // namespace mivora::server
