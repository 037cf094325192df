/*
 * Turns the state of QNetworkInformation into a map of "kind" and "reachability", published on a
 * retained channel and returned by "check". Registration only stores handlers; the first listener
 * or the first "check" creates the single ConnectivityWatch, which loads a backend and publishes
 * the state at once. After that, backend signals lead to update(), which publishes when the map
 * differs from the last one.
 */
#include "mivora/plugins/connectivity.h"

#include <memory>

namespace mivora::plugins::connectivity {

// The order of the tests matters: the medium counts only once the backend is known to be connected
// and able to name it. Online over WiFi gives "wifi"; Disconnected gives "none" whatever the
// medium says; Local and Site count as connected.
QString connectionKind(const NetworkState& state)
{
    using Reachability = QNetworkInformation::Reachability;
    using Medium = QNetworkInformation::TransportMedium;
    // Without a backend nothing is known; that is not the same as being offline.
    if (!state.backend || state.reachability == Reachability::Unknown)
        return QStringLiteral("unknown");
    if (state.reachability == Reachability::Disconnected)
        return QStringLiteral("none");
    // Connected, but the backend cannot say how.
    if (!state.tellsMedium)
        return QStringLiteral("unknown");
    switch (state.medium) {
    case Medium::WiFi:
        return QStringLiteral("wifi");
    case Medium::Ethernet:
        return QStringLiteral("ethernet");
    case Medium::Cellular:
        return QStringLiteral("mobile");
    case Medium::Bluetooth:
        return QStringLiteral("bluetooth");
    // Ends as "other": the backend can tell media but does not recognise this one, unlike
    // "unknown" above, where it cannot tell them at all.
    case Medium::Unknown:
        break;
    }
    return QStringLiteral("other");
}

namespace {

const QString channelName = QStringLiteral("mivora/connectivity");

QString reachabilityName(const NetworkState& state)
{
    using Reachability = QNetworkInformation::Reachability;
    if (!state.backend)
        return QStringLiteral("unknown");
    switch (state.reachability) {
    case Reachability::Disconnected:
        return QStringLiteral("disconnected");
    case Reachability::Local:
        return QStringLiteral("local");
    case Reachability::Site:
        return QStringLiteral("site");
    case Reachability::Online:
        return QStringLiteral("online");
    case Reachability::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QVariantMap stateEvent(const NetworkState& state)
{
    return {{QStringLiteral("kind"), connectionKind(state)}, {QStringLiteral("reachability"), reachabilityName(state)}};
}

// Follows the system's connectivity backend and publishes each change.
class ConnectivityWatch : public QObject {
public:
    explicit ConnectivityWatch(engine::Channels& channels)
        : channels_(channels)
    {
        // One already loaded in this process, else the platform's own, else any that can tell reachability.
        loaded_ = QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend()
            || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        // Connected before the first state is read, so a change after that reading reaches
        // update(). As both ends are QObjects, the connections end with the watch.
        if (QNetworkInformation* info = QNetworkInformation::instance()) {
            connect(info, &QNetworkInformation::reachabilityChanged, this, &ConnectivityWatch::update);
            connect(info, &QNetworkInformation::transportMediumChanged, this, &ConnectivityWatch::update);
        }
        event_ = stateEvent(current());
        channels_.publishRetained(channelName, event_);
    }

    NetworkState current() const
    {
        NetworkState state;
        // Asked for anew on each call instead of being kept, so a vanished instance gives the
        // state as constructed rather than a dangling pointer.
        const QNetworkInformation* info = QNetworkInformation::instance();
        if (!loaded_ || !info)
            return state;
        state.backend = true;
        state.tellsMedium = info->supports(QNetworkInformation::Feature::TransportMedium);
        state.reachability = info->reachability();
        state.medium = info->transportMedium();
        return state;
    }

private:
    void update()
    {
        const QVariantMap event = stateEvent(current());
        // Different signals can lead to the same map, and a repeat is dropped. Going from Local to
        // Online over WiFi keeps "wifi" but changes the reachability, so it is published.
        if (event == event_)
            return;
        event_ = event;
        channels_.publishRetained(channelName, event_);
    }

    // Held by reference: the registrar's channels must outlive the watch.
    engine::Channels& channels_;
    bool loaded_ = false;
    QVariantMap event_;
};

} // namespace
} // namespace mivora::plugins::connectivity

void RegisterConnectivityPlugin(mivora::engine::PluginRegistrar* registrar)
{
    using namespace mivora::plugins::connectivity;
    // The system's backend (a plugin, and the services it talks to) is loaded when the stream gets its first
    // listener or the first check comes, not while the window's first page is being built.
    struct Watch {
        mivora::engine::Channels& channels;
        std::unique_ptr<ConnectivityWatch> started;
        ConnectivityWatch& get()
        {
            if (!started)
                started = std::make_unique<ConnectivityWatch>(channels);
            return *started;
        }
    };
    // Shared by both handlers, so whichever runs first creates the watch and the other finds it.
    auto watch = std::make_shared<Watch>(Watch{registrar->channels(), nullptr});
    registrar->channels().whenListened(channelName, [watch] { watch->get(); });
    registrar->channels().registerMethods(
        channelName, {{QStringLiteral("check"), [watch](const QVariantMap&, mivora::engine::Reply reply) {
                           // Reads the state afresh instead of returning the last published map.
                           // When this call creates the watch, the constructor publishes before
                           // the reply is sent.
                           reply.success(stateEvent(watch->get().current()));
                       }}});
}
