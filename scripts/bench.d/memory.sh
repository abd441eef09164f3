#!/usr/bin/env bash
# Memory per card: 30,000 realistic cards (or the count given) read from a CSV file into the card list;
# prints the resident memory they add, the MB of their raw UTF-8 text and, last, cards_ratio (added / raw).
# First, each in a process of its own, the peak resident set of reading a CSV of the title row and one card
# with a 128 MB run of NUL bytes (or the MB given second) at the end of its last field and in the middle
# of its rules: the reader keeps one NUL of a run, so the run costs no memory. Before them, also in a process
# of its own, the peak resident set of downloading a card picture whose body never ends (body_peak_mb) and
# whether it stayed within the body limit plus 32 MB.
set -euo pipefail
build=${KESTRELON_BENCH_BUILD:-build-bench}
cmake --build "$build" --target bench_memory -j3 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_memory" --endless-body
for place in end middle; do
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_memory" --nul-run "${2:-128}" "$place" "$work"
done
QT_QPA_PLATFORM=offscreen "$build/bench/bench_memory" "${1:-30000}" "$work"
