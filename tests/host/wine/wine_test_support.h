/*
 * Helpers for tests that run against the Windows API: finding the build folder, converting text,
 * and borrowing disk and registry state. The two classes tie their changes to an object's
 * lifetime, so a test that stops early at a failed assertion still cleans up. TemporaryFolder
 * creates its folder at once and deletes the whole tree at the end, while ScopedUserDword
 * remembers the old value before a test can write a new one.
 */
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// The folder of the running test program: the build's bin folder, holding the host and the fake engine.
inline std::wstring BuildFolder()
{
    wchar_t path[MAX_PATH];
    const std::wstring_view full(path, ::GetModuleFileNameW(nullptr, path, MAX_PATH));
    // The last backslash is cut off too, so C:\\build\\bin\\tests.exe gives C:\\build\\bin and
    // callers add their own separator.
    return std::wstring(full.substr(0, full.find_last_of(L'\\')));
}

inline std::string Bytes(std::u8string_view text)
{
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

inline std::wstring FromUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    // UTF-8 never needs more UTF-16 units than it has bytes, so this size is always enough: two
    // bytes of é become one unit, four bytes of an emoji become two. The result is then cut to the
    // count written.
    std::wstring out(text.size(), L'\0');
    out.resize(static_cast<std::size_t>(::MultiByteToWideChar(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), static_cast<int>(out.size()))));
    return out;
}

// A fresh folder under the temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        wchar_t base[MAX_PATH];
        ::GetTempPathW(MAX_PATH, base);
        // The process id keeps test programs running side by side apart, and the counter, shared
        // by all objects, separates folders within one process: the first ends in _1, the next in
        // _2.
        static unsigned counter = 0;
        path_ = std::wstring(base) + L"mivora_host_" + std::to_wstring(::GetCurrentProcessId()) + L"_"
            + std::to_wstring(++counter);
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TemporaryFolder() { Remove(path_); }
    // A copy would delete the same folder a second time, or while the other object still uses it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::wstring& Path() const { return path_; }

    std::wstring Subfolder(const std::wstring& name) const
    {
        const std::wstring folder = path_ + L'\\' + name;
        ::CreateDirectoryW(folder.c_str(), nullptr);
        return folder;
    }

private:
    // Works from the deepest level up, because RemoveDirectoryW refuses a folder that still has
    // something in it.
    static void Remove(const std::wstring& folder)
    {
        WIN32_FIND_DATAW entry;
        HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                // These entries name the folder itself and its parent; following them would
                // recurse without end or leave the tree. The continue still runs FindNextFileW in
                // the loop condition.
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring child = folder + L'\\' + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(child);
                else
                    ::DeleteFileW(child.c_str());
            } while (::FindNextFileW(find, &entry));
            ::FindClose(find);
        }
        ::RemoveDirectoryW(folder.c_str());
    }

    std::wstring path_;
};

// A DWORD under HKEY_CURRENT_USER set (or removed, for nothing) until the object goes; then put back.
class ScopedUserDword {
public:
    ScopedUserDword(std::wstring key, std::wstring name)
        : key_(std::move(key))
        , name_(std::move(name))
    {
        // Must come before the first Write, or the test's own value would be the one put back.
        previous_ = Read();
    }
    // If there was no value at the start, previous_ is empty and Write removes whatever the test
    // left.
    ~ScopedUserDword() { Write(previous_); }
    ScopedUserDword(const ScopedUserDword&) = delete;
    ScopedUserDword& operator=(const ScopedUserDword&) = delete;

    void Write(std::optional<DWORD> value)
    {
        if (value)
            ::RegSetKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str(), REG_DWORD, &*value, sizeof(DWORD));
        else
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str());
    }

private:
    std::optional<DWORD> Read() const
    {
        DWORD value = 0;
        DWORD size = sizeof(value);
        if (::RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), name_.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size)
            != ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }

    std::wstring key_;
    std::wstring name_;
    std::optional<DWORD> previous_;
};
