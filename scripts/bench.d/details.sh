#!/usr/bin/env bash
# One set of about 250 cards with additional information in English from the simulator into the grid, against
# curl fetching the same pages in one keep-alive invocation; last line details_ratio.
set -euo pipefail
build=${KESTRELON_BENCH_BUILD:-build-bench}
cmake --build "$build" --target bench_details -j3 >/dev/null
"$build"/bench/bench_details "$@"
