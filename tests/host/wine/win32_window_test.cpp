// Win32Window in the test's own process; the DPI comes from the fake engine beside the test program.

#include "win32_window.h"
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct AttributeCall {
    HWND window;
    DWORD attribute;
    BOOL value;
};
// Namespace scope is needed because the setter is a plain function pointer and RecordAttribute has
// no other way to reach the test. The list must be cleared before each step whose calls are
// counted.
std::vector<AttributeCall> attributeCalls;

HRESULT WINAPI RecordAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD size)
{
    // The value is read during the call, as data belongs to the caller. Data of another size is
    // recorded as -1, which equals neither TRUE nor FALSE and so fails the comparison in the theme
    // test.
    attributeCalls.push_back({window, attribute, size == sizeof(BOOL) ? *static_cast<const BOOL*>(data) : -1});
    return S_OK;
}

RECT WindowRect(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return rect;
}

// The child's rectangle in its parent's client coordinates.
RECT PlacedRect(HWND child)
{
    // GetWindowRect answers in screen coordinates. The RECT is then mapped as two POINTs, left-top
    // and right-bottom, so both corners move into the parent's client area.
    RECT rect = WindowRect(child);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void ExpectRect(const RECT& actual, const RECT& expected)
{
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

class Win32WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ::SetEnvironmentVariableW(L"MIVORA_FAKE_DPI", L"96");
        // The setter is a static member shared by all windows in the process, so the old one is
        // kept here and put back in TearDown for later tests.
        previousSetter_ = Win32Window::setWindowAttribute;
        Win32Window::setWindowAttribute = &RecordAttribute;
        attributeCalls.clear();
    }
    void TearDown() override
    {
        Win32Window::setWindowAttribute = previousSetter_;
        ::SetEnvironmentVariableW(L"MIVORA_FAKE_DPI", nullptr);
    }

private:
    Win32Window::WindowAttributeSetter previousSetter_ = nullptr;
};

TEST_F(Win32WindowTest, TitleBarFollowsTheAppThemeSettingAtOpenAndWhenItChanges)
{
    // Declared before any window, so the user's own theme value is put back only after the windows
    // of this test are gone.
    ScopedUserDword setting(L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme");
    struct Case {
        const char* name;
        std::optional<DWORD> appsUseLightTheme;
        std::optional<BOOL> dark; // nothing: the title bar is left alone
    };
    const Case cases[] = {
        {"dark apps", 0, TRUE},
        {"light apps", 1, FALSE},
        {"other value", 2, FALSE},
        {"no setting", std::nullopt, std::nullopt},
    };
    // Exactly one call is expected, so setting the attribute twice fails too. A failed ASSERT
    // leaves only this lambda, and the loops go on with the next case.
    auto expectTheme = [](const Case& c, HWND window) {
        if (!c.dark) {
            EXPECT_TRUE(attributeCalls.empty()) << c.name;
            return;
        }
        ASSERT_EQ(attributeCalls.size(), 1u) << c.name;
        EXPECT_EQ(attributeCalls[0].window, window) << c.name;
        EXPECT_EQ(attributeCalls[0].attribute, 20u) << c.name; // immersive dark mode
        EXPECT_EQ(attributeCalls[0].value, *c.dark) << c.name;
    };

    // In the first round the setting is in place before each new window opens, so the recorded
    // calls are those made by Open.
    for (const Case& c : cases) {
        setting.Write(c.appsUseLightTheme);
        attributeCalls.clear();
        Win32Window window;
        ASSERT_TRUE(window.Open(L"theme", {0, 0}, {200, 100})) << c.name;
        expectTheme(c, window.Handle());
    }

    // In the second round one window lives through all the cases and learns of each change by
    // message. Clearing the list inside the loop drops the call made by Open and those of the case
    // before.
    setting.Write(0);
    Win32Window window;
    ASSERT_TRUE(window.Open(L"theme", {0, 0}, {200, 100}));
    for (const Case& c : cases) {
        setting.Write(c.appsUseLightTheme);
        attributeCalls.clear();
        ::SendMessageW(window.Handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        expectTheme(c, window.Handle());
    }
}

TEST_F(Win32WindowTest, TakesTheRectangleTheSystemSuggestsWhenTheDpiChanges)
{
    Win32Window window;
    ASSERT_TRUE(window.Open(L"dpi", {10, 10}, {640, 480}));
    // At 96 DPI the requested size is used unscaled: 10 + 640 = 650 and 10 + 480 = 490.
    ExpectRect(WindowRect(window.Handle()), {10, 10, 650, 490});

    // 144 DPI is 1.5 times 96, so 640 x 480 becomes 960 x 720. The corner moves as well, from (10,
    // 10) to (40, 30), which shows that the position is taken along with the size.
    RECT suggested{40, 30, 40 + 960, 30 + 720};
    ::SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    ExpectRect(WindowRect(window.Handle()), suggested);
}

TEST_F(Win32WindowTest, EmbeddedChildFillsTheClientAreaThroughResizes)
{
    Win32Window window;
    ASSERT_TRUE(window.Open(L"child", {0, 0}, {400, 300}));
    // A WS_CHILD window cannot be created without a parent, so this hidden popup holds the child
    // until EmbedChild moves it to the window under test.
    HWND parking = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND child
        = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parking, nullptr, nullptr, nullptr);

    window.EmbedChild(child);
    EXPECT_EQ(::GetParent(child), window.Handle());
    ExpectRect(PlacedRect(child), window.ClientRect());

    ::SetWindowPos(window.Handle(), nullptr, 0, 0, 520, 380, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT client = window.ClientRect();
    // The whole window was 400 wide at first, so a client area wider than that proves the resize
    // took effect before the child is compared with it.
    EXPECT_GT(client.right, 400);
    ExpectRect(PlacedRect(child), client);

    // Open leaves the window hidden. Reveal shows it and returns whether it was already visible:
    // false the first time, true the second.
    EXPECT_FALSE(::IsWindowVisible(window.Handle()));
    EXPECT_FALSE(window.Reveal());
    EXPECT_TRUE(::IsWindowVisible(window.Handle()));
    EXPECT_TRUE(window.Reveal());
    ::DestroyWindow(parking);
}

TEST_F(Win32WindowTest, UnregistersItsClassWithTheLastWindowObject)
{
    // Held by pointer so that each window can be destroyed at a chosen moment.
    auto first = std::make_unique<Win32Window>();
    auto second = std::make_unique<Win32Window>();
    ASSERT_TRUE(first->Open(L"first", {0, 0}, {100, 100}));
    ASSERT_TRUE(second->Open(L"second", {0, 0}, {100, 100}));
    wchar_t className[128];
    // The class name is read from a live window, so the test does not depend on its spelling. It
    // must be fetched before first is reset.
    ASSERT_GT(::GetClassNameW(first->Handle(), className, 128), 0);
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    const auto registered = [&] { return ::GetClassInfoExW(::GetModuleHandleW(nullptr), className, &info) != 0; };

    // The second window still uses the class, so it has to outlast the first object.
    first.reset();
    EXPECT_TRUE(registered());
    second.reset();
    EXPECT_FALSE(registered());

    // A window opened after the count has fallen to zero must register the class afresh.
    Win32Window third;
    EXPECT_TRUE(third.Open(L"third", {0, 0}, {100, 100}));
    EXPECT_TRUE(registered());
}

} // namespace
