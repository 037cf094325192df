#!/usr/bin/env bash
# Builds everything with AddressSanitizer (leak checks included) and UndefinedBehaviorSanitizer and runs the
# test suite under them: a memory error, undefined behaviour or a leak fails the test it happens in, and the suite
# fails on any report of any process, those of the servers the tests start included (every sanitizer writes its
# reports into BUILD_DIR/sanitizer-reports, shown at the end). Before the suite runs, a server made to leak once
# shows that such a report is seen. The Windows host's Wine tests are left out (they are not built with the
# sanitizers). Extra arguments go to ctest (e.g. -R RestClient).
#   BUILD_DIR   build folder (default build-asan)
#   BUILD_JOBS  compile jobs at once (default: Ninja's own choice)
#   JOBS        tests run at once (default: the number of processors)
#   TIME_SCALE  how much longer the tests wait for what they expect (default 8: the instrumented build
#               runs several times slower; what they check stays the same)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-build-asan}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs="${JOBS:-$(nproc)}"

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIVORA_WERROR="${MIVORA_WERROR:-ON}" \
  -DCMAKE_CXX_FLAGS="$sanitizers -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" \
  -DCMAKE_MODULE_LINKER_FLAGS="$sanitizers"
cmake --build "$build" ${BUILD_JOBS:+-j "$BUILD_JOBS"}

# Mesa's DRI driver is kept loaded until exit (scripts/keep-gl-driver.c says why); it is preloaded ahead of the
# sanitizer runtime, which is told not to mind the order.
cc -shared -fPIC -O2 -o "$build/keep_gl_driver.so" "$root/scripts/keep-gl-driver.c" -ldl
export LD_PRELOAD="$build/keep_gl_driver.so${LD_PRELOAD:+:$LD_PRELOAD}"
# The suppressions name code that is not ours (system libraries, Qt), each with its reason.
# Every process writes its reports to a file of its own (report.<program>.<pid>) rather than to an error output
# that a test may not keep.
reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
logs="log_path=$reports/report:log_exe_name=1"
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=0:suppressions=$root/scripts/asan-suppressions.txt:${ASAN_OPTIONS:-}:$logs"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0:${LSAN_OPTIONS:-}:$logs"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}:$logs"
export MIVORA_TEST_TIME_SCALE="${TIME_SCALE:-8}"

# The files among `$@` that hold a sanitizer's report (warnings alone are not one).
holding_reports() {
  [ "$#" -gt 0 ] || return 0
  grep -lE 'ERROR: [A-Za-z]*Sanitizer|runtime error:|SUMMARY: [A-Za-z]*Sanitizer' "$@" 2>/dev/null || true
}

# A server made to leak once, ended as the tests end theirs: its report must reach a file the check reads.
proof="$(mktemp -d)"
(
  export ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$proof/report" LSAN_OPTIONS="$LSAN_OPTIONS:log_path=$proof/report"
  export UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$proof/report" MIVORA_SERVER_LEAK_ONCE=1
  "$build/bin/clinic_server" --data "$proof/data" --port 0 >"$proof/output" 2>&1 &
  server=$!
  for _ in $(seq 1200); do
    grep -q '^listening on' "$proof/output" && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$server" 2>/dev/null || true
  wait "$server" && code=0 || code=$?
  # AddressSanitizer's leak check ends it with 1, LeakSanitizer's alone with 23: anything but 0 fails its test.
  [ "$code" != 0 ] || { echo "sanitize-tests.sh: the leaking server ended with 0" >&2; exit 1; }
) || { cat "$proof/output" >&2; rm -rf "$proof"; exit 1; }
if [ -z "$(holding_reports "$proof"/report.*)" ] || ! grep -qs 'LeakSanitizer' "$proof"/report.*; then
  echo "sanitize-tests.sh: a leaking server left no report to see" >&2
  rm -rf "$proof"
  exit 1
fi
rm -rf "$proof"

cd "$build"
ctest --output-on-failure --timeout 900 -j "$jobs" -LE 'wine|views' "$@" && status=0 || status=$?
# The view tests' leaks are traced through Qt's own frames, which the fast unwinder cannot follow (Qt is built
# without frame pointers), so the suppressions of Qt's scene graph could not match them otherwise.
ASAN_OPTIONS="fast_unwind_on_malloc=0:$ASAN_OPTIONS" \
  ctest --output-on-failure --timeout 900 -j "$jobs" -L views -LE wine "$@" || status=$?

shopt -s nullglob
files=("$reports"/report.*)
for file in "${files[@]}"; do
  echo "==== $(basename "$file")"
  cat "$file"
done
if [ -n "$(holding_reports "${files[@]}")" ]; then
  echo "sanitize-tests.sh: sanitizer reports of the processes above (in $reports)" >&2
  status=1
fi
exit "$status"
