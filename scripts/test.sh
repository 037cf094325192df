#!/usr/bin/env bash
# Builds everything and runs every test. Installs what it needs on a fresh Debian 12 machine first.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"

bash "$here/scripts/install-deps.sh"
BUILD_DIR="$build" bash "$here/scripts/configure.sh"
cmake --build "$build"
cd "$build"
ctest --output-on-failure --timeout 300 -j "$(nproc)"
