#!/usr/bin/env bash
# Card pictures from bytes in memory. The decode against FreeImage's load (decode_ratio = FreeImage time /
# our time); our decode of hostile shapes (decode_worst_s and its accepted and refused parts) and how soon a
# decode stops once canceled (cancel_ms); then the renditions: ours, a bare FreeImage loop and (when
# installed) ImageMagick's mogrify, alternately. Last line: images_ratio = bare FreeImage time / our time.
# KESTRELON_BENCH_QUICK=1 makes the hostile shapes small, for trial runs.
set -euo pipefail
build=${KESTRELON_BENCH_BUILD:-build-bench}
cmake --build "$build" --target bench_images -j3 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_images" "$work/run"
