#!/bin/sh
# The edit history on a form of 100 MB: history bytes per typed character (goal
# at most 32), and undo of a replace-all of 1 M occurrences and of a cut of a
# 50 MB selection against the step itself (goal: at most 1.5 times as long).
#
# Usage: bench/undo_bench.sh [megabytes]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench-undo"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMET_TESTS=OFF >/dev/null
ninja -C "$build" undo_bench >/dev/null
"$build/bench/undo_bench" "${1:-100}"
