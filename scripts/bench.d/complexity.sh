#!/usr/bin/env bash
# Growth on hostile pages, files and card lists: each shape at 1x and 4x, one line per shape with its
# growth (time at 4x / time at 1x); last line worst_growth (linear is about 4, quadratic 16).
set -euo pipefail
cmake --build build-bench --target bench_complexity -j3 >/dev/null
QT_QPA_PLATFORM=offscreen build-bench/bench/bench_complexity "$@"
