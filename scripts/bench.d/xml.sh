#!/usr/bin/env bash
# Reading generated text-spoiler pages of about 1.5 MB and 15 MB, our reader against pugixml in the same
# run, alternately, min and median; last lines xml_same_output_ratio (our median / median of pugixml keeping
# whitespace-only text as ours does) and xml_parse_ratio (against pugixml's defaults), the worse page each.
set -euo pipefail
build=${KESTRELON_BENCH_BUILD:-build-bench}
cmake --build "$build" --target bench_xml -j3 >/dev/null
"$build"/bench/bench_xml "$@"
