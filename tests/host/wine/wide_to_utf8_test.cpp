/*
 * Checks WideToUtf8 against fixed byte strings and against Windows' own strict conversion. Each
 * row of one table goes through both, so a wrong expectation in the table shows up as well as a
 * wrong conversion. Rows with broken surrogates expect an empty result from both.
 */
#include "host_support.h"

#include <gtest/gtest.h>

namespace {

// What Windows itself makes of the text with invalid characters refused; empty when it refuses.
std::string SystemUtf8(const std::wstring& text)
{
    // This call has no output buffer and only measures. The length is passed explicitly, so a nul
    // inside the text is converted like any other character and no terminator is counted: a, nul,
    // b measures 3.
    const int size = ::WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // Zero covers both refused text and empty input, which the system call also reports as a
    // failure.
    if (size <= 0)
        return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Units(std::initializer_list<unsigned> units)
{
    std::wstring text;
    for (unsigned unit : units)
        text += static_cast<wchar_t>(unit);
    return text;
}

struct Conversion {
    const char* name;
    std::wstring text;
    std::string utf8;
};

TEST(WideToUtf8, ConvertsValidTextAndRefusesUnpairedSurrogates)
{
    const Conversion conversions[] = {
        {"empty", L"", ""},
        {"ascii", L"MIVORA 1.5", "MIVORA 1.5"},
        {"two-byte", L"h\u00e9", "h\xc3\xa9"},
        {"three-byte", L"\u20b9", "\xe2\x82\xb9"},
        {"surrogate pair", L"\U0001F600", "\xf0\x9f\x98\x80"},
        {"embedded nul", std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
        {"lone high surrogate", Units({'a', 0xD800, 'b'}), ""},
        {"high surrogate at end", Units({'x', 0xD83D}), ""},
        {"lone low surrogate", Units({0xDC00}), ""},
        {"swapped pair", Units({0xDE00, 0xD83D}), ""},
    };
    for (const Conversion& c : conversions) {
        EXPECT_EQ(WideToUtf8(std::wstring_view(c.text)), c.utf8) << c.name;
        EXPECT_EQ(SystemUtf8(c.text), c.utf8) << c.name << " (the system's conversion)";
    }
    EXPECT_EQ(WideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
    EXPECT_EQ(WideToUtf8(L"\u00e9t\u00e9"), "\xc3\xa9t\xc3\xa9");
}

} // namespace
