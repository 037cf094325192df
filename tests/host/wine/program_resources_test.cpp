// The resources built into mivora_suite.exe, read back the way Windows reads them.

#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::wstring kProgram = BuildFolder() + L"\\mivora_suite.exe";

TEST(ProgramResources, VersionBlockNamesTheProduct)
{
    // The first call only gives the block's size, and zero means the program carries no version
    // resource, so the test stops before reading anything.
    const DWORD size = ::GetFileVersionInfoSizeW(kProgram.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(kProgram.c_str(), 0, size, block.data()));

    // VerQueryValueW hands back pointers into block rather than copies, so block has to stay alive
    // and unchanged while fixed and the strings below are read.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    // Each DWORD packs two version numbers, the first in the high word: (1 << 16) | 5 is 65541 for
    // 1.5, and (5 << 16) | 72 is 327752 for 5.72. Together they match the text 1.5.5+72 below.
    EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 5u);
    EXPECT_EQ(fixed->dwFileVersionLS, (5u << 16) | 72u);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"FileVersion", L"1.5.5+72"},
        {L"ProductVersion", L"1.5.5+72"},
        {L"ProductName", L"mivora_suite"},
        {L"InternalName", L"mivora_suite"},
        {L"FileDescription", L"mivora_suite"},
        {L"OriginalFilename", L"mivora_suite.exe"},
        {L"CompanyName", L"com.tarnwell"},
    };
    for (const auto& [name, expected] : strings) {
        wchar_t* value = nullptr;
        UINT length = 0;
        // The strings sit in a table named by language and code page in hex: 0409 is US English
        // and 04b0 is 1200, Unicode. A block built under another pair would fail every lookup
        // here.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        ASSERT_TRUE(::VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
            << testing::PrintToString(std::wstring(name));
        EXPECT_EQ(std::wstring(value), expected);
    }
}

TEST(ProgramResources, CarryTheIconAndTheManifest)
{
    // Mapping the file as data runs none of its code and loads none of its imports, yet its
    // resources can still be found.
    HMODULE program
        = ::LoadLibraryExW(kProgram.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(::FindResourceW(program, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)), nullptr); // RT_GROUP_ICON

    HRSRC manifestResource = ::FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_NE(manifestResource, nullptr);
    // The manifest resource has no promised terminator, so its length comes from SizeofResource.
    // The string is a copy of the mapped bytes, which go away with FreeLibrary.
    const std::string manifest(static_cast<const char*>(::LockResource(::LoadResource(program, manifestResource))),
        ::SizeofResource(program, manifestResource));
    for (const char* part : {">PerMonitorV2</dpiAwareness>", "level=\"asInvoker\"", "uiAccess=\"false\"",
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    ::FreeLibrary(program);
}

} // namespace
