#!/usr/bin/env bash
# Builds Mivora and runs it. Installs what it needs on a fresh Debian 12 machine first.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"

bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"

exec "$build/bin/mivora_suite" "$@"
