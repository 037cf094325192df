#!/usr/bin/env bash
# Instructions per page of the decode bench's cases, counted by callgrind (they do not depend on the machine's
# load): each case and page size alone, its body's runs only (the warm run and the timed ones; the pages are
# built outside them), the total over the runs divided by their number.
#
#   bash bench/decode_instructions.sh <records_bench> <output file> [case ...]
#
# Writes lines "<case>/<visits> <instructions per page>" to the output file, which `records_bench
# --instructions=<file>` prints beside each ratio. Without cases it counts the anchors and the client's roads.
set -euo pipefail

bench=$1
out=$2
shift 2
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  cases=(nlohmann_json_parse_reply simdjson_dom_walk_reply ordered_json_parse_reply ordered_json_parse_docs
    strict_docs_to_records tree_reply_to_rows reply_to_page reply_to_list_rows)
fi
command -v valgrind >/dev/null || { echo "decode instructions: valgrind is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/mivora-callgrind.XXXXXX")
trap 'rm -rf "$work"' EXIT
: >"$out"
for name in "${cases[@]}"; do
  for visits in 1000 10000; do
    # One timed run at most (the time bound is reached at once under callgrind), after the warm one.
    valgrind --tool=callgrind --callgrind-out-file="$work/out" --collect-atstart=no --toggle-collect='*timedRun*' \
      "$bench" --count-runs --benchmark_filter="^$name/$visits(/|\$)" --benchmark_min_time=0.000001 \
      >/dev/null 2>"$work/err" || { tail -n 5 "$work/err" >&2; exit 1; }
    runs=$(sed -n 's/^runs \([0-9]*\)$/\1/p' "$work/err")
    total=$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$work/out")
    if [ -z "$runs" ] || [ "$runs" -eq 0 ] || [ -z "$total" ]; then
      echo "decode instructions: no count for $name/$visits" >&2
      exit 1
    fi
    echo "$name/$visits $((total / runs))" >>"$out"
    printf '%-32s %14d instructions per page (%d runs)\n' "$name/$visits" "$((total / runs))" "$runs"
  done
done
