#!/bin/sh
# Search and replace-all on a form of 100 MB: the search for a text that occurs
# only in the last line (goal under 0.5 s, with plain filler and with filler of
# near-misses), and replace-all of an occurrence on every line on forms of N and
# 2N lines (goal: linear, the ratio at most 2.5).
#
# Usage: bench/search_bench.sh [megabytes]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench-search"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMET_TESTS=OFF >/dev/null
ninja -C "$build" search_bench >/dev/null
"$build/bench/search_bench" "${1:-100}"
