#!/usr/bin/env bash
# A paste of a megabyte into kelmet through a pseudo-terminal (bracketed paste,
# layout mode, 16 000 lines), beside the same kind of text sent as plain keys
# (64 KiB, one frame per key), per byte. Goal: the megabyte in well under a second.
#   bench/paste_bench.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kelmet paste_bench >/dev/null

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kelmet_paste_XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mb=1048576
small=65536
pasted=$("$build/bench/paste_bench" "$build/kelmet/kelmet" "$scratch" $mb bracketed | awk '/^seconds/ { print $2 }')
plain=$("$build/bench/paste_bench" "$build/kelmet/kelmet" "$scratch" $small plain | awk '/^seconds/ { print $2 }')
awk -v pasted="$pasted" -v plain="$plain" -v mb=$mb -v small=$small 'BEGIN {
  perPasted = pasted / mb; perPlain = plain / small
  printf "1 MiB bracketed paste:      %8.3f s\n", pasted
  printf "64 KiB as plain keys:       %8.3f s (%.3f s per MiB)\n", plain, perPlain * mb
  printf "paste / plain keys per byte: %7.4f\n", (perPlain > 0 ? perPasted / perPlain : 0)
  printf "goal: 1 MiB paste under 1 s: %s (%.0f%% of the second)\n", pasted < 1 ? "met" : "NOT met", 100 * pasted
}'
