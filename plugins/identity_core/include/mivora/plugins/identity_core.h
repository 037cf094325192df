#pragma once

#include <mivora/plugin_api.h>

// Channel "mivora/identity_core": the identity service's set-up, which the desktop does not offer. Every call
// answers Unsupported; the application never initialises it.
MIVORA_PLUGIN_API void RegisterIdentityCorePlugin(mivora::engine::PluginRegistrar* registrar);
