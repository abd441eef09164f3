#!/usr/bin/env bash
# The Card Database download of every set from the simulator into the grid, alternating with its floor in
# the same run: curl fetching the same pages in one keep-alive invocation plus a reference pipeline (a
# pugixml parse of the same pages, the same rows read, the same records built). Arguments: rounds (5) and
# optionally how many sets of the list to take. Also prints the same comparison in processor seconds
# (download_floor_cpu_ratio), which moves less with the machine's load. Last lines: download_ratio (ours /
# curl, the old figure) and download_floor_ratio (ours / floor).
set -euo pipefail
build=${KESTRELON_BENCH_BUILD:-build-bench}
cmake --build "$build" --target bench_download -j3 >/dev/null
"$build"/bench/bench_download "$@"
