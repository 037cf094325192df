/*
 * Joins the portable helpers to the Windows API: string conversion, the debug console,
 * command-line arguments, locating the program and loading libraries beside it, and a time limit
 * on closing. Library loading goes from the program's path to its folder and then to a full file
 * path, and an empty result at any step stops it.
 */
#include "host_support.h"

#include "engine_library.h"
#include "host_portable.h"

#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

// The two conversions below reinterpret the characters in place, which needs both types to have
// the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");

std::u16string ToU16(std::wstring_view text)
{
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

std::wstring FromU16(std::u16string_view text)
{
    return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

void AttachDebugConsole()
{
    // This fails when the process already has a console, and the streams are then left alone.
    if (!::AllocConsole())
        return;
    FILE* unused = nullptr;
    if (::freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        ::_dup2(::_fileno(stdout), 1);
    if (::freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        ::_dup2(::_fileno(stdout), 2);
    // Writes that failed while there was no console left the streams in a failed state.
    std::ios::sync_with_stdio();
    std::cout.clear();
    std::cerr.clear();
    // The engine rebinds its own streams to the new console. This call also loads the engine
    // library if nothing has done so yet.
    if (const MivEngineInterface* engine = EngineInterface())
        engine->resyncOutputStreams();
}

std::vector<std::string> CommandLineToUtf8Arguments()
{
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr)
        return {};
    std::vector<std::string> result;
    // Index 0 is the program itself. An argument that is not valid UTF-16 is kept as an empty
    // string, so the later ones hold their positions.
    for (int i = 1; i < count; ++i)
        result.push_back(WideToUtf8(arguments[i]));
    ::LocalFree(arguments);
    return result;
}

std::string WideToUtf8(const wchar_t* text)
{
    if (text == nullptr)
        return {};
    return WideToUtf8(std::wstring_view(text));
}

std::string WideToUtf8(std::wstring_view text)
{
    return host_portable::Utf16ToUtf8(ToU16(text));
}

std::wstring ProgramPath()
{
    // The buffer starts at 260 characters and doubles while the path is cut short. The last try is
    // at 33280, the first size past the limit below.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // Truncated: the path is longer than the buffer.
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

HMODULE LoadLibraryBesideProgram(std::wstring_view fileName)
{
    const std::u16string folder = host_portable::FolderOf(ToU16(ProgramPath()));
    if (folder.empty())
        return nullptr;
    const std::wstring path = FromU16(folder) + L'\\' + std::wstring(fileName);
    // With a full path and this flag, Windows looks for the library's own dependencies in that
    // library's folder first.
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

namespace {

struct EndOrder {
    DWORD milliseconds;
    UINT exitCode;
};

DWORD WINAPI EndWhenDue(void* parameter)
{
    const EndOrder order = *static_cast<const EndOrder*>(parameter);
    ::Sleep(order.milliseconds);
    std::fputs("mivora_suite: the close did not finish in time; the program ends now\n", stderr);
    std::fflush(stderr);
    // Not ExitProcess: its library teardown could wait on what the main thread holds.
    ::TerminateProcess(::GetCurrentProcess(), order.exitCode);
    return 0;
}

} // namespace

// Starts a thread that ends the process once the given time, counted from the tick `since`, has
// run out. Only the first call has an effect; later ones cannot move the deadline.
void EndProcessAfter(DWORD milliseconds, UINT exitCode, DWORD since)
{
    // Static because the thread reads it after this function has returned.
    static EndOrder order{};
    static bool ordered = false;
    if (ordered)
        return;
    ordered = true;
    // A time ahead of the clock (a message time taken from another clock) counts as now.
    const auto passed = static_cast<LONG>(::GetTickCount() - since);
    // The unsigned subtraction survives the tick counter's wrap: from FFFFFF00 to 100 in hex is
    // 512 ms, which leaves 1488 of 2000.
    const DWORD elapsed = passed > 0 ? static_cast<DWORD>(passed) : 0;
    // When the time has already run out the wait is 0, and the process ends as soon as the thread
    // runs.
    order = {elapsed < milliseconds ? milliseconds - elapsed : 0, exitCode};
    if (HANDLE thread = ::CreateThread(nullptr, 0, EndWhenDue, &order, 0, nullptr))
        ::CloseHandle(thread);
}
