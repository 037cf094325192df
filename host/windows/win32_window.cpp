/*
 * Runs a top-level window as a C++ object: all windows share one window class, whose procedure
 * finds the object through the pointer that Open passes to CreateWindowExW. RouteWindowMessage
 * stores that pointer at WM_NCCREATE and from then on hands messages to the virtual
 * HandleWindowMessage. The base version keeps the child sized and focused, follows DPI and theme
 * changes and winds up at WM_DESTROY. An object count and a flag, shared by all windows, decide
 * when the class is registered and dropped.
 */
#include "win32_window.h"

#include "engine_library.h"
#include "host_portable.h"

#include <dwmapi.h>

#include <optional>

namespace {

constexpr wchar_t kWindowClassName[] = L"MivoraHostWindow";
constexpr WORD kApplicationIconId = 101;
constexpr DWORD kImmersiveDarkModeAttribute = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE, not in the MinGW headers

// Counts Win32Window objects, not open windows: an object whose window has been closed still keeps
// the class registered for a later Open.
int liveWindowCount = 0;

bool& windowClassRegistered()
{
    static bool registered = false;
    return registered;
}

void RegisterWindowClass()
{
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = Win32Window::RouteWindowMessage;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kApplicationIconId));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClassName;
    ::RegisterClassW(&windowClass);
}

void UnregisterWindowClass()
{
    ::UnregisterClassW(kWindowClassName, ::GetModuleHandleW(nullptr));
    windowClassRegistered() = false;
}

// A point off every screen still yields a monitor. Without an engine interface the base DPI stands
// in, so the window can be made all the same.
unsigned DpiNear(POINT point)
{
    const MivEngineInterface* engine = EngineInterface();
    if (engine == nullptr)
        return host_portable::kBaseDpi;
    return engine->monitorDpi(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST));
}

void EnableTitleBarDpiScaling(HWND window)
{
    HMODULE user32 = ::LoadLibraryW(L"User32.dll"); // a known DLL: always the system's own
    if (user32 == nullptr)
        return;
    using Enable = BOOL(WINAPI*)(HWND);
    // Looked up at run time because older Windows versions do not export it; there the step is
    // skipped.
    if (auto enable
        = reinterpret_cast<Enable>(reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    ::FreeLibrary(user32);
}

std::optional<std::uint32_t> ReadAppsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status
        = ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
            L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // RRF_RT_REG_DWORD makes a value of another type fail too, so a missing setting and a mistyped
    // one both come back empty.
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

} // namespace

Win32Window::WindowAttributeSetter Win32Window::setWindowAttribute = &::DwmSetWindowAttribute;

Win32Window::Win32Window()
{
    ++liveWindowCount;
}

Win32Window::~Win32Window()
{
    // The count drops first, so that TearDown finds 0 for the last object and unregisters the
    // class. The derived part is already gone here: BeforeClose and the messages sent by
    // DestroyWindow reach the base versions, and HostWindow's view controller has been released as
    // a member before this.
    --liveWindowCount;
    TearDown();
}

bool Win32Window::Open(const std::wstring& title, const Point& origin, const Size& size)
{
    TearDown();
    if (!windowClassRegistered()) {
        RegisterWindowClass();
        windowClassRegistered() = true;
    }

    const unsigned dpi = DpiNear(POINT{origin.x, origin.y});
    const host_portable::PixelRect rect = host_portable::ScaleToDpi(origin.x, origin.y, size.width, size.height, dpi);
    // `this` comes back as lpCreateParams in WM_NCCREATE, so window_ is set before this call
    // returns and AfterOpen can rely on it.
    HWND window = ::CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, rect.x, rect.y, rect.width,
        rect.height, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (window == nullptr)
        return false;

    ApplySystemTheme(window);
    // When AfterOpen fails the window itself stays until TearDown or the destructor removes it.
    return AfterOpen();
}

LRESULT CALLBACK Win32Window::RouteWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        if (auto* self = static_cast<Win32Window*>(create->lpCreateParams)) {
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            EnableTitleBarDpiScaling(window);
            self->window_ = window;
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    // Null for messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO. It is read before
    // WM_NCDESTROY clears the slot, so that last message still reaches the object.
    auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY)
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0); // nothing may reach the object after its window is gone
    if (self != nullptr)
        return self->HandleWindowMessage(window, message, wparam, lparam);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // Cleared before BeforeClose, so an override sees a null Handle() here, and a later
        // TearDown does not destroy the window a second time.
        window_ = nullptr;
        childContent_ = nullptr; // destroyed with this window
        BeforeClose();
        if (liveWindowCount == 0)
            UnregisterWindowClass();
        if (quitOnClose_)
            ::PostQuitMessage(0);
        return 0;

    case WM_SIZE:
        if (childContent_ != nullptr) {
            const RECT client = ClientRect();
            ::MoveWindow(
                childContent_, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
        }
        return 0;

    case WM_ACTIVATE:
        if (childContent_ != nullptr)
            ::SetFocus(childContent_);
        return 0;

    case WM_DPICHANGED: {
        // The system suggests a rectangle for the new DPI in screen coordinates: left 100 and
        // right 1300 give a width of 1200. The resize brings a WM_SIZE, which refits the child.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
            suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

bool Win32Window::AfterOpen()
{
    return true;
}

void Win32Window::BeforeClose()
{
}

void Win32Window::TearDown()
{
    // Runs again from WM_DESTROY when a window is destroyed below, so an override must bear a
    // second call, as HostWindow's reset of an empty pointer does.
    BeforeClose();
    if (window_ != nullptr) {
        HWND window = window_;
        window_ = nullptr;
        ::DestroyWindow(window);
    }
    if (liveWindowCount == 0)
        UnregisterWindowClass();
}

void Win32Window::EmbedChild(HWND content)
{
    // Call it once the window exists, as from AfterOpen: with a null window_ SetParent would hand
    // the content to the desktop.
    childContent_ = content;
    ::SetParent(content, window_);
    const RECT client = ClientRect();
    ::MoveWindow(content, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
    ::SetFocus(content);
}

void Win32Window::SetExitOnClose(bool quitOnClose)
{
    quitOnClose_ = quitOnClose;
}

bool Win32Window::Reveal()
{
    return ::ShowWindow(window_, SW_SHOWNORMAL) != 0;
}

RECT Win32Window::ClientRect()
{
    RECT client{};
    ::GetClientRect(window_, &client);
    return client;
}

void Win32Window::ApplySystemTheme(HWND window)
{
    const std::optional<bool> dark = host_portable::DarkTitleBarFor(ReadAppsUseLightTheme());
    if (!dark)
        return;
    // The attribute is read as a four-byte BOOL, so the address of a one-byte bool would not do.
    const BOOL value = *dark ? TRUE : FALSE;
    setWindowAttribute(window, kImmersiveDarkModeAttribute, &value, sizeof(value));
}
