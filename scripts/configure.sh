#!/usr/bin/env bash
# Configures the build folder that both README commands share, always with the same build type and options, so
# that running the program after the tests (or the tests after the program) rebuilds nothing. A folder already
# configured with these options is left as it is: Ninja configures again by itself when a CMake file changes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
werror="${MIVORA_WERROR:-ON}"

cached() {
    sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null
}
if [[ -f "$build/build.ninja" && "$(cached CMAKE_HOME_DIRECTORY)" == "$here" && "$(cached CMAKE_GENERATOR)" == Ninja
      && "$(cached CMAKE_BUILD_TYPE)" == Debug && "$(cached MIVORA_WERROR)" == "$werror" ]]; then
    exit 0
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIVORA_WERROR="$werror"
