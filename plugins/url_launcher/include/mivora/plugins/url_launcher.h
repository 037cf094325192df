#pragma once

#include <mivora/plugin_api.h>

// Channel "mivora/url_launcher":
//   "launch" {"url": text} -> {} once the desktop has taken the link.
//       Only well-formed http and https links with a host, tel links of a telephone number and mailto links
//       of an address are opened; anything else is refused before it reaches the desktop.
//       A link the desktop cannot open fails with "Could not launch " and the link.
MIVORA_PLUGIN_API void RegisterUrlLauncherPlugin(mivora::engine::PluginRegistrar* registrar);
