#!/usr/bin/env bash
# Builds everything with AddressSanitizer (leak checks included) and UndefinedBehaviorSanitizer and runs the
# test suite under them: a memory error, undefined behaviour or a leak fails the test it happens in (the view
# programs, which leave without the usual teardown, run LeakSanitizer's check themselves before they go), and the
# suite fails on any report of any process, those of the servers the tests start included (every sanitizer writes
# its reports into BUILD_DIR/sanitizer-reports, shown at the end). Before the suite runs, leaks planted in a view
# program and in the servers a view test and a server test start must fail those tests through ctest. The Windows
# host's Wine tests are left out (they are not built with the sanitizers). Extra arguments go to ctest (e.g.
# -R RestClient).
#   BUILD_DIR   build folder (default build-asan)
#   BUILD_JOBS  compile jobs at once (default: Ninja's own choice)
#   JOBS        tests run at once (default: the number of processors)
#   TIME_SCALE  how much longer the tests wait for what they expect, and the limits of a test and of a Qt Test
#               function with them (default 8: the instrumented build runs several times slower; what they check
#               stays the same)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-build-asan}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs="${JOBS:-$(nproc)}"

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIVORA_WERROR="${MIVORA_WERROR:-ON}" \
  -DCMAKE_CXX_FLAGS="$sanitizers -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" \
  -DCMAKE_MODULE_LINKER_FLAGS="$sanitizers" -DMIVORA_TEST_TIME_SCALE="${TIME_SCALE:-8}"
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

# The proof that a leak fails the suite, through ctest and tests as the suite runs them: a view test with a leak
# planted in its own program, the same test with one planted in the server it starts (the harness must fail the
# view program), and a server test with one planted in its server. The leaks are built in only with the
# sanitizers. Each run must fail and leave LeakSanitizer's report of the program that leaked.
proof_view=dashboard_view_test
proof_server=AuthTest.SignOutEndsOnlyThatSession
proof="$(mktemp -d)"
trap 'rm -rf "$proof"' EXIT
# `leak_in`: the variable that plants the leak; `program`: the one whose report must come; `said`: what the failed
# test must say (empty: anything); then the ctest options.
prove_leak_fails() {
  local leak_in="$1" program="$2" said="$3"
  shift 3
  rm -f "$proof"/report.*
  if (cd "$build" && env "$leak_in=1" ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$proof/report" \
        LSAN_OPTIONS="$LSAN_OPTIONS:log_path=$proof/report" UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$proof/report" \
        ctest --output-on-failure --timeout 900 "$@" >"$proof/output" 2>&1); then
    cat "$proof/output" >&2
    echo "sanitize-tests.sh: $* passed with $leak_in" >&2
    exit 1
  fi
  if ! grep -qs 'LeakSanitizer' "$proof"/report."$program".* || ! grep -qF "$said" "$proof/output"; then
    cat "$proof/output" >&2
    echo "sanitize-tests.sh: $* with $leak_in left no leak report of $program or did not say \"$said\"" >&2
    exit 1
  fi
  echo "sanitize-tests.sh: $leak_in fails $* with $program's leak report"
}
view_unwind="fast_unwind_on_malloc=0:$ASAN_OPTIONS"
ended="clinic_server ended with exit code"
ASAN_OPTIONS="$view_unwind" prove_leak_fails MIVORA_VIEW_TEST_LEAK_ONCE "$proof_view" "" -R "^$proof_view\$"
ASAN_OPTIONS="$view_unwind" prove_leak_fails MIVORA_SERVER_LEAK_ONCE clinic_server "$ended" -R "^$proof_view\$"
prove_leak_fails MIVORA_SERVER_LEAK_ONCE clinic_server "$ended" -R "^$proof_server\$"

cd "$build"
ctest --output-on-failure --timeout 900 -j "$jobs" -LE 'wine|views|accessibility' "$@" && status=0 || status=$?
# The view programs' leaks are traced through Qt's own frames, which the fast unwinder cannot follow (Qt is built
# without frame pointers), so the suppressions of Qt's scene graph could not match them otherwise. Those drawn in an
# X window draw with Mesa's softpipe: llvmpipe's compiler registers its unwind tables on the render thread while it
# holds the unwinder's lock, and tracing that registration's own allocation takes the lock again and hangs.
ASAN_OPTIONS="$view_unwind" GALLIUM_DRIVER=softpipe \
  ctest --output-on-failure --timeout 900 -j "$jobs" -L 'views|accessibility' -LE wine "$@" || status=$?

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
