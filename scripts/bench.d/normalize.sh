#!/usr/bin/env bash
# The card-text normaliser against the plain 140-pass form over every text-spoiler cell of every set.
set -euo pipefail
cmake --build build-bench --target bench_normalize >/dev/null
build-bench/bench/bench_normalize
