#pragma once

#include <windows.h>

#include <string>

// A top-level window that can host one child window. Opened hidden; subclasses decide when to show it.
class Win32Window {
public:
    struct Point {
        int x = 0;
        int y = 0;
    };
    struct Size {
        unsigned width = 0;
        unsigned height = 0;
    };

    // Sets a DWM attribute of a window. Replaceable so that tests can observe the title-bar theme, which Wine
    // accepts without showing it.
    using WindowAttributeSetter = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    static WindowAttributeSetter setWindowAttribute;

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window, hidden, at `origin` with `size`, both in logical pixels scaled to the DPI of the
    // monitor nearest the origin. False when the window cannot be created or AfterOpen fails.
    bool Open(const std::wstring& title, const Point& origin, const Size& size);
    void TearDown();
    // Makes `content` a child filling the client area, with the keyboard focus.
    void EmbedChild(HWND content);
    // Ends the message loop when the window is destroyed.
    void SetExitOnClose(bool quitOnClose);
    // Shows the window; true when it was visible before.
    bool Reveal();
    RECT ClientRect();
    HWND Handle() const { return window_; }

    // Dark or light title bar after the user's app theme; leaves it alone when the setting cannot be read.
    static void ApplySystemTheme(HWND window);
    static LRESULT CALLBACK RouteWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

protected:
    virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    // Runs once the window exists; false fails the Open.
    virtual bool AfterOpen();
    // Runs before the window goes, by TearDown or when the window is destroyed.
    virtual void BeforeClose();

    HWND ChildContent() const { return childContent_; }

private:
    bool quitOnClose_ = false;
    HWND window_ = nullptr;
    HWND childContent_ = nullptr;
};
