#pragma once

#include <mivora/plugin_api.h>

// Channel "mivora/identity_auth": the identity service's sign-in, which the desktop does not offer. Every call
// answers Unsupported; the application never initialises it.
MIVORA_PLUGIN_API void RegisterIdentityAuthPlugin(mivora::engine::PluginRegistrar* registrar);
