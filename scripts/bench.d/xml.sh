#!/usr/bin/env bash
# Reading generated text-spoiler pages of about 1.5 MB and 15 MB, our reader against pugixml in the same
# run, alternately, min and median; last line xml_parse_ratio (our median / pugixml median, the worse page).
set -euo pipefail
build=${KESTRELON_BENCH_BUILD:-build-bench}
cmake --build "$build" --target bench_xml -j3 >/dev/null
"$build"/bench/bench_xml "$@"
