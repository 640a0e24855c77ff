#!/usr/bin/env bash
# zorvan benchmark: speed against cat on a page-cached 200 MB assembler file,
# zorvan and cat measured side by side (their runs take turns, so a change in
# the machine's load falls on both alike), each figure the best of five rounds,
# first with everything on one core (taskset), then on all cores:
#   a new OUT                  zorvan IN NEW        against  cat IN > NEW
#   replacing an existing OUT  zorvan IN OUT        against  cat IN > OUT; sync OUT
#   to a pipe                  zorvan IN | cat      against  cat IN | cat
# then the console on a terminal, peak resident size for a 1 MB and a 1 GB
# input and for 200 MB in which the pass finds no place to share out, and at
# the end bench/zorvan_startup.sh (one process per small file).
# Prints the figures and every goal, with "NOT met" beside a missed one;
# asserts nothing.
#   bench/zorvan_bench.sh [MEGABYTES]     (default 200)
# BUILD_DIR picks the build tree (default build/); SPEED_ONLY=1 skips the
# memory runs and the start-up benchmark.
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

# Wall-clock seconds of one run of a command.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
min() { if [ -z "$1" ] || (( $(echo "$2 < $1" | bc -l) )); then echo "$2"; else echo "$1"; fi; }
ratio() { echo "$1 / $2" | bc -l; }

# The runs below take a pin: "" (every core the program may use) or
# "taskset -c N" (one core, for zorvan and cat alike, and for both ends of a
# pipe).
pin=""
# A new output: the name is removed (outside the timing) before every run.
cat_new() { $pin cat "$work/in.asm" > "$work/new-cat.asm"; }
zorvan_new() { $pin "$zorvan" -q "$work/in.asm" "$work/new.asm"; }
# An existing output replaced. zorvan flushes a file that replaces another
# before it takes the old one's name: cat followed by sync is the like figure.
cat_replace() { $pin cat "$work/in.asm" > "$work/old-cat.asm" && sync "$work/old-cat.asm"; }
zorvan_replace() { $pin "$zorvan" -q "$work/in.asm" "$work/old.asm"; }
# To a pipe.
cat_pipe() { $pin cat "$work/in.asm" | $pin cat > /dev/null; }
zorvan_pipe() { $pin "$zorvan" -q "$work/in.asm" | $pin cat > /dev/null; }

# row LABEL ZORVAN CAT GOAL
row() {
  local r verdict
  r=$(ratio "${best[$2]}" "${best[$3]}")
  verdict="met"
  (( $(echo "$r > $4" | bc -l) )) && verdict="NOT met"
  printf '%-24s zorvan %7.3f s   cat %7.3f s   %5.2f x   goal <= %.2f x  %s\n' "$1" "${best[$2]}" "${best[$3]}" "$r" "$4" "$verdict"
}

# Best of five, zorvan and cat taking turns, then the rows.
declare -A best
speed() {
  best=()
  for _ in 1 2 3 4 5; do
    for run in cat_new zorvan_new cat_replace zorvan_replace cat_pipe zorvan_pipe; do
      case $run in
        *_new) rm -f "$work/new-cat.asm" "$work/new.asm" ;;
        *_replace) [ -f "$work/old.asm" ] || echo old > "$work/old.asm"
                   [ -f "$work/old-cat.asm" ] || echo old > "$work/old-cat.asm" ;;
      esac
      t=$(seconds "$run")
      best[$run]=$(min "${best[$run]:-}" "$t")
    done
  done
  cmp -s "$work/new.asm" "$work/old.asm" || { echo "the new and the replaced output differ" >&2; exit 1; }
  echo "$1:"
  row "  new OUT" zorvan_new cat_new 1.5
  row "  existing OUT replaced" zorvan_replace cat_replace 1.3
  row "  to a pipe" zorvan_pipe cat_pipe 1.5
}

in_bytes=$(stat -c %s "$work/in.asm")
# The first core the benchmark may use.
core=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status)
cores=$(nproc)
pin="taskset -c $core"
speed "one core (taskset -c $core)"
pin=""
speed "all $cores cores"
out_bytes=$(stat -c %s "$work/new.asm")
echo "input $((in_bytes / 1048576)) MB, output $((out_bytes / 1048576)) MB; best of five, zorvan and cat taking turns"

# The console a terminal: script gives the program a pseudo-terminal; the time
# is taken inside it, around the program alone.
run_zorvan_terminal() {
  script -q -e -c "bash -c 'TIMEFORMAT=%3R; { time \"$zorvan\" \"$work/in.asm\" \"$work/out-tty.asm\" 2>/dev/tty; } 2>\"$work/tty-time\"'" /dev/null > "$work/tty-screen.txt"
}
tty_best=""
for _ in 1 2 3; do
  rm -f "$work/out-tty.asm"
  run_zorvan_terminal
  tty_best=$(min "$tty_best" "$(cat "$work/tty-time")")
done
cmp -s "$work/new.asm" "$work/out-tty.asm" || { echo "outputs differ between the console modes" >&2; exit 1; }
grep -q 'lines completed' "$work/tty-screen.txt" || { echo "no progress line on the terminal" >&2; exit 1; }

printf '%-24s zorvan %7.3f s   (console on a terminal, new OUT)\n' "terminal console" "$tty_best"
rm -f "$work"/*.asm

[ "${SPEED_ONLY:-}" = 1 ] && exit 0
# Peak resident size: 1 MB and 1 GB files, and 1 GB through a pipe.
"$generate" 1 "$work/small.asm"
"$generate" 1024 "$work/big.asm"
small_kb=$(/usr/bin/time -f %M -o "$work/rss" "$zorvan" "$work/small.asm" /dev/null 2>/dev/null; cat "$work/rss")
# Into a new file, as the pass shares its work out there (into a pipe or
# /dev/null it merges on one thread).
big_kb=$(rm -f "$work/out.asm"; /usr/bin/time -f %M -o "$work/rss" "$zorvan" "$work/big.asm" "$work/out.asm" 2>/dev/null; cat "$work/rss")
pipe_kb=$(cat "$work/big.asm" | /usr/bin/time -f %M -o "$work/rss" "$zorvan" /dev/stdin > /dev/null 2>/dev/null; cat "$work/rss")
echo "peak resident size: 1 MB file ${small_kb} KiB, 1 GB file ${big_kb} KiB, 1 GB through a pipe ${pipe_kb} KiB"
rm -f "$work"/*.asm
# Inputs in which no stretch of the shared pass can start for 200 MB.
{ yes $'\tpush ax ; c\r' || true; } | head -c 200M > "$work/group.asm"
{ head -c 200M /dev/zero | tr '\0' x; echo; } > "$work/line.asm"
group_kb=$(rm -f "$work/out.asm"; /usr/bin/time -f %M -o "$work/rss" "$zorvan" "$work/group.asm" "$work/out.asm" 2>/dev/null; cat "$work/rss")
line_kb=$(rm -f "$work/out.asm"; /usr/bin/time -f %M -o "$work/rss" "$zorvan" "$work/line.asm" "$work/out.asm" 2>/dev/null; cat "$work/rss")
echo "peak resident size: a 200 MB push group ${group_kb} KiB, a 200 MB line ${line_kb} KiB"
rm -f "$work"/*.asm
echo
BUILD_DIR="$build" "$here/bench/zorvan_startup.sh"
