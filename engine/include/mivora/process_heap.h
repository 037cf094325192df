#pragma once

#include "mivora/engine_export.h"

namespace mivora::engine {

// Sets the process's allocator up for pages of many small records, once per process: the engine calls it when
// it is made, and a program that decodes pages without an engine calls it at its start.
MIVORA_ENGINE_EXPORT void prepareHeap();

} // namespace mivora::engine
