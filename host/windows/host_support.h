#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

// Opens a console for the process's standard output and error and points the streams at it.
void AttachDebugConsole();

// The process's command-line arguments in UTF-8, without the program name.
std::vector<std::string> CommandLineToUtf8Arguments();

// UTF-8 of `text`; empty for no or empty input and when `text` is not valid UTF-16.
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(std::wstring_view text);

// The program's own full path (not the current directory's); empty when it cannot be read.
std::wstring ProgramPath();

// Loads the library `fileName` from the program's own folder, never from a search path. Its own dependencies
// are looked up in that folder first. nullptr when it cannot be loaded.
HMODULE LoadLibraryBesideProgram(std::wstring_view fileName);

// The process ends with `exitCode` once `milliseconds` have passed since `since` (a GetTickCount time; at once
// when they already have), wherever its teardown is then (a worker still busy, a library joining a thread): the
// window is already gone and nothing is saved at close. Only the first call counts.
void EndProcessAfter(DWORD milliseconds, UINT exitCode, DWORD since);

std::u16string ToU16(std::wstring_view text);
std::wstring FromU16(std::u16string_view text);
