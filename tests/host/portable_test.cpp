/*
 * Checks the host's portable helpers as plain functions: pixel scaling, paths derived from the
 * program's own path, the title bar's theme choice and the UTF-16 to UTF-8 conversion. The larger
 * tests walk a table of inputs and expected results with EXPECT, so a bad row is reported and the
 * rows after it still run. The tests share no state and open no window or file, so their order
 * does not matter.
 */
#include "host_portable.h"

#include <gtest/gtest.h>

using namespace host_portable;

namespace {

TEST(ScaleToDpi, ScalesLogicalPixelsAndTruncatesTowardZero)
{
    struct Case {
        int x;
        int y;
        unsigned width;
        unsigned height;
        unsigned dpi;
        PixelRect expected;
    };
    // Each number is multiplied by dpi / 96 and loses its fraction: at 120 dpi, 10 gives 12.5 and
    // so 12, while a width of 3 gives 3.75 and so 3.
    const Case cases[] = {
        {10, 10, 1280, 720, 96, {10, 10, 1280, 720}}, {10, 10, 1280, 720, 120, {12, 12, 1600, 900}},
        {10, 10, 1280, 720, 144, {15, 15, 1920, 1080}}, {10, 10, 1280, 720, 192, {20, 20, 2560, 1440}},
        {10, 10, 1280, 720, 100, {10, 10, 1333, 750}}, // 10.41.., 1333.33..: no floating-point drift
        {-10, -15, 1, 3, 120, {-12, -18, 1, 3}}, // -12.5 and -18.75 toward zero
        {10, 10, 1280, 720, 0, {10, 10, 1280, 720}}, // an unknown DPI counts as 96
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleToDpi(c.x, c.y, c.width, c.height, c.dpi), c.expected) << c.dpi << " dpi, x " << c.x;
}

TEST(DataFolder, LiesBesideTheProgram)
{
    struct Case {
        std::u16string_view modulePath;
        std::u16string_view dataFolder;
    };
    // The path up to the last separator is kept as it stands, with its long-path or share prefix,
    // and "\data" is added. A forward slash also ends the folder, but the joining separator is
    // still a backslash.
    const Case cases[] = {
        {u"C:\\Program Files\\Mivora\\mivora_suite.exe", u"C:\\Program Files\\Mivora\\data"},
        {u"C:\\mivora_suite.exe", u"C:\\data"},
        {u"\\\\?\\D:\\very\\long\\path\\mivora_suite.exe", u"\\\\?\\D:\\very\\long\\path\\data"},
        {u"\\\\server\\share\\mivora_suite.exe", u"\\\\server\\share\\data"},
        {u"Z:/work/bin/mivora_suite.exe", u"Z:/work/bin\\data"},
        {u"C:\\Kli\u0308nik \u65e5\u672c\\mivora_suite.exe", u"C:\\Kli\u0308nik \u65e5\u672c\\data"},
        {u"mivora_suite.exe", u""}, // no folder: never the current directory
        {u"", u""},
    };
    // Both texts go into the message as UTF-8, since a narrow stream cannot print UTF-16 strings.
    for (const Case& c : cases)
        EXPECT_TRUE(DataFolderBeside(c.modulePath) == c.dataFolder)
            << Utf16ToUtf8(c.modulePath) << " gave " << Utf16ToUtf8(DataFolderBeside(c.modulePath));
}

TEST(DataFolder, HoldsTheEnginesStartupFiles)
{
    const DataFolderPaths paths = PathsInDataFolder(u"C:\\Mivora\\data");
    EXPECT_TRUE(paths.assets == u"C:\\Mivora\\data\\assets");
    EXPECT_TRUE(paths.icuData == u"C:\\Mivora\\data\\icudtl.dat");
    EXPECT_TRUE(paths.appLibrary == u"C:\\Mivora\\data\\app.so");
}

TEST(DarkTitleBarFor, FollowsAppsUseLightTheme)
{
    // Without a value there is no choice at all, which differs from choosing light. Only 0 means
    // dark; 2 shows that other numbers count as light.
    EXPECT_EQ(DarkTitleBarFor(std::nullopt), std::nullopt);
    EXPECT_EQ(DarkTitleBarFor(0u), true);
    EXPECT_EQ(DarkTitleBarFor(1u), false);
    EXPECT_EQ(DarkTitleBarFor(2u), false);
}

TEST(Utf16ToUtf8, EncodesEveryRangeAndRefusesUnpairedSurrogates)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::string utf8;
    };
    // The four-byte rows need surrogate pairs: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. One unpaired surrogate empties the whole result, even where valid text or a valid
    // pair stands beside it.
    const Case cases[] = {
        {"empty", u"", ""},
        {"ascii", u"MIVORA", "MIVORA"},
        {"embedded nul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"last one-byte", u"\u007f", "\x7f"},
        {"first two-byte", u"\u0080", "\xc2\x80"},
        {"last two-byte", u"\u07ff", "\xdf\xbf"},
        {"first three-byte", u"\u0800", "\xe0\xa0\x80"},
        {"rupee sign", u"\u20b9", "\xe2\x82\xb9"},
        {"last three-byte", u"\uffff", "\xef\xbf\xbf"},
        {"first four-byte", u"\U00010000", "\xf0\x90\x80\x80"},
        {"emoji", u"\U0001F600", "\xf0\x9f\x98\x80"},
        {"last code point", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
        {"lone high surrogate", {u'a', char16_t(0xD800), u'b'}, ""},
        {"high surrogate at end", {u'x', char16_t(0xD83D)}, ""},
        {"lone low surrogate", {char16_t(0xDC00)}, ""},
        {"swapped pair", {char16_t(0xDE00), char16_t(0xD83D)}, ""},
        {"two highs", {char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf16ToUtf8(c.text), c.utf8) << c.name;
}

} // namespace
