// A plugin library with every plugin's registration function; each says which one ran and from which file.
// Tests copy it under the plugin libraries' names.

#include "mivora/engine_c_api.h"
#include "fake_record.h"

namespace {

void Registered(const char* function)
{
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&Registered), &self);
    wchar_t path[MAX_PATH];
    std::wstring_view file(path, ::GetModuleFileNameW(self, path, MAX_PATH));
    file.remove_prefix(file.find_last_of(L'\\') + 1);
    FakeRecord("registered " + FakeUtf8(file) + " " + function);
}

} // namespace

#define FAKE_PLUGIN(function)                                                                                          \
    extern "C" __declspec(dllexport) void function(MivPluginRegistrar*)                                                \
    {                                                                                                                  \
        Registered(#function);                                                                                         \
    }

FAKE_PLUGIN(RegisterAudioPlayerPlugin)
FAKE_PLUGIN(RegisterConnectivityPlugin)
FAKE_PLUGIN(RegisterImageCompressPlugin)
FAKE_PLUGIN(RegisterPrintingPlugin)
FAKE_PLUGIN(RegisterUrlLauncherPlugin)
