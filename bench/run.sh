#!/usr/bin/env bash
# The client's measurements side by side with a bare Qt Quick Material window, on Xvfb, with their ratios
# (medians with min and max): over the first 6 s of each start in alternating pairs, once on the way to the
# sign-in page and once signed in (the demo clinic on the stand-in server), start to the first changed pixel on
# the screen and to the program's own first-frame marker, libraries mapped at the first frame, CPU time, frames
# drawn, and VmRSS, Pss and VmHWM of both programs at the same moment; then memory over the screen walk, after the
# walk against the bare window's, the decode benchmark against nlohmann::json and simdjson, the stand-in's cost
# of one write at 300 and 50,000 patients, and frame gaps while a large page loads.
#
#   bash bench/run.sh [Release build folder]
#
# Without a folder it configures and builds ./build-bench (Release). MIVORA_BENCH_PAIRS sets the number of
# start pairs (12), MIVORA_BENCH_ROUNDS the screen walk's rounds (10), MIVORA_BENCH_WRITES_AT the patient counts
# of the write cost (300,50000), MIVORA_BENCH_JOBS the build's parallel jobs (3: the machine is shared).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ "${1:-}" != "--inside" ]; then
  build=$(realpath -m "${1:-$here/build-bench}")
  if [ ! -f "$build/CMakeCache.txt" ]; then
    # A release build refuses a loopback download host; the bench never downloads.
    # The tests are configured (frame_gaps uses their fixture), not built: only the targets below are.
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVORA_TESTS=ON \
      -DMIVORA_DOWNLOAD_HOST=downloads.example.org >/dev/null
  fi
  targets=(mivora_suite app bare_window clinic_server server_load)
  # The list is read whole before it is searched: grep -q on ninja's pipe would stop reading at the first match
  # and, under pipefail, ninja's broken pipe would count as no match.
  known=$(ninja -C "$build" -t targets all 2>/dev/null)
  for optional in first_pixel records_bench screen_walk frame_gaps; do
    if grep -q "^$optional:" <<<"$known"; then
      targets+=("$optional")
    fi
  done
  cmake --build "$build" -j"${MIVORA_BENCH_JOBS:-3}" --target "${targets[@]}" >/dev/null
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "${BASH_SOURCE[0]}" --inside "$build"
fi

