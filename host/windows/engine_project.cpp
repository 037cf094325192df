/*
 * Turns a data folder into a start-up record by converting the portable path helpers' results to
 * wide strings, leaving the entry point and arguments empty.
 */
#include "engine_project.h"

#include "host_portable.h"
#include "host_support.h"

EngineProject EngineProject::FromDataFolder(const std::wstring& folder)
{
    const host_portable::DataFolderPaths paths = host_portable::PathsInDataFolder(ToU16(folder));
    EngineProject project;
    project.assetsPath = FromU16(paths.assets);
    project.icuDataPath = FromU16(paths.icuData);
    project.appLibraryPath = FromU16(paths.appLibrary);
    return project;
}
