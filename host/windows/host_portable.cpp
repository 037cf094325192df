/*
 * Does the host's platform-neutral work: scaling rectangles by DPI, deriving the data folder and
 * its contents from a program path, choosing the title bar's shade and encoding UTF-8. The
 * functions keep no state, and failure shows as an empty value.
 */
#include "host_portable.h"

namespace host_portable {

namespace {

// The product is formed in 64 bits, so a large coordinate cannot overflow before the division. At
// 120 DPI, 1281 becomes 153720 / 96, which is cut to 1601.
int Scale(std::int64_t logical, unsigned dpi)
{
    // Integer arithmetic: exact, and C++ division truncates toward zero as required.
    return static_cast<int>(logical * dpi / kBaseDpi);
}

} // namespace

PixelRect ScaleToDpi(int x, int y, unsigned width, unsigned height, unsigned dpi)
{
    if (dpi == 0)
        dpi = kBaseDpi;
    return {Scale(x, dpi), Scale(y, dpi), Scale(width, dpi), Scale(height, dpi)};
}

std::u16string FolderOf(std::u16string_view modulePath)
{
    const auto separator = modulePath.find_last_of(u"\\/");
    if (separator == std::u16string_view::npos)
        return {};
    return std::u16string(modulePath.substr(0, separator));
}

std::u16string DataFolderBeside(std::u16string_view modulePath)
{
    const std::u16string folder = FolderOf(modulePath);
    // Without this check the result would be "\data", a path on the current drive's root.
    if (folder.empty())
        return {};
    return folder + u'\\' + std::u16string(kDataFolderName);
}

DataFolderPaths PathsInDataFolder(std::u16string_view dataFolder)
{
    const std::u16string base(dataFolder);
    return {base + u'\\' + std::u16string(kAssetFolderName), base + u"\\icudtl.dat", base + u"\\app.so"};
}

std::optional<bool> DarkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // Three bytes per unit is the worst case, as a surrogate pair takes four bytes for two units.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            // The end test comes first, so the next unit is read only when there is one.
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return {};
            // The pair D83D DE00 gives 10000 + F400 + 200 = 1F600, all in hex. The low half is
            // then skipped.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            // A low half met here has no high half before it.
            return {};
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

} // namespace host_portable
