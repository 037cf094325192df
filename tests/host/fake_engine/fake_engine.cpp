// A stand-in for the engine behind the engine's C interface. It puts an empty child window in the host's
// window, records what the host asks of it, and draws its "first frame" a moment after the first redraw.
//
// Environment:
//   MIVORA_FAKE_ENGINE_RECORD  file to append the record to
//   MIVORA_FAKE_DPI            DPI to report for every monitor (the system's when unset)
//   MIVORA_FAKE_FAIL           "controller": no view controller; "view": a controller without a view;
//                              "entry": the application's entry fails on the first redraw
//   MIVORA_FAKE_CLOSE          "1": close the top-level window after the first frame
//   MIVORA_FAKE_BUSY_CLOSE     "1": after the first frame, keep the engine's thread busy for 3 s while another
//                              thread asks the top-level window to close and records when the window went
//   MIVORA_FAKE_STUCK_CLOSE    "1": releasing the view controller never returns (a teardown waiting on a worker)
//   MIVORA_FAKE_STUCK_EXIT     "1": the library's detach at the process's end never returns (a library waiting on
//                              a thread the system stopped)

#include "mivora/engine_c_api.h"
#include "fake_record.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <string>

struct MivViewController_ {
    HWND parking = nullptr; // holds the view until the host adopts it
    HWND view = nullptr;
    MivFrameCallback frameCallback = nullptr;
    void* frameUserData = nullptr;
};

namespace {

constexpr wchar_t kViewClass[] = L"FakeEngineView";
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameDelayMs = 100;

MivViewController* AsController(void* handle)
{
    return static_cast<MivViewController*>(handle);
}

std::string Hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string RectText(const RECT& r)
{
    char text[96];
    std::snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return text;
}

// A close asked while the engine's thread is busy (building a page, taking in replies).
DWORD WINAPI CloseWhileBusy(void* parameter)
{
    HWND root = static_cast<HWND>(parameter);
    ::Sleep(100);
    FakeRecord("close at " + std::to_string(::GetTickCount64()));
    ::PostMessageW(root, WM_CLOSE, 0, 0);
    while (::IsWindowVisible(root))
        ::Sleep(5);
    FakeRecord("hidden at " + std::to_string(::GetTickCount64()));
    return 0;
}

void DrawFirstFrame(MivViewController* controller)
{
    HWND root = ::GetAncestor(controller->view, GA_ROOT);
    RECT window{};
    RECT view{};
    ::GetWindowRect(root, &window);
    ::GetClientRect(controller->view, &view);
    FakeRecord(std::string("frame visible=") + (::IsWindowVisible(root) ? "1" : "0") + " window=" + RectText(window)
        + " view=" + RectText(view));

    if (MivFrameCallback callback = controller->frameCallback) {
        controller->frameCallback = nullptr;
        callback(controller->frameUserData);
    }
    FakeRecord(std::string("revealed visible=") + (::IsWindowVisible(root) ? "1" : "0"));

    // The host passes font changes on to the engine.
    ::SendMessageW(root, WM_FONTCHANGE, 0, 0);
    if (FakeEnvironment(L"MIVORA_FAKE_CLOSE") == L"1") {
        FakeRecord("close at " + std::to_string(::GetTickCount64()));
        ::PostMessageW(root, WM_CLOSE, 0, 0);
    }
    if (FakeEnvironment(L"MIVORA_FAKE_BUSY_CLOSE") == L"1") {
        if (HANDLE closer = ::CreateThread(nullptr, 0, CloseWhileBusy, root, 0, nullptr))
            ::CloseHandle(closer);
        ::Sleep(3000);
        FakeRecord("busy done at " + std::to_string(::GetTickCount64()));
    }
}

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_TIMER && wparam == kFrameTimer) {
        ::KillTimer(window, kFrameTimer);
        if (auto* controller = AsController(reinterpret_cast<void*>(::GetWindowLongPtrW(window, GWLP_USERDATA))))
            DrawFirstFrame(controller);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

MivViewController* CreateViewController(int width, int height, const MivEngineStartup* startup)
{
    FakeRecord("create " + std::to_string(width) + " " + std::to_string(height));
    // What the program's manifest made of the thread's DPI awareness (Wine does not tell version 2 apart).
    static constexpr const char* awareness[] = {"unaware", "system", "per-monitor"};
    const int level = ::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext());
    FakeRecord(std::string("awareness ") + (level >= 0 && level <= 2 ? awareness[level] : "invalid"));
    FakeRecord("assets " + FakeUtf8(startup->assetsPath));
    FakeRecord("icu " + FakeUtf8(startup->icuDataPath));
    FakeRecord("library " + FakeUtf8(startup->appLibraryPath));
    FakeRecord("entry " + Hex(startup->entryPoint ? startup->entryPoint : ""));
    for (size_t i = 0; i < startup->entryArgumentCount; ++i)
        FakeRecord("argument " + Hex(startup->entryArguments[i]));

    const std::wstring fail = FakeEnvironment(L"MIVORA_FAKE_FAIL");
    if (fail == L"controller") {
        FakeRecord("refused");
        return nullptr;
    }
    auto* controller = new MivViewController;
    if (fail == L"view") {
        FakeRecord("refused view");
        return controller;
    }

    HINSTANCE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ViewProcedure), &module);
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = ViewProcedure;
    viewClass.hInstance = module;
    viewClass.lpszClassName = kViewClass;
    ::RegisterClassW(&viewClass); // fails harmlessly when already registered

    controller->parking
        = ::CreateWindowExW(0, kViewClass, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr, module, nullptr);
    controller->view = ::CreateWindowExW(
        0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, controller->parking, nullptr, module, nullptr);
    ::SetWindowLongPtrW(controller->view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
    return controller;
}

