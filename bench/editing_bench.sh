#!/bin/sh
# Time per key of typing, Del, Enter, Down, Ctrl-End and the other editing and
# motion keys on a form of a million lines and on a line of a million cells.
# Goal: every key under 1 ms, except the walks that are linear by design (Ctrl-End
# across the form, Up onto the long line, a field-bounded edit in a million-cell
# field), which stay under 50 ms.
#
# Usage: bench/editing_bench.sh [lines [cells]]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench-editing"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMET_TESTS=OFF >/dev/null
ninja -C "$build" editing_bench >/dev/null
"$build/bench/editing_bench" "${1:-1000000}" "${2:-1000000}"
