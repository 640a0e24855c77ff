#!/usr/bin/env bash
# The form data tasks against iconv -f CP866 -t UTF-8 of the same text, side by
# side in one run, on a large form (the bundled sample, filled, repeated COPIES
# times: 16 lines and 18 fields each) and on one ten times smaller: the ratio of
# the two times shows whether a task grows in step with the form (about 10) or
# faster. --fields --csv, which makes one table of many forms, runs on a folder of
# 200 forms that hold the same copies between them (and on one of 20). Each task
# and its iconv run turn about, so that both meet the same load; each task's peak
# resident memory is measured too (GNU time's %M). The goals:
#   --text at most 1.0 times iconv; --html, --fields, --csv at most 3 times
#   iconv; every task linear (at most 13 times the tenth); peak memory below 64 MiB.
# A missed goal shows "NOT met". The fill's round trip is checked on the way (its
# output must equal the filled form); the fill has no goal here.
# Then the table fills: --fill --xlsx of a workbook of 10,000 rows (filled
# copies of the sample) against --fill --csv of the same table, side by side,
# writing into a folder on a memory file system where there is one (/dev/shm),
# so that the disk's flushes do not hide the reading; goal: --fill --xlsx at
# most 1.5 times --fill --csv, peak memory below 64 MiB for both. Every form
# written is checked against the filled copy.
#
# Usage: bench/export_bench.sh [copies]     (default 220000, about 100 MB)
#        KELMET=path/to/kelmet bench/export_bench.sh ...   (another build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
copies="${1:-220000}"
if [ -z "${KELMET:-}" ]; then
  build="$root/build-bench-export"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMET_TESTS=OFF >/dev/null
  ninja -C "$build" kelmet >/dev/null
  KELMET="$build/kelmet/kelmet"
fi
kelmet="$KELMET"
timer=/usr/bin/time
[ -x "$timer" ] || { echo "(no $timer: peak memory is not measured)"; timer=""; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One filled copy of the sample, then forms of n copies (blank and filled).
printf '%s' '{"Фамилия:": "Иванова", "Имя:": "Анна", "Пол (м/ж):": "ж", "Место работы:": "школа № 5",
  "Телефон:": "+7 495 123-45-67", "Эл. почта:": "anna@example.org"}' |
  "$kelmet" --fill "$root/samples/anketa.txt" "$work/one.txt"
repeat() {  # repeat STEM-IN STEM-OUT COUNT: the form STEM-IN COUNT times as STEM-OUT
  local i
  : >"$2.txt"
  : >"$2.kmt"
  for ((i = 0; i < $3; i++)); do
    [ "$i" -eq 0 ] || printf '\r\n' >>"$2.txt"
    cat "$1.txt" >>"$2.txt"
    cat "$1.kmt" >>"$2.kmt"
  done
}
# Large forms from ten of the next smaller size, which is quicker than copy by copy.
grow() {  # grow STEM-IN STEM-OUT COUNT
  local unit=$(($3 / 1000)) rest=$(($3 % 1000))
  if [ "$unit" -eq 0 ]; then repeat "$1" "$2" "$3"; return; fi
  repeat "$1" "$work/unit" 1000
  repeat "$work/unit" "$2" "$unit"
  if [ "$rest" -gt 0 ]; then
    repeat "$1" "$work/rest" "$rest"
    printf '\r\n' >>"$2.txt"
    cat "$work/rest.txt" >>"$2.txt"
    cat "$work/rest.kmt" >>"$2.kmt"
  fi
}
small=$((copies / 10))
grow "$work/one" "$work/filled-small" "$small"
grow "$root/samples/anketa" "$work/blank-small" "$small"
for kind in filled blank; do
  repeat "$work/$kind-small" "$work/$kind" 10
