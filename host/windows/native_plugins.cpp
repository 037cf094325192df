#include "native_plugins.h"

#include "host_support.h"

#include <cstdio>

namespace {

// Built in. The identity-service kit is not carried by the desktop build and the application never starts it
// there, so these register the plugins' names and answer nothing.
void RegisterIdentityAuthPlugin(MivPluginRegistrar*)
{
}
void RegisterIdentityCorePlugin(MivPluginRegistrar*)
{
}

struct NativePlugin {
    const char* name;
    const wchar_t* library; // beside the program; nullptr when built in
    const char* entrySymbol; // the library's registration function
    MivPluginRegisterFunction builtIn; // for built-in plugins
};

constexpr NativePlugin kNativePlugins[] = {
    {"audio_player", L"mivora_plugin_audio_player.dll", "RegisterAudioPlayerPlugin", nullptr},
    {"connectivity", L"mivora_plugin_connectivity.dll", "RegisterConnectivityPlugin", nullptr},
    {"identity_auth", nullptr, nullptr, &RegisterIdentityAuthPlugin},
    {"identity_core", nullptr, nullptr, &RegisterIdentityCorePlugin},
    {"image_compress", L"mivora_plugin_image_compress.dll", "RegisterImageCompressPlugin", nullptr},
    {"printing", L"mivora_plugin_printing.dll", "RegisterPrintingPlugin", nullptr},
    {"url_launcher", L"mivora_plugin_url_launcher.dll", "RegisterUrlLauncherPlugin", nullptr},
};

MivPluginRegisterFunction EntryOf(const NativePlugin& plugin)
{
    if (plugin.library == nullptr)
        return plugin.builtIn;
    // Loaded for the rest of the process, like a library the program links.
    HMODULE library = LoadLibraryBesideProgram(plugin.library);
    if (library == nullptr)
        return nullptr;
    return reinterpret_cast<MivPluginRegisterFunction>(
        reinterpret_cast<void*>(::GetProcAddress(library, plugin.entrySymbol)));
}

} // namespace

void RegisterNativePlugins(const MivEngineInterface& api, MivEngine* engine)
{
    for (const NativePlugin& plugin : kNativePlugins) {
        const MivPluginRegisterFunction entry = EntryOf(plugin);
        if (entry == nullptr) {
            std::fprintf(stderr, "mivora_suite: plugin %s not available\n", plugin.name);
            continue;
        }
        api.registerPlugin(engine, plugin.name, entry);
    }
}
