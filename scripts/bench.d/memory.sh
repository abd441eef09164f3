#!/usr/bin/env bash
# Memory per card: 30,000 realistic cards (or the count given) read from a CSV file into the card list;
# prints the resident memory they add, the MB of their raw UTF-8 text and, last, cards_ratio (added / raw).
set -euo pipefail
build=${KESTRELON_BENCH_BUILD:-build-bench}
cmake --build "$build" --target bench_memory -j3 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build/bench/bench_memory" "${1:-30000}" "$work"