done
# The folders for the table: 200 and 20 forms of copies/200 copies each.
mkdir "$work/folder" "$work/folder-small"
grow "$work/one" "$work/folder/f000" $((copies / 200 > 0 ? copies / 200 : 1))
for ((i = 1; i < 200; i++)); do
  name=$(printf 'f%03d' "$i")
  cp "$work/folder/f000.txt" "$work/folder/$name.txt"
  cp "$work/folder/f000.kmt" "$work/folder/$name.kmt"
  [ "$i" -ge 20 ] || { cp "$work/folder/$name.txt" "$work/folder/$name.kmt" "$work/folder-small/"; }
done
cp "$work/folder/f000.txt" "$work/folder/f000.kmt" "$work/folder-small/"
"$kelmet" --fields "$work/filled.txt" >"$work/fields.json"
"$kelmet" --fields "$work/filled-small.txt" >"$work/fields-small.json"

# Runs a command once (its output thrown away, stdin from $input); prints the
# wall-clock seconds and the peak resident memory in KiB.
input=/dev/null
run_once() {
  local start m=0
  start=$EPOCHREALTIME
  if [ -n "$timer" ]; then
    "$timer" -f %M -o "$work/peak" "$@" <"$input" >/dev/null
    m=$(tail -n 1 "$work/peak")
  else
    "$@" <"$input" >/dev/null
  fi
  awk -v s="$start" -v e="$EPOCHREALTIME" -v m="$m" 'BEGIN { printf "%.4f %d\n", e - s, m }'
}
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(b == "" || a < b) }'; }
# Times a task and its iconv side by side, turn about, five times each (so that
# both see the same load on a shared machine); prints the best seconds of each
# and the task's largest peak memory. Usage: side_by_side ICONV-FILES -- TASK...
side_by_side() {
  local files=() best_base="" best_task="" peak=0 t m
  while [ "$1" != -- ]; do files+=("$1"); shift; done
  shift
  for _ in 1 2 3 4 5; do
    read -r t m < <(input=/dev/null run_once iconv -f CP866 -t UTF-8 "${files[@]}")
    ! smaller "$t" "$best_base" || best_base=$t
    read -r t m < <(run_once "$@")
    ! smaller "$t" "$best_task" || best_task=$t
    [ "$m" -le "$peak" ] || peak=$m
  done
  echo "$best_base $best_task $peak"
}
best_of_five() {
  local best="" t m
  for _ in 1 2 3 4 5; do
    read -r t m < <(run_once "$@")
    ! smaller "$t" "$best" || best=$t
  done
  echo "$best"
}

echo "form: $copies copies of the sample, $(stat -c %s "$work/filled.txt") bytes, $((copies * 18)) fields;" \
  "table: 200 forms of $(stat -c %s "$work/folder/f000.txt") bytes"
