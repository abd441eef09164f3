#!/usr/bin/env bash
# The card list: 30,000 adds, 30,000 replacements by id and 1,000 variants, and the adds against a list
# that finds rows by a linear scan; last line cardlist_ratio.
set -euo pipefail
cmake --build build-bench --target bench_cardlist -j3 >/dev/null
QT_QPA_PLATFORM=offscreen build-bench/bench/bench_cardlist "$@"
