#!/usr/bin/env bash
# Cross-builds the Windows host with MinGW and runs its tests under Wine through CTest (label "wine").
# Without the cross compiler or Wine it says "skipped: ..." and CTest reports the tests as skipped, never passed.
#   WINDOWS_BUILD_DIR  build folder (default build-windows)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${WINDOWS_BUILD_DIR:-$here/build-windows}"
screen="-screen 0 2560x1600x24"

# A CTest run of one test that reports itself skipped, for when nothing could be built.
report_skipped() {
  echo "skipped: $1"
  local dir
  dir="$(mktemp -d)"
  cat >"$dir/CTestTestfile.cmake" <<EOF
add_test(windows_host_wine "/bin/sh" "-c" "echo 'skipped: $1'; exit 77")
set_tests_properties(windows_host_wine PROPERTIES SKIP_RETURN_CODE 77 LABELS wine)
EOF
  (cd "$dir" && ctest -L wine --output-on-failure) || true
  rm -rf "$dir"
  exit 0
}

if [ "${1:-}" != "--with-display" ]; then
  for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-windres; do
    command -v "$tool" >/dev/null 2>&1 || report_skipped "$tool not found (install g++-mingw-w64-x86-64)"
  done

  generator=()
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  cmake -S "$here/host/windows" -B "$build" "${generator[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" -DCMAKE_BUILD_TYPE=Debug \
    -DMIVORA_WERROR="${MIVORA_WERROR:-ON}"
  cmake --build "$build"

  if ! command -v wine >/dev/null 2>&1; then
    # The build registered its Wine tests as skipped.
    echo "skipped: wine not found (install wine wine64)"
    ctest --test-dir "$build" -L wine --output-on-failure
    exit 0
  fi
  if [ -z "${DISPLAY:-}" ]; then
    command -v xvfb-run >/dev/null 2>&1 || report_skipped "no DISPLAY and no xvfb-run (install xvfb)"
    exec xvfb-run -a -s "$screen" bash "${BASH_SOURCE[0]}" --with-display
  fi
fi

# A throwaway Wine prefix: no Mono or Gecko download is attempted, and windows are unmanaged, so that closing
# one does not wait for a window manager that is not there.
prefix="$(mktemp -d)"
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
start=$SECONDS
wineserver -p # stays up between the tests' processes until the cleanup
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
echo "wine prefix ready in $((SECONDS - start)) s"

ctest --test-dir "$build" -L wine --output-on-failure -j "$(nproc)"