void DestroyViewController(MivViewController* controller)
{
    FakeRecord("destroy");
    if (FakeEnvironment(L"MIVORA_FAKE_STUCK_CLOSE") == L"1")
        ::Sleep(INFINITE);
    if (controller->view)
        ::DestroyWindow(controller->view);
    if (controller->parking)
        ::DestroyWindow(controller->parking);
    delete controller;
}

MivEngine* ControllerEngine(MivViewController* controller)
{
    return reinterpret_cast<MivEngine*>(controller);
}

MivView* ControllerView(MivViewController* controller)
{
    return controller->view ? reinterpret_cast<MivView*>(controller) : nullptr;
}

HWND ViewWindow(MivView* view)
{
    return AsController(view)->view;
}

int HandleTopLevelMessage(MivViewController*, HWND, UINT, WPARAM, LPARAM, LRESULT*)
{
    return 0;
}

void ForceRedraw(MivViewController* controller)
{
    FakeRecord("redraw");
    if (FakeEnvironment(L"MIVORA_FAKE_FAIL") == L"entry") {
        // What the engine does when the application cannot start.
        FakeRecord("entry failed");
        ::PostQuitMessage(1);
        return;
    }
    ::SetTimer(controller->view, kFrameTimer, kFrameDelayMs, nullptr);
}

void ReloadSystemFonts(MivEngine*)
{
    FakeRecord("fonts");
}

void SetNextFrameCallback(MivEngine* engine, MivFrameCallback callback, void* userData)
{
    auto* controller = AsController(engine);
    controller->frameCallback = callback;
    controller->frameUserData = userData;
}

UINT MonitorDpi(HMONITOR monitor)
{
    UINT dpi = 0;
    const std::wstring injected = FakeEnvironment(L"MIVORA_FAKE_DPI");
    if (!injected.empty()) {
        dpi = static_cast<UINT>(std::stoul(injected));
    } else {
        UINT dpiY = 0;
        if (::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi, &dpiY) != S_OK)
            dpi = 0;
    }
    FakeRecord("dpi " + std::to_string(dpi));
    return dpi;
}

void RegisterPlugin(MivEngine* engine, const char* name, MivPluginRegisterFunction entry)
{
    FakeRecord(std::string("plugin ") + name);
    entry(reinterpret_cast<MivPluginRegistrar*>(engine));
}

void ResyncOutputStreams()
{
    FakeRecord("resync");
}

constexpr MivEngineInterface kInterface = {
    MIV_ENGINE_INTERFACE_VERSION,
    CreateViewController,
    DestroyViewController,
    ControllerEngine,
    ControllerView,
    ViewWindow,
    HandleTopLevelMessage,
    ForceRedraw,
    ReloadSystemFonts,
    SetNextFrameCallback,
    MonitorDpi,
    RegisterPlugin,
    ResyncOutputStreams,
};

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    // `reserved` is set when the process is ending rather than the library being freed.
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr && FakeEnvironment(L"MIVORA_FAKE_STUCK_EXIT") == L"1") {
        FakeRecord("detach");
        ::Sleep(INFINITE);
    }
    return TRUE;
}

extern "C" __declspec(dllexport) const MivEngineInterface* MivEngineGetInterface(uint32_t version)
{
    return version == MIV_ENGINE_INTERFACE_VERSION ? &kInterface : nullptr;
}
