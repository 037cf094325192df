#pragma once

// What the generic writes keep of the clinic calendar and the payment methods.

#include "base/json_util.h"

namespace mivora::server {

// "FULL", "HALF" or "OFF".
bool isDayType(const Json& value);

// A calendar day written through the generic insert or update (`current` null for an insert). A new day has a
// real "yyyy-MM-dd" date and a day type, and its "entryYear" is its date's (filled in when not given). A stored
// day keeps its date and year and is never deleted; only its type changes. ValidationError otherwise.
void checkCalendarWrite(const Json* current, Json& values, bool deleting);

// A payment method always has a name. ValidationError otherwise.
void checkPaymentMethodWrite(const Json* current, const Json& values, bool deleting);

} // namespace mivora::server