build=$2
pairs=${MIVORA_BENCH_PAIRS:-12}
rounds=${MIVORA_BENCH_ROUNDS:-10}
home=$(mktemp -d "${TMPDIR:-/tmp}/mivora-bench-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Documents"
export QT_QPA_PLATFORM=xcb

find_tool() {
  find "$build" -maxdepth 3 -type f -name "$1" -perm -u+x -print -quit 2>/dev/null
}

echo "== The first 6 s of a start (Release, Xvfb, $pairs pairs)"
probe=$(find_tool first_pixel)
if [ -z "$probe" ]; then
  echo "start: the first-pixel probe is not built (it needs the X11 and Xext development files)"
  exit 1
fi
python3 "$here/bench/start_bench.py" --app "$build/bin/mivora_suite" --bare "$build/bin/bare_window" \
  --probe "$probe" --pairs "$pairs" --window 6 --list --bare-memory "$home/bare_memory"

echo "== The first 6 s of a signed-in start (Release, Xvfb, $pairs pairs)"
setting() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
python3 "$here/bench/start_bench.py" --app "$build/bin/mivora_suite" --bare "$build/bin/bare_window" \
  --probe "$probe" --pairs "$pairs" --window 6 --signed-in "$build/bin/clinic_server" \
  --account "$(setting MIVORA_DEMO_CONTACT)" "$(setting MIVORA_DEMO_USER)" "$(setting MIVORA_DEMO_PASSWORD)"

echo "== Memory after the screen walk ($rounds rounds)"
walk=$(find_tool screen_walk)
if [ -z "$walk" ]; then
  echo "screen walk: not built"
else
  # The bare window above ran with its shader programs compiled by its first start and kept, as a person's
  # programs run; the walk starts the same way: a first walk of one round leaves its programs in a kept folder.
  HOME="$home" XDG_CONFIG_HOME="$home/.config" "$walk" --rounds 1 --cache "$home/walk-cache" >/dev/null 2>&1 || true
  walk_report=$(HOME="$home" XDG_CONFIG_HOME="$home/.config" "$walk" --rounds "$rounds" --cache "$home/walk-cache" \
    2>&1 || true)
  printf '%s\n' "$walk_report"
  # Signed in (round 0) against the last round, both figures of the same process; the creep from the first
  # round to the last; the last against the bare window's median at 6 s.
  if ! awk -v bare="$(cat "$home/bare_memory" 2>/dev/null)" '/^walk round=/ {
        for (i = 2; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
        if (!seen++) { r0 = v["rss_kib"]; p0 = v["pss_kib"] }
        if (v["round"] == 1) { r1 = v["rss_kib"]; p1 = v["pss_kib"] }
        r = v["rss_kib"]; p = v["pss_kib"]; n = v["round"] }
      END { if (!seen) exit 1
        printf "memory over the screen walk: VmRSS %.0f -> %.0f MiB, Pss %.0f -> %.0f MiB (signed in -> round %d)\n",
          r0 / 1024, r / 1024, p0 / 1024, p / 1024, n
        if (n > 1)
          printf "creep over the walk: VmRSS %+.1f MiB, Pss %+.1f MiB (round 1 -> round %d)\n",
            (r - r1) / 1024, (p - p1) / 1024, n
        split(bare, b, /[ =]/)
        if (b[2] > 0 && b[4] > 0)
          printf "after the walk against the bare window at 6 s: VmRSS %.0f / %.0f MiB = %.2fx, Pss %.0f / %.0f MiB = %.2fx\n",
            r / 1024, b[2] / 1024, r / b[2], p / 1024, b[4] / 1024, p / b[4] }' <<<"$walk_report"; then
    echo "memory over the screen walk: no figure (no line \"walk round=<n> rss_kib=<KiB> pss_kib=<KiB>\")"
  fi
fi

echo "== Decoding"
decode=$(find_tool records_bench)
if [ -z "$decode" ]; then
  echo "decode bench: not built"
else
  # Pages of 1,000 and 10,000 visits: each road's time per page and its ratios to the anchors, medians of five
  # repetitions with the range of the repetitions' ratios (every case warmed before it is timed), each beside
  # the ratio of callgrind's instruction counts at the same size when valgrind is there.
  counts=()
  if command -v valgrind >/dev/null; then
    if bash "$here/bench/decode_instructions.sh" "$decode" "$home/instructions" >/dev/null; then
      counts=(--instructions="$home/instructions")
    else
      echo "decode instructions failed"
    fi
  fi
  if report=$("$decode" "${counts[@]}" --benchmark_min_time=0.2 --benchmark_repetitions=5 2>&1); then
    sed -n '/^Per page of/,$p' <<<"$report"
  else
    echo "decode bench failed"
    printf '%s\n' "$report" | tail -n 5
  fi
fi

echo "== The stand-in's cost of one write"
# A patient added one request at a time to the demo clinic seeded at each size (seeding 50,000 takes a while).
"$build/bin/server_load" --server "$build/bin/clinic_server" --writes-at "${MIVORA_BENCH_WRITES_AT:-300,50000}" \
  --writes 200 || echo "write cost failed"

echo "== Frames while a page of 10,000 visits loads"
gaps=$(find_tool frame_gaps)
if [ -z "$gaps" ]; then
  echo "frame gaps: not built"
else
  # Exits 2 when the list's own road leaves a gap over 50 ms; its figures are printed either way.
  status=0
  gaps_report=$("$gaps" 10000 2>&1) || status=$?
  if ! grep -E 'visits,' <<<"$gaps_report"; then
    echo "frame gaps failed (exit $status)"
    printf '%s\n' "$gaps_report" | tail -n 5
  elif [ "$status" -eq 2 ]; then
    echo "frame gaps: the list's own road left a gap over 50 ms"
  fi
fi
