#!/usr/bin/env bash
# Builds everything with AddressSanitizer (leak checks included) and UndefinedBehaviorSanitizer and runs the
# test suite under them: a memory error, undefined behaviour or a leak fails the test it happens in. The
# Windows host's Wine tests are left out (they are not built with the sanitizers). Extra arguments go to ctest
# (e.g. -R RestClient).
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
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=0:suppressions=$root/scripts/asan-suppressions.txt:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export MIVORA_TEST_TIME_SCALE="${TIME_SCALE:-8}"
cd "$build"
ctest --output-on-failure --timeout 900 -j "$jobs" -LE 'wine|views' "$@" && status=0 || status=$?
# The view tests' leaks are traced through Qt's own frames, which the fast unwinder cannot follow (Qt is built
# without frame pointers), so the suppressions of Qt's scene graph could not match them otherwise.
ASAN_OPTIONS="fast_unwind_on_malloc=0:$ASAN_OPTIONS" \
  ctest --output-on-failure --timeout 900 -j "$jobs" -L views -LE wine "$@" || status=$?
exit "$status"
