#pragma once

#include "mivora/engine_export.h"

#include <QString>
#include <QtGlobal>

// Libraries that only a later screen or call needs are loaded on their first use, not at start: the caller
// keeps a typed interface, and one factory function is resolved in the library.
namespace mivora::engine {

// The file of the library (or program) whose code or data holds `address`; empty when unknown.
MIVORA_ENGINE_EXPORT QString modulePath(const void* address);

// The folder of the library (or program) whose code holds `address`; empty when unknown.
MIVORA_ENGINE_EXPORT QString folderOfModule(const void* address);

// Loads `<folder>/<name>` (lib<name>.so, <name>.dll) and resolves `symbol`; nullptr with a reason when
// either fails. The library stays loaded for the rest of the run.
MIVORA_ENGINE_EXPORT void (
    *resolveInLibrary(const QString& folder, const QString& name, const char* symbol, QString* error))();

// The object that `symbol`, a function `Interface* ()`, returns; nullptr when it cannot be loaded.
template <typename Interface>
Interface* loadInterface(const QString& folder, const QString& name, const char* symbol, QString* error = nullptr)
{
    using Factory = Interface* (*)();
    const auto factory = reinterpret_cast<Factory>(resolveInLibrary(folder, name, symbol, error));
    return factory ? factory() : nullptr;
}

// loadInterface from the folder of the library whose code holds `anchor`; a warning naming `what` when it
// cannot be loaded.
template <typename Interface>
Interface* loadInterfaceBeside(const void* anchor, const QString& name, const char* symbol, const char* what)
{
    QString error;
    Interface* loaded = loadInterface<Interface>(folderOfModule(anchor), name, symbol, &error);
    if (!loaded)
        qWarning("%s: %s", what, qPrintable(error));
    return loaded;
}

} // namespace mivora::engine
