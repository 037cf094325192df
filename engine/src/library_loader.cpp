/*
 * Maps an address inside loaded code to its module's path or folder, and fetches a function from a
 * library in a given folder. A failed lookup gives an empty string, and a failed load or resolve
 * gives null plus a message if the caller passed a place for it.
 */
#include "mivora/library_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace mivora::engine {

QString modulePath(const void* address)
{
#if defined(_WIN32)
    HMODULE module = nullptr;
    // The reference count is left unchanged, so there is no handle to release afterwards.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return {};
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    // A length equal to the buffer size means the path was cut short, so it counts as a failure.
    if (length == 0 || length == MAX_PATH)
        return {};
    return QDir::fromNativeSeparators(QString::fromWCharArray(path, int(length)));
#else
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname)
        return {};
    return QFile::decodeName(info.dli_fname);
#endif
}

QString folderOfModule(const void* address)
{
    const QString path = modulePath(address);
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

void (*resolveInLibrary(const QString& folder, const QString& name, const char* symbol, QString* error))()
{
    // Never unloaded: objects the library made may live until the end of the run.
    QLibrary library(QDir(folder).filePath(name));
    if (!library.load()) {
        if (error)
            *error = library.errorString();
        return nullptr;
    }
    const QFunctionPointer function = library.resolve(symbol);
    if (!function && error)
        *error = library.errorString();
    return function;
}

} // namespace mivora::engine
