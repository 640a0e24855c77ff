#!/usr/bin/env bash
# zorvan benchmark: speed against cat on a page-cached 200 MB assembler file,
# with the console (standard error) a file and a terminal, and peak resident
# size for a 1 MB and a 1 GB input. Prints the figures; asserts nothing.
#   bench/zorvan_bench.sh [MEGABYTES]     (default 200)
# BUILD_DIR picks the build tree (default build/); SPEED_ONLY=1 skips the 1 GB
# memory runs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
size="${1:-200}"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target zorvan zorvan_generate >/dev/null
zorvan="$build/zorvan/zorvan"
generate="$build/bench/zorvan_generate"

work="$(mktemp -d "${TMPDIR:-/tmp}/zorvan-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "zorvan benchmark in $work" >&2

"$generate" "$size" "$work/in.asm"
cat "$work/in.asm" > /dev/null  # into the page cache

# Seconds (3 decimals) of the best of three runs of a command.
best_of_three() {
  local best="" t
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  printf '%.3f' "$best"
}

run_cat() { cat "$work/in.asm" > "$work/out-cat.asm"; }
# zorvan IN OUT flushes its new file to the disk before it takes OUT's name:
# the same for cat, for a like-for-like figure.
run_cat_synced() { cat "$work/in.asm" > "$work/out-cat.asm" && sync "$work/out-cat.asm"; }
run_zorvan_file() { "$zorvan" "$work/in.asm" "$work/out.asm" 2> "$work/console.txt"; }
# The console a terminal: script gives the program a pseudo-terminal; the time
# is taken inside it, around the program alone.
run_zorvan_terminal() {
  script -q -e -c "bash -c 'TIMEFORMAT=%3R; { time \"$zorvan\" \"$work/in.asm\" \"$work/out-tty.asm\" 2>/dev/tty; } 2>\"$work/tty-time\"'" /dev/null > "$work/tty-screen.txt"
}

cat_time=$(best_of_three run_cat)
synced_time=$(best_of_three run_cat_synced)
file_time=$(best_of_three run_zorvan_file)
tty_best=""
for _ in 1 2 3; do
  run_zorvan_terminal
  t=$(cat "$work/tty-time")
  if [ -z "$tty_best" ] || (( $(echo "$t < $tty_best" | bc -l) )); then tty_best=$t; fi
done
cmp -s "$work/out.asm" "$work/out-tty.asm" || { echo "outputs differ between the console modes" >&2; exit 1; }
grep -q 'lines completed' "$work/tty-screen.txt" || { echo "no progress line on the terminal" >&2; exit 1; }

in_bytes=$(stat -c %s "$work/in.asm")
out_bytes=$(stat -c %s "$work/out.asm")
echo "input $((in_bytes / 1048576)) MB, output $((out_bytes / 1048576)) MB, $(tail -c 40 "$work/console.txt" | tr -d '\n')"
printf 'cat IN > OUT                 %7.3f s\n' "$cat_time"
printf 'cat IN > OUT; sync OUT       %7.3f s\n' "$synced_time"
printf 'zorvan IN OUT, console file  %7.3f s   %.2f x cat   %.2f x cat; sync\n' "$file_time" \
  "$(echo "$file_time / $cat_time" | bc -l)" "$(echo "$file_time / $synced_time" | bc -l)"
printf 'zorvan IN OUT, console tty   %7.3f s   %.2f x cat   %.2f x cat; sync\n' "$tty_best" \
  "$(echo "$tty_best / $cat_time" | bc -l)" "$(echo "$tty_best / $synced_time" | bc -l)"
rm -f "$work/out-cat.asm" "$work/out.asm" "$work/out-tty.asm"

# Peak resident size: 1 MB and 1 GB files, and 1 GB through a pipe.
[ "${SPEED_ONLY:-}" = 1 ] && exit 0  # SPEED_ONLY=1 skips the memory part
"$generate" 1 "$work/small.asm"
"$generate" 1024 "$work/big.asm"
small_kb=$(/usr/bin/time -f %M -o "$work/rss" "$zorvan" "$work/small.asm" /dev/null 2>/dev/null; cat "$work/rss")
big_kb=$(/usr/bin/time -f %M -o "$work/rss" "$zorvan" "$work/big.asm" /dev/null 2>/dev/null; cat "$work/rss")
pipe_kb=$(cat "$work/big.asm" | /usr/bin/time -f %M -o "$work/rss" "$zorvan" /dev/stdin > /dev/null 2>/dev/null; cat "$work/rss")
echo "peak resident size: 1 MB file ${small_kb} KiB, 1 GB file ${big_kb} KiB, 1 GB through a pipe ${pipe_kb} KiB"
