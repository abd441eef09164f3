#!/usr/bin/env bash
# The Card Database download of every set from the simulator into the grid against curl fetching the same
# pages in one keep-alive invocation; last line download_ratio.
set -euo pipefail
build=${KESTRELON_BENCH_BUILD:-build-bench}
cmake --build "$build" --target bench_download -j3 >/dev/null
"$build"/bench/bench_download "$@"
