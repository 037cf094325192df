#!/usr/bin/env bash
# The client's measurements side by side with a bare Qt Quick Material window, on Xvfb, with their ratios
# (medians with min and max): over the first 6 s of each start in alternating pairs, once on the way to the
# sign-in page and once signed in (the demo clinic on the stand-in server), start to the first changed pixel on
# the screen and to the program's own first-frame marker, libraries mapped at the first frame, CPU time, frames
# drawn, and VmRSS, private memory, Pss and VmHWM of both programs at the same point of their runs (6 s); then
# memory over the screen walk, after the walk against a bare window running beside it (both read at the same
# moment), the decode benchmark against nlohmann::json and simdjson in interleaved pairs, the stand-in's cost of
# one write at 300 and 50,000 patients, and frame gaps while a large page loads.
#
#   bash bench/run.sh [Release build folder]
#
# Without a folder it configures and builds ./build-bench (Release). MIVORA_BENCH_PAIRS sets the number of
# start pairs (12), MIVORA_BENCH_ROUNDS the screen walk's rounds (10), MIVORA_BENCH_DECODE_PAIRS the decode
# ratios' pairs (9), MIVORA_BENCH_WRITES_AT the patient counts of the write cost (300,50000), MIVORA_BENCH_JOBS
# the build's parallel jobs (3: the machine is shared).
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
bare_pid=""
trap '[ -z "$bare_pid" ] || kill "$bare_pid" 2>/dev/null; rm -rf "$home"' EXIT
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
  --probe "$probe" --pairs "$pairs" --window 6 --list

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
  # A bare window runs beside the walk (its programs kept from a first start too) and the walk reads its memory
  # at the same moment as its own: Pss splits each shared page among whoever maps it then, so Pss figures read
  # at different moments of the machine do not compare.
  bare_home="$home/bare-beside"
  mkdir -p "$bare_home"
  start_bare() {
    HOME="$bare_home" XDG_CONFIG_HOME="$bare_home/.config" XDG_CACHE_HOME="$bare_home/.cache" \
      MIVORA_STARTUP_TIMING=1 "$build/bin/bare_window" 2>"$1" &
    bare_pid=$!
    for _ in $(seq 1 600); do
      grep -q "first frame at" "$1" && return 0
      kill -0 "$bare_pid" 2>/dev/null || return 1
      sleep 0.1
    done
    return 1
  }
  stop_bare() {
    kill "$bare_pid" 2>/dev/null || true
    wait "$bare_pid" 2>/dev/null || true
    bare_pid=""
  }
  beside=()
  start_bare "$home/bare-first.log" || true
  stop_bare
  if start_bare "$home/bare-beside.log"; then
    sleep 6
    beside=(--beside "$bare_pid")
  else
    echo "bare window beside the walk: it showed no frame"
    stop_bare
  fi
  walk_report=$(HOME="$home" XDG_CONFIG_HOME="$home/.config" "$walk" --rounds "$rounds" --cache "$home/walk-cache" \
    "${beside[@]}" 2>&1 || true)
  [ -z "$bare_pid" ] || stop_bare
  printf '%s\n' "$walk_report"
  # One walk. Signed in (round 0) against the last round and the creep from round 1 to the last, each of the same
  # process at two moments; the last round against the bare window beside it, read at the same moment.
  if ! awk '/^walk round=/ {
        for (i = 2; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
        if (!seen++) { r0 = v["rss_kib"]; p0 = v["pss_kib"]; q0 = v["private_kib"] }
        if (v["round"] == 1) { r1 = v["rss_kib"]; p1 = v["pss_kib"]; q1 = v["private_kib"] }
        r = v["rss_kib"]; p = v["pss_kib"]; q = v["private_kib"]; d = v["private_dirty_kib"]; n = v["round"]
        br = v["beside_rss_kib"]; bp = v["beside_pss_kib"]; bq = v["beside_private_kib"]
        bd = v["beside_private_dirty_kib"]; delete v }
      END { if (!seen || q == "") exit 1
        printf "memory over one screen walk (signed in -> round %d): VmRSS %.0f -> %.0f MiB, private %.0f -> %.0f MiB, Pss %.0f -> %.0f MiB\n",
          n, r0 / 1024, r / 1024, q0 / 1024, q / 1024, p0 / 1024, p / 1024
        if (n > 1)
          printf "creep over the walk (round 1 -> round %d): VmRSS %+.1f MiB, private %+.1f MiB, Pss %+.1f MiB\n",
            n, (r - r1) / 1024, (q - q1) / 1024, (p - p1) / 1024
        if (br > 0 && bp > 0 && bq > 0 && bd > 0)
          printf "after the walk against the bare window running beside it, both read at the same moment (round %d): VmRSS %.0f / %.0f MiB = %.2fx, Pss %.0f / %.0f MiB = %.2fx, private %.0f / %.0f MiB = %.2fx, private dirty %.0f / %.0f MiB = %.2fx\n",
            n, r / 1024, br / 1024, r / br, p / 1024, bp / 1024, p / bp, q / 1024, bq / 1024, q / bq, d / 1024, bd / 1024, d / bd
        else
          print "after the walk against the bare window: no figure (the bare window was not read beside the last round)"
        print "(private: Private_Clean+Private_Dirty of smaps_rollup, the pages no other process maps; Pss and the clean private pages move with what else maps the same files at that moment, private dirty does not)" }' <<<"$walk_report"; then
    echo "memory over the screen walk: no figure (no line \"walk round=<n> rss_kib=<KiB> pss_kib=<KiB> private_kib=<KiB> ...\")"
  fi
fi

echo "== Decoding"
decode=$(find_tool records_bench)
if [ -z "$decode" ]; then
  echo "decode bench: not built"
else
  # Pages of 1,000 and 10,000 visits: each road's time per page against the anchors in interleaved pairs (both
  # cases of a pair back to back, in random order, each warmed before it is timed), each beside the ratio of
  # callgrind's instruction counts at the same size when valgrind is there. The per-case table before the
  # ratios runs short and is not printed.
  counts=()
  if command -v valgrind >/dev/null; then
    if bash "$here/bench/decode_instructions.sh" "$decode" "$home/instructions" >/dev/null; then
      counts=(--instructions="$home/instructions")
    else
      echo "decode instructions failed"
    fi
  fi
  if report=$("$decode" "${counts[@]}" --benchmark_min_time=0.05 --pairs="${MIVORA_BENCH_DECODE_PAIRS:-9}" \
    2>&1); then
    sed -n '/^Ratios from/,$p' <<<"$report"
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
