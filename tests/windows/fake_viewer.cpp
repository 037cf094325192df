// Stands in for the program the system runs for PDF files: appends its arguments, one line each, and the
// named file's first bytes to the file in MIVORA_FAKE_VIEWER_RECORD.

#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    wchar_t record[MAX_PATH];
    if (::GetEnvironmentVariableW(L"MIVORA_FAKE_VIEWER_RECORD", record, MAX_PATH) == 0)
        return 2;
    FILE* out = _wfopen(record, L"ab");
    if (!out)
        return 3;
    for (int i = 1; i < argc; ++i)
        std::fprintf(out, "%ls\n", argv[i]);
    if (argc > 2) {
        if (FILE* document = _wfopen(argv[2], L"rb")) {
            char start[8] = {};
            const size_t read = std::fread(start, 1, 5, document);
            std::fprintf(out, "starts %.*s\n", static_cast<int>(read), start);
            std::fclose(document);
        }
    }
    std::fclose(out);
    return 0;
}
