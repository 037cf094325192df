#pragma once

// Parts of the Windows host that need no Windows API, kept on char16_t so that they build and are tested on
// any platform (wchar_t is 2 bytes on Windows, 4 elsewhere).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host_portable {

// A window rectangle in physical pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

inline constexpr unsigned kBaseDpi = 96;

// Origin and size given in logical pixels (96 DPI) scaled to `dpi`, each product truncated toward zero.
// A DPI of 0 (the query failed) counts as 96.
PixelRect ScaleToDpi(int x, int y, unsigned width, unsigned height, unsigned dpi);

// The folder that holds `modulePath` (a full path as the system reports it), without a trailing separator;
// empty when the path has no folder part.
std::u16string FolderOf(std::u16string_view modulePath);

// The paths the engine starts from, all inside one data folder.
struct DataFolderPaths {
    std::u16string assets;
    std::u16string icuData;
    std::u16string appLibrary;
};

inline constexpr std::u16string_view kDataFolderName = u"data";
inline constexpr std::u16string_view kAssetFolderName = u"assets";

// "<folder>\data" for the program at `modulePath`; empty when the program's folder is unknown.
std::u16string DataFolderBeside(std::u16string_view modulePath);

DataFolderPaths PathsInDataFolder(std::u16string_view dataFolder);

// Whether the title bar should be dark for the registry value AppsUseLightTheme; nothing when the value
// could not be read, so that the title bar keeps the system's default.
std::optional<bool> DarkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme);

// UTF-16 to UTF-8. Empty for empty input and for input that is not valid UTF-16 (an unpaired surrogate).
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace host_portable
