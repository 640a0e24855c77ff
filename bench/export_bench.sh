#!/usr/bin/env bash
# The form data tasks against the tools a user would pick instead, side by side
# in one run.
#
# The exports and the fills against iconv of the same text, on a large form (the
# bundled sample, filled, repeated COPIES times: 16 lines and 18 fields each) and
# on one ten times smaller: the ratio of the two times shows whether a task grows
# in step with the form (about 10) or faster. --text, --html, --fields and --fill
# run against iconv -f CP866 -t UTF-8 of the form; --from-text reads the form's
# text (--text of it, UTF-8) and runs against iconv -f UTF-8 -t CP866 of that
# text. --fields --csv, which makes one table of many forms, runs on a folder of
# 200 forms that hold the same copies between them (and on one of 20). "fill" is
# the blank form filled with 100 values spread over it; "fill all" is the round
# trip of every field (the JSON of --fields, checked to give the filled form
# back), which has no goal. Each task and its iconv run turn about, so that both
# meet the same load; each task's peak resident memory is measured too (GNU
# time's %M). The goals:
#   --text at most 1.0 times iconv; --html, --fields, --csv and --fill at most
#   3 times iconv; --from-text at most 1.5 times iconv; every task linear (at
#   most 13 times the tenth); peak memory below 64 MiB.
# The fills write into a folder on a memory file system where there is one
# (/dev/shm), as the table fills below do, so that the disk's flushes do not
# hide the work.
#
# Then the exports of a form of one line of 10,000,000 cells (the sample's lines
# joined, over and over): --html, --fields and --fields --csv in less than 64 MiB.
#
# Then the table fills, into the memory file system: --fill --csv of 1,000 and of
# 10,000 rows (filled copies of the sample) against bench/write_pairs.py, which
# writes the same pairs under the same names as a careful script would (each file
# to a temporary, flushed, renamed into place; the folder flushed at the end) and
# nothing else, run by the Python interpreter itself (not a wrapper that starts
# it); goal: at most 1.0 times the script, as much time per form at 10,000 rows
# as at 1,000 (at most 1.3 times), peak memory below 64 MiB. The same at 1,000
# rows into a folder on the disk, where the flushes count. And
# --fill --xlsx of a workbook of the 10,000 rows against --fill --csv of the same
# table; goal: at most 1.5 times --fill --csv, peak memory below 64 MiB. Every
# form written is checked against the filled copy.
# A missed goal shows "NOT met".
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
scratch=$(mktemp -d /dev/shm/kelmet-bench-XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$scratch"' EXIT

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
# 100 values spread over a form of n copies: the surname of every n/100th copy.
hundred() {  # hundred COPIES
  awk -v n="$1" 'BEGIN {
    printf "{"
    for (i = 0; i < 100; i++) {
      k = int(i * n / 100) + 1
      printf "%s\"Фамилия:%s\": \"Иванова %d\"", (i ? ", " : ""), (k > 1 ? " " k : ""), i
    }
    printf "}\n" }'
}
hundred "$copies" >"$work/hundred.json"
hundred "$small" >"$work/hundred-small.json"
# The forms' text for --from-text.
"$kelmet" --text "$work/filled.txt" >"$work/filled.utf8"
"$kelmet" --text "$work/filled-small.txt" >"$work/filled-small.utf8"

