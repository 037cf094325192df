#pragma once

#include <string>
#include <vector>

// The engine's start-up record.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring appLibraryPath;
    std::string entryPoint; // empty: the application's default entry
    std::vector<std::string> entryArguments;

    // The record for the data folder `folder`, with no entry-point arguments.
    static EngineProject FromDataFolder(const std::wstring& folder);
};
