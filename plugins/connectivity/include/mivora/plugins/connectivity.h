#pragma once

#include <mivora/plugin_api.h>

#include <QNetworkInformation>

// Channel "mivora/connectivity":
//   "check"  -> {"kind": text, "reachability": text}
//   events   -> the same map on every change; a new listener hears the current one first.
// Kinds: "wifi", "ethernet", "mobile", "bluetooth", "other" (connected by something else), "none" (no network),
// "unknown" (the system cannot tell: no connectivity backend loads, it does not know yet, or it knows the
// computer is connected but not how). Reachability: "disconnected", "local", "site", "online" or "unknown".
MIVORA_PLUGIN_API void RegisterConnectivityPlugin(mivora::engine::PluginRegistrar* registrar);

namespace mivora::plugins::connectivity {

struct NetworkState {
    bool backend = false; // a connectivity backend loaded
    bool tellsMedium = false; // it can tell how the computer is connected
    QNetworkInformation::Reachability reachability = QNetworkInformation::Reachability::Unknown;
    QNetworkInformation::TransportMedium medium = QNetworkInformation::TransportMedium::Unknown;
};

Q_DECL_EXPORT QString connectionKind(const NetworkState& state);

} // namespace mivora::plugins::connectivity
