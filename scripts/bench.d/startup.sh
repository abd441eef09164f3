#!/usr/bin/env bash
# Start-up: process start to the main window shown (offscreen), against a minimal Qt dialog program
# started the same way in the same run; last line startup_ratio (our median / the minimal dialog's).
set -euo pipefail
build=${KESTRELON_BENCH_BUILD:-build-bench}
cmake --build "$build" --target bench_startup -j3 >/dev/null
"$build"/bench/bench_startup "$@"
