#!/usr/bin/env bash
# Cross-builds the Windows program (host, engine, application library, plugins) with the Qt for MinGW-w64 and
# lays out its package folder, which starts from any folder on Windows (or under Wine).
#   WINDOWS_APP_BUILD_DIR    build folder (default build-windows-app); the Qt archive is unpacked into it
#   WINDOWS_PACKAGE_DIR      package folder (default <build folder>/package)
#   MIVORA_QT_MINGW_ARCHIVE  the Qt for MinGW-w64 archive (default ../shared/toolchains/qt-6.4.2-mingw-w64.tar.xz)
# Exits 77 with "skipped: ..." when the cross compiler or the archive is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${WINDOWS_APP_BUILD_DIR:-$here/build-windows-app}"
package="${WINDOWS_PACKAGE_DIR:-$build/package}"
archive="${MIVORA_QT_MINGW_ARCHIVE:-$here/../shared/toolchains/qt-6.4.2-mingw-w64.tar.xz}"
archive_sha256=d01434ed5f09aef0f0f2f7ebb6521cadd349f2f6fd59a431ad208ddba1a470b5

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool not found (install g++-mingw-w64-x86-64)"; exit 77; }
done
[ -f "$archive" ] || { echo "skipped: no Qt for MinGW-w64 at $archive (set MIVORA_QT_MINGW_ARCHIVE)"; exit 77; }

# The archive, unpacked once per build folder (again when it changes).
qt="$build/qt"
mkdir -p "$build"
if [ "$(cat "$build/qt.unpacked" 2>/dev/null)" != "$archive_sha256" ]; then
  echo "$archive_sha256  $archive" | sha256sum -c --quiet -
  rm -rf "$qt" && mkdir -p "$qt"
  tar -xJf "$archive" -C "$qt"
  echo "$archive_sha256" >"$build/qt.unpacked"
fi

# The build runs one tool of its own (the notification sound's writer) under Wine, in a prefix of its own.
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
start=$SECONDS
# Optimised without debug information; "Release" is for a build whose settings name the clinic's real hosts.
"$qt/bin/qt-cmake" -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${WINDOWS_BUILD_TYPE:-RelWithDebInfo}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64-shared.cmake" \
  -DMIVORA_TESTS=OFF -DMIVORA_WERROR="${MIVORA_WERROR:-ON}" >/dev/null
cmake --build "$build" -j "${WINDOWS_BUILD_JOBS:-$(nproc)}"
echo "windows program built in $((SECONDS - start)) s"

# The plugins' Windows roads under Wine (no display needed).
if command -v wine >/dev/null 2>&1; then
  wineboot -i >/dev/null 2>&1
  ctest --test-dir "$build" -L wine --output-on-failure --timeout 300
else
  echo "skipped: the plugins' Windows tests (wine not found)"
fi

bash "$here/scripts/package-windows.sh" "$build" "$package"
