#!/usr/bin/env bash
# Configures the build folder that both README commands share, always with the same build type and options, so
# that running the program after the tests (or the tests after the program) rebuilds nothing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIVORA_WERROR="${MIVORA_WERROR:-ON}"
