/*
 * Loads the engine library once, asks its entry function for the expected interface version and
 * keeps the answer for later callers.
 */
#include "engine_library.h"

#include "host_support.h"

const MivEngineInterface* EngineInterface()
{
    // The static is set on the first call, so a failure is remembered too and never retried.
    static const MivEngineInterface* const loaded = []() -> const MivEngineInterface* {
        HMODULE library = LoadLibraryBesideProgram(MIV_ENGINE_LIBRARY_NAME);
        if (library == nullptr)
            return nullptr;
        auto entry = reinterpret_cast<MivEngineEntryFunction>(
            reinterpret_cast<void*>(::GetProcAddress(library, MIV_ENGINE_ENTRY_SYMBOL)));
        const MivEngineInterface* table = entry ? entry(MIV_ENGINE_INTERFACE_VERSION) : nullptr;
        if (table == nullptr || table->version != MIV_ENGINE_INTERFACE_VERSION) {
            ::FreeLibrary(library);
            return nullptr;
        }
        return table;
    }();
    return loaded;
}
