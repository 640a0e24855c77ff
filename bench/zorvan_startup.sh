#!/usr/bin/env bash
# zorvan start-up benchmark: a tree of a few hundred small generated sources,
# one process per file as `find ... -exec` runs it, against cat over the same
# files. Prints the times and the ratios (goal: zorvan IN > OUT at most 1.3
# times the cat loop); asserts nothing.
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
mkdir -p "$work/src" "$work/out"
for ((i = 0; i < count; i++)); do
  {
    printf 'proc%d:  push    bp\r\n        push    si\r\n        push    di\r\n' "$i"
    printf '        mov     bp,sp\r\n        PUSH    ax\r\n        pop     di\r\n        ret\r\n'
  } > "$work/src/f$i.asm"
done
cat "$work"/src/*.asm > /dev/null

cat_loop() { for f in "$work"/src/*.asm; do cat "$f" > "$work/out/${f##*/}"; done; }
zorvan_stdout_loop() { for f in "$work"/src/*.asm; do "$zorvan" -q "$f" > "$work/out/${f##*/}"; done; }
# IN OUT: the new file is flushed to the disk and renamed over OUT.
zorvan_file_loop() { for f in "$work"/src/*.asm; do "$zorvan" -q "$f" "$work/out/${f##*/}"; done; }

# Seconds of one run of a command.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
min() { if [ -z "$1" ] || (( $(echo "$2 < $1" | bc -l) )); then echo "$2"; else echo "$1"; fi; }

# Best of five rounds, the three loops taking turns so that a change in the
# machine's load falls on all of them alike.
cat_time="" stdout_time="" file_time=""
for _ in 1 2 3 4 5; do
  cat_time=$(min "$cat_time" "$(seconds cat_loop)")
  stdout_time=$(min "$stdout_time" "$(seconds zorvan_stdout_loop)")
  file_time=$(min "$file_time" "$(seconds zorvan_file_loop)")
done
echo "$count files, one process each (linked: $(ldd "$zorvan" 2>/dev/null | grep -c '=>') shared libraries)"
printf 'cat IN > OUT          %7.3f s   %6.2f ms a file\n' "$cat_time" "$(echo "$cat_time * 1000 / $count" | bc -l)"
printf 'zorvan -q IN > OUT    %7.3f s   %6.2f ms a file   %.2f x cat (goal <= 1.30)\n' "$stdout_time" \
  "$(echo "$stdout_time * 1000 / $count" | bc -l)" "$(echo "$stdout_time / $cat_time" | bc -l)"
printf 'zorvan -q IN OUT      %7.3f s   %6.2f ms a file   %.2f x cat (flushed to the disk)\n' "$file_time" \
  "$(echo "$file_time * 1000 / $count" | bc -l)" "$(echo "$file_time / $cat_time" | bc -l)"
