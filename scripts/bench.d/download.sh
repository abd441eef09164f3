#!/usr/bin/env bash
# The Card Database download of every set from the simulator into the grid against curl fetching the same
# pages in one keep-alive invocation; last line download_ratio.
set -euo pipefail
cmake --build build-bench --target bench_download -j3 >/dev/null
build-bench/bench/bench_download "$@"
