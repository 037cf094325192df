#!/usr/bin/env bash
# Builds the record decoders' libFuzzer target with clang and runs it for a while on a corpus seeded from the
# test fixtures. Extra arguments go to the fuzzer (e.g. -jobs=4 -workers=4).
#   BUILD_DIR      build folder (default build-fuzz)
#   FUZZ_SECONDS   run time in seconds (default 60)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-build-fuzz}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds="${FUZZ_SECONDS:-60}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DMIVORA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target record_fuzzer

# The corpus grows across runs; every fixture goes in as itself, as a one-row array (the form the list
# decoders take) and as a page of as many rows as fit in about 60 KB, so long pages are explored from the start.
corpus="$build/fuzz-corpus/records"
mkdir -p "$corpus"
for fixture in "$root"/tests/fixtures/*.json; do
  name="$(basename "$fixture" .json)"
  cp "$fixture" "$corpus/$name"
  { printf '['; cat "$fixture"; printf ']'; } >"$corpus/$name-list"
  rows=$(( 60000 / ($(stat -c %s "$fixture") + 1) ))
  {
    printf '['
    for ((row = 0; row < (rows > 0 ? rows : 1); row++)); do
      ((row == 0)) || printf ','
      cat "$fixture"
    done
    printf ']'
  } >"$corpus/$name-page"
done

artifacts="$build/fuzz-artifacts/"
mkdir -p "$artifacts"
# -len_control=0: inputs may grow to -max_len at once instead of creeping up from the longest seed.
exec "$build/bin/record_fuzzer" "$corpus" -max_total_time="$seconds" -max_len=65536 -len_control=0 -timeout=10 \
  -artifact_prefix="$artifacts" -print_final_stats=1 "$@"
