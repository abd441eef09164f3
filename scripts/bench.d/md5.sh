#!/usr/bin/env bash
# MD5Digest against OpenSSL's MD5 over 256 MB; last line md5_ratio (our time / OpenSSL time).
set -euo pipefail
build=${KESTRELON_BENCH_BUILD:-build-bench}
cmake --build "$build" --target bench_md5 -j3 >/dev/null
"$build"/bench/bench_md5 "$@"
