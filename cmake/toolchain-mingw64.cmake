# Cross-compiling for 64-bit Windows with MinGW-w64 (posix thread model, which std::thread needs), for programs
# that carry the MinGW runtime inside. Programs run through Wine when it is installed.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw64-shared.cmake)

# Static runtime: the programs need no MinGW DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
