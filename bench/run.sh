#!/usr/bin/env bash
# The client's measurements side by side with a bare Qt Quick Material window, on Xvfb, with their ratios:
# start to the first frame (median of alternating pairs), libraries mapped at the first frame, peak memory,
# resident memory after the screen walk, and the decode benchmark.
#
#   bash bench/run.sh [Release build folder]
#
# Without a folder it configures and builds ./build-bench (Release). MIVORA_BENCH_PAIRS sets the number of
# start pairs (9), MIVORA_BENCH_ROUNDS the screen walk's rounds (10).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ "${1:-}" != "--inside" ]; then
  build=$(realpath -m "${1:-$here/build-bench}")
  if [ ! -f "$build/CMakeCache.txt" ]; then
    # A release build refuses a loopback download host; the bench never downloads.
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVORA_TESTS=OFF \
      -DMIVORA_DOWNLOAD_HOST=downloads.example.org >/dev/null
  fi
  targets=(mivora_suite app bare_window)
  for optional in records_bench screen_walk frame_gaps; do
    if ninja -C "$build" -t targets all 2>/dev/null | grep -q "^$optional:"; then
      targets+=("$optional")
    fi
  done
  cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "${BASH_SOURCE[0]}" --inside "$build"
fi

build=$2
pairs=${MIVORA_BENCH_PAIRS:-9}
rounds=${MIVORA_BENCH_ROUNDS:-10}
home=$(mktemp -d "${TMPDIR:-/tmp}/mivora-bench-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Documents"
export QT_QPA_PLATFORM=xcb

find_tool() {
  find "$build" -maxdepth 3 -type f -name "$1" -perm -u+x 2>/dev/null | head -n 1
}

echo "== Start-up (Release, Xvfb, $pairs pairs)"
start_report=$(python3 "$here/bench/start_bench.py" --app "$build/bin/mivora_suite" \
  --bare "$build/bin/bare_window" --pairs "$pairs" --list)
grep -v '^bare peak KiB:' <<<"$start_report"
bare_peak=$(sed -n 's/^bare peak KiB: \([0-9]*\)$/\1/p' <<<"$start_report")

echo "== Memory after the screen walk ($rounds rounds)"
walk=$(find_tool screen_walk)
if [ -z "$walk" ]; then
  echo "screen walk: not built"
else
  walk_report=$(HOME="$home" XDG_CONFIG_HOME="$home/.config" "$walk" --rounds "$rounds" 2>&1 || true)
  printf '%s\n' "$walk_report"
  after=$(sed -n 's/^walk round=.*rss_kib=\([0-9]*\).*$/\1/p' <<<"$walk_report" | tail -n 1)
  if [ -n "$after" ] && [ -n "$bare_peak" ]; then
    awk -v a="$after" -v b="$bare_peak" \
      'BEGIN { printf "memory after the screen walk: %.0f MiB against the bare peak %.0f MiB, ratio %.2fx\n", a / 1024, b / 1024, a / b }'
  else
    echo "memory after the screen walk: no figure (no line \"walk round=<n> rss_kib=<KiB>\")"
  fi
fi

echo "== Decoding"
decode=$(find_tool records_bench)
if [ -z "$decode" ]; then
  echo "decode bench: not built"
else
  # Pages of 1,000 and 10,000 visits: each road's time per page and the ratios to nlohmann's parse alone.
  if report=$("$decode" --benchmark_min_time=0.5 2>&1); then
    sed -n '/^Per page of/,$p' <<<"$report"
  else
    echo "decode bench failed"
    printf '%s\n' "$report" | tail -n 5
  fi
fi

echo "== Frames while a page of 10,000 visits loads"
gaps=$(find_tool frame_gaps)
if [ -z "$gaps" ]; then
  echo "frame gaps: not built"
else
  # Exits 2 when the list's own road leaves a gap over 50 ms; its figures are printed either way.
  "$gaps" 10000 2>&1 | grep -E 'visits,' || echo "frame gaps failed"
fi
