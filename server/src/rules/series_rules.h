#pragma once

// What the generic writes keep of the chronic series and the clinic notes.

#include "base/json_util.h"

namespace mivora::server {

// A chronic series written through the generic insert or update (`current` null for an insert); `sent` is the
// "useData" as it came, `values` its stored form. A series has a name and a range of whole numbers from 0 whose
// start does not lie above its end. Its state ("seriesStatus", "currentlyAt") is the server's own: no write sets
// it, only a waiting ("NEXT") series may be changed, and no series is deleted. ValidationError otherwise.
void checkChronicSeriesWrite(const Json* current, const Json& sent, const Json& values, bool deleting);

// A note always has a title: a new note is given one, and a title sent is not blank. ValidationError otherwise.
void checkGeneralNoteWrite(const Json* current, const Json& sent, const Json& values, bool deleting);

} // namespace mivora::server
