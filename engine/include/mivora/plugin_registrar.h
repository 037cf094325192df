#pragma once

#include "mivora/channels.h"

#include <QString>

namespace mivora::engine {

// What a native plugin gets at registration: the channels to answer on and the data folder beside the host.
class PluginRegistrar {
public:
    PluginRegistrar(Channels& channels, QString dataFolder)
        : channels_(channels)
        , dataFolder_(std::move(dataFolder))
    {
    }
    Channels& channels() const { return channels_; }
    const QString& dataFolder() const { return dataFolder_; }

private:
    Channels& channels_;
    QString dataFolder_;
};

// Every plugin library exports one function of this shape under its own name.
using PluginRegistrationFunction = void (*)(PluginRegistrar* registrar);

} // namespace mivora::engine
