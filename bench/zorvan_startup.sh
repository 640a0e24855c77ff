#!/usr/bin/env bash
# zorvan start-up benchmark: a tree of a few hundred small generated sources,
# one process per file as a shell loop or `find ... -exec` runs it, against
# the same loop with cat, each loop writing into a new, empty folder. The
# loops take turns over five rounds (best of five), so that a change in the
# machine's load falls on all of them alike. Prints the times, the ratios and
# the goal, with "NOT met" beside a missed one; asserts nothing.
#   bench/zorvan_startup.sh [FILES]     (default 400)
# BUILD_DIR picks the build tree (default build/).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
count="${1:-400}"
build="${BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target zorvan >/dev/null
zorvan="$build/zorvan/zorvan"

work="$(mktemp -d "${TMPDIR:-/tmp}/zorvan-startup.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
for ((i = 0; i < count; i++)); do
  {
    printf 'proc%d:  push    bp\r\n        push    si\r\n        push    di\r\n' "$i"
    printf '        mov     bp,sp\r\n        PUSH    ax\r\n        pop     di\r\n        ret\r\n'
  } > "$work/src/f$i.asm"
done
cat "$work"/src/*.asm > /dev/null

cat_loop() { for f in "$work"/src/*.asm; do cat "$f" > "$work/out/${f##*/}"; done; }
zorvan_stdout_loop() { for f in "$work"/src/*.asm; do "$zorvan" -q "$f" > "$work/out/${f##*/}"; done; }
# IN OUT: each OUT is new, so it is renamed into place without a flush.
zorvan_file_loop() { for f in "$work"/src/*.asm; do "$zorvan" -q "$f" "$work/out/${f##*/}"; done; }

# Wall-clock and processor seconds (user + system, the loop's processes
# included) of one run of a command into an empty out/, as "WALL CPU".
measure() {
  rm -rf "$work/out"
  mkdir "$work/out"
  local TIMEFORMAT='%R %U %S' t w u s
  t=$( { time "$@" > /dev/null 2>&1; } 2>&1 )
  read -r w u s <<< "$t"
  echo "$w $(echo "$u + $s" | bc -l)"
}
min() { if [ -z "$1" ] || (( $(echo "$2 < $1" | bc -l) )); then echo "$2"; else echo "$1"; fi; }

declare -A wall cpu
for _ in 1 2 3 4 5; do
  for loop in cat_loop zorvan_stdout_loop zorvan_file_loop; do
    read -r w c <<< "$(measure "$loop")"
    wall[$loop]=$(min "${wall[$loop]:-}" "$w")
    cpu[$loop]=$(min "${cpu[$loop]:-}" "$c")
  done
done
ratio() { echo "$1 / $2" | bc -l; }
echo "$count files, one process each, into a new folder (zorvan linked against $(ldd "$zorvan" 2>/dev/null | grep -c '=>') shared libraries)"
printf '%-22s %8s %8s %10s %10s\n' "" "wall s" "cpu s" "wall/cat" "cpu/cat"
row() {
  printf '%-22s %8.3f %8.3f %10.2f %10.2f%s\n' "$1" "${wall[$2]}" "${cpu[$2]}" \
    "$(ratio "${wall[$2]}" "${wall[cat_loop]}")" "$(ratio "${cpu[$2]}" "${cpu[cat_loop]}")" "${3:-}"
}
goal() {
  if (( $(echo "$(ratio "${wall[$1]}" "${wall[cat_loop]}") > $2" | bc -l) )); then echo "   goal <= $2 x: NOT met"
  else echo "   goal <= $2 x: met"; fi
}
row "cat IN > OUT" cat_loop
row "zorvan -q IN > OUT" zorvan_stdout_loop
row "zorvan -q IN OUT" zorvan_file_loop "$(goal zorvan_file_loop 1.15)"
