#!/usr/bin/env bash
# The HTTP client against the curl program, 1,000 pages of 50 KB from the simulator through it as proxy, one
# keep-alive session each; last line http_ratio (our best time / curl's best time).
set -euo pipefail
build=${KESTRELON_BENCH_BUILD:-build-bench}
cmake --build "$build" --target bench_http -j3 >/dev/null
"$build"/bench/bench_http "$@"