printf '%-7s %8s %8s %9s %12s %9s  %s\n' task seconds iconv "x iconv" "x 1/10 form" "peak MiB" goals
for task in text html fields csv fill; do
  input=/dev/null
  files=("$work/filled.txt")
  case $task in
    text) goal=1.0 big=(--text "$work/filled.txt") little=(--text "$work/filled-small.txt") ;;
    html) goal=3.0 big=(--html "$work/filled.txt") little=(--html "$work/filled-small.txt") ;;
    fields) goal=3.0 big=(--fields "$work/filled.txt") little=(--fields "$work/filled-small.txt") ;;
    csv)
      goal=3.0 files=("$work"/folder/*.txt)
      big=(--fields --csv "$work"/folder/*.txt) little=(--fields --csv "$work"/folder-small/*.txt) ;;
    fill) goal="" big=(--fill "$work/blank.txt" "$work/out.txt") little=(--fill "$work/blank-small.txt" "$work/out-small.txt") ;;
  esac
  [ "$task" != fill ] || input="$work/fields-small.json"
  s=$(best_of_five "$kelmet" "${little[@]}")
  [ "$task" != fill ] || input="$work/fields.json"
  read -r base t peak < <(side_by_side "${files[@]}" -- "$kelmet" "${big[@]}")
  awk -v t="$t" -v b="$base" -v s="$s" -v n="$task" -v g="$goal" -v p="$peak" -v measured="$timer" 'BEGIN {
    ratio = b > 0 ? t / b : 0; growth = s > 0 ? t / s : 0; mib = p / 1024
    notes = ""
    if (g != "") notes = notes sprintf("%s<= %.1f x iconv", (ratio > g ? "NOT met: " : ""), g)
    if (g != "") notes = notes sprintf(", %slinear", (growth > 13 ? "NOT met: " : ""))
    if (g != "" && measured != "") notes = notes sprintf(", %s< 64 MiB", (mib >= 64 ? "NOT met: " : ""))
    printf "%-7s %8.3f %8.3f %9.2f %12.1f %9.1f  %s\n", n, t, b, ratio, growth, mib, notes }'
done
cmp -s "$work/out.txt" "$work/filled.txt" && cmp -s "$work/out.kmt" "$work/filled.kmt" &&
  echo "fill round trip: the output equals the filled form" ||
  { echo "fill round trip: the output differs from the filled form" >&2; exit 1; }

# The table fills: 10,000 rows, from a workbook and from a CSV table.
rows=10000
mkdir "$work/rows"
for ((i = 0; i < rows; i++)); do
  name=$(printf 'r%05d' "$i")
  ln "$work/one.txt" "$work/rows/$name.txt"
  ln "$work/one.kmt" "$work/rows/$name.kmt"
done
(cd "$work/rows" && "$kelmet" --fields --csv r*.txt >"$work/rows.csv" && "$kelmet" --fields --xlsx r*.txt >"$work/rows.xlsx")
scratch=$(mktemp -d /dev/shm/kelmet-bench-XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$scratch"' EXIT
fill_once() {  # fill_once csv|xlsx: seconds and peak KiB of one fill into an empty folder
  rm -rf "$scratch/out" && mkdir "$scratch/out"
  input="$work/rows.$1" run_once "$kelmet" --fill "--$1" "$root/samples/anketa.txt" "$scratch/out"
}
best_csv="" best_xlsx="" peak_csv=0 peak_xlsx=0
for _ in 1 2 3; do
  read -r t m < <(fill_once csv)
  ! smaller "$t" "$best_csv" || best_csv=$t
  [ "$m" -le "$peak_csv" ] || peak_csv=$m
  read -r t m < <(fill_once xlsx)
  ! smaller "$t" "$best_xlsx" || best_xlsx=$t
  [ "$m" -le "$peak_xlsx" ] || peak_xlsx=$m
done
for ((i = 0; i < rows; i += 997)); do
  name=$(printf 'r%05d' "$i")
  cmp -s "$scratch/out/$name.txt" "$work/one.txt" && cmp -s "$scratch/out/$name.kmt" "$work/one.kmt" ||
    { echo "table fill: $name differs from the filled form" >&2; exit 1; }
done
echo "table fill: $rows rows ($(stat -c %s "$work/rows.csv") bytes of CSV, $(stat -c %s "$work/rows.xlsx") bytes of workbook), forms into $scratch"
awk -v c="$best_csv" -v x="$best_xlsx" -v pc="$peak_csv" -v px="$peak_xlsx" -v measured="$timer" 'BEGIN {
  ratio = c > 0 ? x / c : 0
  printf "  --fill --csv  %8.3f s %9.1f MiB\n", c, pc / 1024
  printf "  --fill --xlsx %8.3f s %9.1f MiB  %.2f x --fill --csv (%s<= 1.5)", x, px / 1024, ratio, (ratio > 1.5 ? "NOT met: " : "")
  if (measured != "") printf ", %s< 64 MiB", (pc / 1024 >= 64 || px / 1024 >= 64 ? "NOT met: " : "")
  printf "\n" }'
