#pragma once

// The fake engine and the fake plugin write what they see, one line at a time, to the file named by the
// environment variable MIVORA_FAKE_ENGINE_RECORD (UTF-8). Nothing is written when it is unset.

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

inline std::string FakeUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size
        = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

inline std::wstring FakeEnvironment(const wchar_t* name)
{
    wchar_t value[1024];
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

inline void FakeRecord(const std::string& line)
{
    const std::wstring path = FakeEnvironment(L"MIVORA_FAKE_ENGINE_RECORD");
    if (path.empty())
        return;
    if (FILE* file = ::_wfopen(path.c_str(), L"ab")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
        std::fclose(file);
    }
}
