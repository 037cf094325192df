// AttachDebugConsole in the test's own process. The test's own output is put back before anything is checked.

#include "host_support.h"
#include "wine_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <io.h>
#include <iostream>

namespace {

// The console's screen text, read through a handle of our own.
std::wstring ConsoleText()
{
    // CONOUT$ names the attached console's active screen wherever standard output points. Reading
    // the screen's characters back needs GENERIC_READ.
    HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::wstring text;
    if (screen != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(screen, &info)) {
        // The cursor's row counts from 0, so a screen 80 wide with the cursor on row 3 gives 80 *
        // 4 = 320 characters. Rows follow each other padded with blanks, without line breaks.
        text.resize(static_cast<std::size_t>(info.dwSize.X) * static_cast<std::size_t>(info.dwCursorPosition.Y + 1));
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(screen, text.data(), static_cast<DWORD>(text.size()), COORD{0, 0}, &read);
        // When the read fails this leaves an empty text, which the checks then report.
        text.resize(read);
    }
    if (screen != INVALID_HANDLE_VALUE)
        ::CloseHandle(screen);
    return text;
}

TEST(AttachDebugConsole, ShowsStandardOutputAndErrorInANewConsoleAndTellsTheEngine)
{
    TemporaryFolder scratch;
    const std::wstring record = scratch.Path() + L"\\record.txt";
    ::SetEnvironmentVariableW(L"MIVORA_FAKE_ENGINE_RECORD", record.c_str());
    // Text still buffered here would otherwise come out in the new console.
    std::fflush(stdout);
    std::fflush(stderr);
    // These copies keep the test's own output reachable while descriptors 1 and 2 point at the
    // console.
    const int savedOutput = ::_dup(1);
    const int savedError = ::_dup(2);
    ::FreeConsole();

    AttachDebugConsole();
    std::cout << "through cout" << std::endl;
    std::printf("through printf\n");
    // The C stream may hold its text back, so it is flushed before the screen is read.
    std::fflush(stdout);
    std::fprintf(stderr, "through stderr\n");
    const bool consoleOpened = ::GetConsoleWindow() != nullptr;
    const std::wstring text = ConsoleText();

    ::SetEnvironmentVariableW(L"MIVORA_FAKE_ENGINE_RECORD", nullptr);
    ::_dup2(savedOutput, 1);
    ::_dup2(savedError, 2); // the console stays until the process ends

    EXPECT_TRUE(consoleOpened);
    for (const wchar_t* expected : {L"through cout", L"through printf", L"through stderr"})
        EXPECT_NE(text.find(expected), std::wstring::npos) << testing::PrintToString(std::wstring(expected));
    std::ifstream file(record.c_str());
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, "resync");
}

} // namespace
