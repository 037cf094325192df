/*
 * Passes one shared registrar, built from the engine's channels and data folder, to each built-in
 * plugin's registration function in array order.
 */
#include "native_plugins.h"

#include <mivora/engine.h>
#include <mivora/plugins/audio_player.h>
#include <mivora/plugins/connectivity.h>
#include <mivora/plugins/identity_auth.h>
#include <mivora/plugins/identity_core.h>
#include <mivora/plugins/image_compress.h>
#include <mivora/plugins/printing.h>
#include <mivora/plugins/url_launcher.h>

void RegisterNativePlugins(mivora::engine::Engine& engine)
{
    // The registrar ends with this function, so the pointer a plugin receives is good only while
    // its registration call runs.
    mivora::engine::PluginRegistrar registrar(engine.channels(), engine.startup().dataFolder);
    // The libraries beside the program and the two identity plugins built in, by name.
    const mivora::engine::PluginRegistrationFunction plugins[] = {
        RegisterAudioPlayerPlugin,
        RegisterConnectivityPlugin,
        RegisterIdentityAuthPlugin,
        RegisterIdentityCorePlugin,
        RegisterImageCompressPlugin,
        RegisterPrintingPlugin,
        RegisterUrlLauncherPlugin,
    };
    for (const auto registerPlugin : plugins)
        registerPlugin(&registrar);
}
