#!/usr/bin/env bash
# Loading and saving a form of about 100 MB (a million lines of header and column
# runs), each timed against cat of the same two files in the same run, and the
# line store's memory per cell.
# Goals: load and save each at most 5 times cat; at most 4 bytes per cell, and
# at most 1.03 times the store's floor (the chunks the form's lines need, every
# chunk of a line full but its last).
#
# The save flushes both files to the disk (fsync) before it replaces the old
# ones, which cat does not do, so the save is also compared with cat followed by
# a flush of its copies (sync FILE...).
#
# Usage: bench/form_bench.sh [lines]     (default 1000000)
#   KELMET_BENCH_DIR picks the folder for the generated files (default: the build dir).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench-form"
lines="${1:-1000000}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMET_TESTS=OFF >/dev/null
ninja -C "$build" form_bench >/dev/null
driver="$build/bench/form_bench"
work="${KELMET_BENCH_DIR:-$build/form_data}"
mkdir -p "$work"
trap 'rm -f "$work"/form.txt "$work"/form.kmt "$work"/out.txt "$work"/out.kmt "$work"/copy.txt "$work"/copy.kmt' EXIT

"$driver" generate "$work/form.txt" "$work/form.kmt" "$lines"
text_bytes=$(stat -c %s "$work/form.txt")
floor_bytes=$("$driver" floor "$work/form.txt" | awk '{ print $2 }')
attribute_bytes=$(stat -c %s "$work/form.kmt")

# Best of three wall-clock seconds of a command.
best() {
  local best_time=""
  for _ in 1 2 3; do
    local start=$EPOCHREALTIME
    "$@"
    local end=$EPOCHREALTIME
    local t
    t=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
    if [ -z "$best_time" ] || awk -v a="$t" -v b="$best_time" 'BEGIN { exit !(a < b) }'; then best_time=$t; fi
  done
  echo "$best_time"
}
cat_read() { cat "$work/form.txt" "$work/form.kmt" >/dev/null; }
cat_copy() { cat "$work/form.txt" >"$work/copy.txt"; cat "$work/form.kmt" >"$work/copy.kmt"; }
cat_copy_sync() { cat_copy; sync "$work/copy.txt" "$work/copy.kmt"; }

cat_read >/dev/null  # into the page cache
read_time=$(best cat_read)
copy_time=$(best cat_copy)
copy_sync_time=$(best cat_copy_sync)

# The driver loads and saves once per process; keep the best of three runs.
declare -A figures
for _ in 1 2 3; do
  while read -r key value; do
    case $key in
      load|save) if [ -z "${figures[$key]:-}" ] || awk -v a="$value" -v b="${figures[$key]}" 'BEGIN { exit !(a < b) }'; then figures[$key]=$value; fi ;;
      *) figures[$key]=$value ;;
    esac
  done < <("$driver" measure "$work/form.txt" "$work/form.kmt" "$work/out.txt" "$work/out.kmt")
done
cmp -s "$work/form.txt" "$work/out.txt" && cmp -s "$work/form.kmt" "$work/out.kmt" || { echo "saved form differs from the loaded one" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.001; printf "%.2f", a / b }'; }
echo "form: $lines lines, text $text_bytes bytes, attributes $attribute_bytes bytes, ${figures[cells]} cells"
echo "load:  ${figures[load]} s   cat of both files to /dev/null: $read_time s   ratio $(ratio "${figures[load]}" "$read_time") (goal <= 5)"
echo "save:  ${figures[save]} s   cat into copies: $copy_time s   ratio $(ratio "${figures[save]}" "$copy_time") (goal <= 5)"
echo "       cat into copies + sync: $copy_sync_time s   ratio $(ratio "${figures[save]}" "$copy_sync_time")"
echo "memory: store $(awk -v a="${figures[store_bytes]}" -v c="${figures[cells]}" 'BEGIN { printf "%.2f", a / c }') bytes per cell (goal <= 4), peak resident $(awk -v a="${figures[peak_rss]}" 'BEGIN { printf "%.0f", a / 1048576 }') MB"
echo "        store / floor of $floor_bytes bytes: $(awk -v a="${figures[store_bytes]}" -v f="$floor_bytes" 'BEGIN { r = a / f; printf "%.3f (goal <= 1.03)%s", r, (r <= 1.03 ? "" : " NOT met") }')"