# Runs a command once (its output thrown away, stdin from $input, $prepare run
# first and not timed); prints the wall-clock seconds and the peak resident
# memory in KiB.
input=/dev/null
prepare=true
run_once() {
  local start m=0
  eval "$prepare"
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
# Times a task and its anchor side by side, turn about, five times each (so that
# both see the same load on a shared machine); prints the best seconds of each
# and the task's largest peak memory. Usage: side_by_side ANCHOR... -- TASK...
side_by_side() {
  local anchor=() best_base="" best_task="" peak=0 t m
  while [ "$1" != -- ]; do anchor+=("$1"); shift; done
  shift
  for _ in 1 2 3 4 5; do
    read -r t m < <(input=/dev/null prepare=true run_once "${anchor[@]}")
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
  "its text $(stat -c %s "$work/filled.utf8") bytes; table: 200 forms of $(stat -c %s "$work/folder/f000.txt") bytes"
printf '%-9s %8s %8s %9s %12s %9s  %s\n' task seconds anchor "x anchor" "x 1/10 form" "peak MiB" goals
out="$scratch/out"
for task in text html fields csv fill from-text fill-all; do
  input=/dev/null
  prepare=true
  anchor=(iconv -f CP866 -t UTF-8 "$work/filled.txt")
  case $task in
    text) goal=1.0 big=(--text "$work/filled.txt") little=(--text "$work/filled-small.txt") ;;
    html) goal=3.0 big=(--html "$work/filled.txt") little=(--html "$work/filled-small.txt") ;;
    fields) goal=3.0 big=(--fields "$work/filled.txt") little=(--fields "$work/filled-small.txt") ;;
    csv)
      goal=3.0 anchor=(iconv -f CP866 -t UTF-8 "$work"/folder/*.txt)
      big=(--fields --csv "$work"/folder/*.txt) little=(--fields --csv "$work"/folder-small/*.txt) ;;
    fill) goal=3.0 big=(--fill "$work/blank.txt" "$out.txt") little=(--fill "$work/blank-small.txt" "$out.txt") ;;
    from-text)
      goal=1.5 anchor=(iconv -f UTF-8 -t CP866 "$work/filled.utf8") prepare='rm -f "$out.txt" "$out.kmt"'
      big=(--from-text "$work/filled.utf8" "$out.txt") little=(--from-text "$work/filled-small.utf8" "$out.txt") ;;
    fill-all) goal="" big=(--fill "$work/blank.txt" "$out.txt") little=(--fill "$work/blank-small.txt" "$out.txt") ;;
  esac
  [ "$task" != fill ] || input="$work/hundred-small.json"
  [ "$task" != fill-all ] || input="$work/fields-small.json"
  s=$(best_of_five "$kelmet" "${little[@]}")
  [ "$task" != fill ] || input="$work/hundred.json"
  [ "$task" != fill-all ] || input="$work/fields.json"
  read -r base t peak < <(side_by_side "${anchor[@]}" -- "$kelmet" "${big[@]}")
  awk -v t="$t" -v b="$base" -v s="$s" -v n="$task" -v g="$goal" -v p="$peak" -v measured="$timer" 'BEGIN {
    ratio = b > 0 ? t / b : 0; growth = s > 0 ? t / s : 0; mib = p / 1024
    notes = ""
    if (g != "") notes = notes sprintf("%s<= %.1f x anchor", (ratio > g ? "NOT met: " : ""), g)
    if (g != "") notes = notes sprintf(", %slinear", (growth > 13 ? "NOT met: " : ""))
    if (g != "" && measured != "") notes = notes sprintf(", %s< 64 MiB", (mib >= 64 ? "NOT met: " : ""))
    printf "%-9s %8.3f %8.3f %9.2f %12.1f %9.1f  %s\n", n, t, b, ratio, growth, mib, notes }'
  case $task in
    fill-all)
      cmp -s "$out.txt" "$work/filled.txt" && cmp -s "$out.kmt" "$work/filled.kmt" ||
        { echo "fill round trip: the output differs from the filled form" >&2; exit 1; } ;;
    from-text)
      "$kelmet" --text "$out.txt" | cmp -s - "$work/filled.utf8" ||
        { echo "from-text: the form's text differs from its input" >&2; exit 1; } ;;
  esac
done
rm -f "$out.txt" "$out.kmt"
echo "fill all round trip: the output equals the filled form; from-text: its form has the text it was made from"

# One line of 10,000,000 cells: the sample's lines joined, over and over.
python3 - "$root/samples/anketa" "$work/long" <<'EOF'
import sys
source, target = sys.argv[1], sys.argv[2]
text = open(source + ".txt", "rb").read().split(b"\r\n")
codes = open(source + ".kmt", "rb").read()
lines, runs = [], []
for code in codes:
    if code >> 2:
        runs += [code & 3] * (code >> 2)
    else:
        cells = text[len(lines)]
        lines.append(bytes(runs[: len(cells)]) + bytes([code]) * max(0, len(cells) - len(runs)))
        runs = []
line = b"".join(text)
cells = b"".join(lines)
n = 10_000_000
line = (line * (n // len(line) + 1))[:n]
cells = (cells * (n // len(cells) + 1))[:n]
out = bytearray()
i = 0
while i < n:
    j = i
    while j < n and cells[j] == cells[i]:
        j += 1
    count = j - i
    while count > 63:
        out.append(0xFC | cells[i])
        count -= 63
    out.append(count << 2 | cells[i])
    i = j
out.append(2)  # a closed line end
open(target + ".txt", "wb").write(line)
open(target + ".kmt", "wb").write(bytes(out))
EOF
echo "one line of $(stat -c %s "$work/long.txt") cells:"
for task in --html --fields csv; do
  args=("$task" "$work/long.txt")
  [ "$task" != csv ] || args=(--fields --csv "$work/long.txt")
  input=/dev/null prepare=true
  best="" peak=0
  for _ in 1 2 3; do
    read -r t m < <(run_once "$kelmet" "${args[@]}")
    ! smaller "$t" "$best" || best=$t
    [ "$m" -le "$peak" ] || peak=$m
  done
  awk -v n="${args[*]:0:${#args[@]}-1}" -v t="$best" -v p="$peak" -v measured="$timer" 'BEGIN {
    printf "  %-14s %8.3f s %9.1f MiB", n, t, p / 1024
    if (measured != "") printf "  %s< 64 MiB", (p / 1024 >= 64 ? "NOT met: " : "")
    printf "\n" }'
done

# The table fills: 10,000 rows (and the first 1,000 of them), from a CSV table
# and from a workbook, and the same pairs written by the script.
rows=10000
mkdir "$work/rows"
for ((i = 0; i < rows; i++)); do
  name=$(printf 'r%05d' "$i")
  ln "$work/one.txt" "$work/rows/$name.txt"
  ln "$work/one.kmt" "$work/rows/$name.kmt"
done
(cd "$work/rows" && "$kelmet" --fields --csv r*.txt >"$work/rows.csv" && "$kelmet" --fields --xlsx r*.txt >"$work/rows.xlsx")
head -n 1001 "$work/rows.csv" >"$work/rows-1000.csv"
(cd "$work/rows" && ls r*.txt) >"$work/names"
head -n 1000 "$work/names" >"$work/names-1000"
check_folder() {  # check_folder ROWS: the forms written match the filled copy
  local i name
  for ((i = 0; i < $1; i += 997)); do
    name=$(printf 'r%05d' "$i")
    cmp -s "$into/out/$name.txt" "$work/one.txt" && cmp -s "$into/out/$name.kmt" "$work/one.kmt" ||
      { echo "table fill: $name differs from the filled form" >&2; exit 1; }
  done
  [ "$(ls "$into/out" | wc -l)" -eq $((2 * $1)) ] || { echo "table fill: not $((2 * $1)) files" >&2; exit 1; }
}
python=$(python3 -c 'import sys; print(sys.executable)')
into="$scratch"
fill_once() {  # fill_once csv|xlsx|script TABLE-SUFFIX: seconds and peak KiB of one fill into an empty folder
  rm -rf "$into/out" && mkdir "$into/out"
  case $1 in
    script) input=/dev/null prepare=true run_once "$python" "$root/bench/write_pairs.py" "$work/one.txt" "$work/one.kmt" \
              "$into/out" "$work/names$2" ;;
    *) input="$work/rows$2.$1" prepare=true run_once "$kelmet" --fill "--$1" "$root/samples/anketa.txt" "$into/out" ;;
  esac
}
echo "table fills into $scratch ($(stat -c %s "$work/rows.csv") bytes of CSV, $(stat -c %s "$work/rows.xlsx") bytes of workbook for $rows rows):"
declare -A best peak
for size in 1000 10000; do
  suffix=""
  [ "$size" -eq "$rows" ] || suffix="-$size"
  best[csv$size]="" best[script$size]="" peak[csv$size]=0
  for _ in 1 2 3 4 5; do
    read -r t m < <(fill_once script "$suffix")
    ! smaller "$t" "${best[script$size]}" || best[script$size]=$t
    check_folder "$size"
    read -r t m < <(fill_once csv "$suffix")
    ! smaller "$t" "${best[csv$size]}" || best[csv$size]=$t
    [ "$m" -le "${peak[csv$size]}" ] || peak[csv$size]=$m
    check_folder "$size"
  done
done
# On the disk, where each flush waits for it.
into="$work" best[disk]="" best[diskscript]=""
for _ in 1 2 3; do
  read -r t m < <(fill_once script -1000)
  ! smaller "$t" "${best[diskscript]}" || best[diskscript]=$t
  check_folder 1000
  read -r t m < <(fill_once csv -1000)
  ! smaller "$t" "${best[disk]}" || best[disk]=$t
  check_folder 1000
done
into="$scratch"
best[xlsx]="" peak[xlsx]=0
for _ in 1 2 3; do
  read -r t m < <(fill_once xlsx "")
  ! smaller "$t" "${best[xlsx]}" || best[xlsx]=$t
  [ "$m" -le "${peak[xlsx]}" ] || peak[xlsx]=$m
  check_folder "$rows"
done
awk -v c1="${best[csv1000]}" -v s1="${best[script1000]}" -v p1="${peak[csv1000]}" \
    -v c2="${best[csv10000]}" -v s2="${best[script10000]}" -v p2="${peak[csv10000]}" \
    -v x="${best[xlsx]}" -v px="${peak[xlsx]}" -v d="${best[disk]}" -v ds="${best[diskscript]}" -v measured="$timer" 'BEGIN {
  for (k = 1; k <= 2; k++) {
    n = k == 1 ? 1000 : 10000; c = k == 1 ? c1 : c2; s = k == 1 ? s1 : s2; p = k == 1 ? p1 : p2
    ratio = s > 0 ? c / s : 0
    printf "  --fill --csv %5d rows %8.3f s (%.3f ms a form), script %8.3f s: %.2f x the script (%s<= 1.0)", n, c, c / n * 1000, s, ratio, (ratio > 1.0 ? "NOT met: " : "")
    if (measured != "") printf ", %9.1f MiB (%s< 64 MiB)", p / 1024, (p / 1024 >= 64 ? "NOT met: " : "")
    printf "\n"
  }
  ratio = ds > 0 ? d / ds : 0
  printf "  on the disk: --fill --csv  1000 rows %8.3f s, script %8.3f s: %.2f x the script (%s<= 1.0)\n", d, ds, ratio, (ratio > 1.0 ? "NOT met: " : "")
  growth = c1 > 0 ? (c2 / 10000) / (c1 / 1000) : 0
  printf "  time a form at 10,000 rows: %.2f x at 1,000 (%slinear: <= 1.3)\n", growth, (growth > 1.3 ? "NOT met: " : "")
  ratio = c2 > 0 ? x / c2 : 0
  printf "  --fill --xlsx %5d rows %8.3f s: %.2f x --fill --csv (%s<= 1.5)", 10000, x, ratio, (ratio > 1.5 ? "NOT met: " : "")
  if (measured != "") printf ", %9.1f MiB (%s< 64 MiB)", px / 1024, (px / 1024 >= 64 ? "NOT met: " : "")
  printf "\n" }'
