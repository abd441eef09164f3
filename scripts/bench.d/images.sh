#!/usr/bin/env bash
# Card renditions from bytes in memory: ours, a bare FreeImage loop and (when installed) ImageMagick's
# mogrify, alternately. Last line: images_ratio = bare FreeImage time / our time.
set -euo pipefail
build=${KESTRELON_BENCH_BUILD:-build-bench}
cmake --build "$build" --target bench_images -j3 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_images" "$work/run"
