#pragma once

#include "mivora/engine_c_api.h"

// The engine's interface, loaded on first use from the engine library beside the program; nullptr when the
// library is missing or speaks another interface version. The library stays loaded for the process's life.
const MivEngineInterface* EngineInterface();
