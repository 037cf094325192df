#pragma once

#include "mivora/engine_c_api.h"

// Registers every native plugin with `engine`, in a fixed order (by name): the plugin libraries beside the
// program and the two identity-service plugins built into it. A plugin library that is missing, or lacks its
// registration function, is left out with a note on standard error; the others still register.
void RegisterNativePlugins(const MivEngineInterface& api, MivEngine* engine);
