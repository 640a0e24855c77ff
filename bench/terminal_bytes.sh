#!/usr/bin/env bash
# Bytes kelmet sends to the terminal per action, beside the size of a full 80x25
# repaint: a plain cursor move inside the window, a typed character, a full
# redraw request that changes nothing (F2 on an unmodified form), and a full
# redraw of a new page (PgDn). Goal: a cursor move costs under 2 % of a repaint.
#   bench/terminal_bytes.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kelmet terminal_bytes >/dev/null

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kelmet_bytes_XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
cp "$here/samples/anketa.txt" "$here/samples/anketa.kmt" "$scratch/"
# 100 lines of 79 characters, each different from the next in every cell, no
# attribute file.
awk 'BEGIN { for (i = 1; i <= 100; i++) { s = ""; for (j = 0; j < 79; j++) s = s sprintf("%c", 33 + (i * 7 + j * 13) % 90); printf "%s\r\n", s } }' > "$scratch/long.txt"

"$build/bench/terminal_bytes" "$build/kelmet/kelmet" "$scratch" | awk '
  { bytes[$1] = $2; order[NR] = $1 }
  END {
    full = bytes["full_repaint"]
    printf "%-18s %8s %10s\n", "action", "bytes", "of repaint"
    for (i = 1; i <= NR; i++) {
      name = order[i]
      printf "%-18s %8d %9.2f%%\n", name, bytes[name], (full > 0 ? 100 * bytes[name] / full : 0)
    }
    move = (full > 0 ? 100 * bytes["cursor_move"] / full : 100)
    printf "goal: cursor move under 2%% of a full repaint: %s (%.2f%%)\n", move < 2 ? "met" : "NOT met", move
  }'
