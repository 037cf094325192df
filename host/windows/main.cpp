// The Windows host: one window titled "MIVORA" with the engine's view inside, the application library started
// by the engine from the data folder beside this program. Exit code 0 after a normal close, 1 when the
// window, the engine or its view cannot be made, or the application's entry fails (the engine then ends the
// message loop with 1).

#include "engine_project.h"
#include "host_portable.h"
#include "host_support.h"
#include "host_window.h"

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <memory>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int)
{
    // Libraries are never looked up in the current directory.
    ::SetDllDirectoryW(L"");

    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        AttachDebugConsole();

    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // The data folder lies beside the program, whatever the current directory is.
    const std::wstring dataFolder = FromU16(host_portable::DataFolderBeside(ToU16(ProgramPath())));
    if (dataFolder.empty())
        return 1;
    EngineProject project = EngineProject::FromDataFolder(dataFolder);
    project.entryArguments = CommandLineToUtf8Arguments();

    auto window = std::make_unique<HostWindow>(project);
    if (!window->Open(L"MIVORA", {10, 10}, {1280, 720})) {
        window.reset();
        return 1;
    }
    window->SetExitOnClose(true);

    MSG message{};
    BOOL got = 0;
    while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // The quit code: 0 after the window closed, 1 when the application could not start.
    const int exitCode = got < 0 || message.wParam != 0 ? 1 : 0;

    ::CoUninitialize();
    window.reset();
    // What is left is the libraries' own teardown at the process's end, which runs after the system has stopped
    // every other thread and can wait without end on one of them (seen under Wine after a close): the program
    // has closed everything of its own, so it ends here.
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(exitCode));
    return exitCode;
}
