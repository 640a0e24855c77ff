#!/usr/bin/env bash
# The form data tasks on a large form (the bundled sample, filled, repeated COPIES
# times: 16 lines and 18 fields each), each timed against cat of the same text
# file, and again on a form ten times smaller: the ratio of the two times shows
# whether a task grows in step with the form (about 10) or faster. The fill's
# round trip is checked on the way (its output must equal the filled form).
#
# Usage: bench/export_bench.sh [copies]     (default 20000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench-export"
copies="${1:-20000}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMET_TESTS=OFF >/dev/null
ninja -C "$build" kelmet >/dev/null
kelmet="$build/kelmet/kelmet"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One filled copy of the sample, then forms of n copies (blank and filled).
printf '%s' '{"Фамилия:": "Иванова", "Имя:": "Анна", "Пол (м/ж):": "ж", "Место работы:": "школа № 5",
  "Телефон:": "+7 495 123-45-67", "Эл. почта:": "anna@example.org"}' |
  "$kelmet" --fill "$root/samples/anketa.txt" "$work/one.txt"
repeat() {  # repeat NAME-IN NAME-OUT COUNT
  local i
  : >"$work/$2.txt"
  : >"$work/$2.kmt"
  for ((i = 0; i < $3; i++)); do
    [ "$i" -eq 0 ] || printf '\r\n' >>"$work/$2.txt"
    cat "$1.txt" >>"$work/$2.txt"
    cat "$1.kmt" >>"$work/$2.kmt"
  done
}
small=$((copies / 10))
repeat "$work/one" filled-small "$small"
repeat "$root/samples/anketa" blank-small "$small"
# The large forms from ten small ones, which is quicker than copy by copy.
for kind in filled blank; do
  : >"$work/$kind.txt"
  : >"$work/$kind.kmt"
  for ((i = 0; i < 10; i++)); do
    [ "$i" -eq 0 ] || printf '\r\n' >>"$work/$kind.txt"
    cat "$work/$kind-small.txt" >>"$work/$kind.txt"
    cat "$work/$kind-small.kmt" >>"$work/$kind.kmt"
  done
done
"$kelmet" --fields "$work/filled.txt" >"$work/fields.json"
"$kelmet" --fields "$work/filled-small.txt" >"$work/fields-small.json"

best() {  # best of three wall-clock seconds of a shell command
  local best_time="" t start
  for _ in 1 2 3; do
    start=$EPOCHREALTIME
    eval "$1" >/dev/null
    t=$(awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.4f", e - s }')
    if [ -z "$best_time" ] || awk -v a="$t" -v b="$best_time" 'BEGIN { exit !(a < b) }'; then best_time=$t; fi
  done
  echo "$best_time"
}

echo "form: $copies copies of the sample, $(stat -c %s "$work/filled.txt") bytes, $((copies * 18)) fields"
cat_time=$(best "cat '$work/filled.txt'")
printf '%-14s %8s %10s %14s\n' task seconds "x cat" "x 1/10 form"
for task in text html fields csv fill; do
  case $task in
    text) big="'$kelmet' --text '$work/filled.txt'"; little="'$kelmet' --text '$work/filled-small.txt'" ;;
    html) big="'$kelmet' --html '$work/filled.txt'"; little="'$kelmet' --html '$work/filled-small.txt'" ;;
    fields) big="'$kelmet' --fields '$work/filled.txt'"; little="'$kelmet' --fields '$work/filled-small.txt'" ;;
    csv) big="'$kelmet' --fields --csv '$work/filled.txt'"; little="'$kelmet' --fields --csv '$work/filled-small.txt'" ;;
    fill)
      big="'$kelmet' --fill '$work/blank.txt' '$work/out.txt' < '$work/fields.json'"
      little="'$kelmet' --fill '$work/blank-small.txt' '$work/out-small.txt' < '$work/fields-small.json'" ;;
  esac
  t=$(best "$big")
  s=$(best "$little")
  awk -v t="$t" -v c="$cat_time" -v s="$s" -v n="$task" \
    'BEGIN { printf "%-14s %8.3f %10.1f %14.1f\n", n, t, (c > 0 ? t / c : 0), (s > 0 ? t / s : 0) }'
done
cmp -s "$work/out.txt" "$work/filled.txt" && cmp -s "$work/out.kmt" "$work/filled.kmt" &&
  echo "fill round trip: the output equals the filled form" ||
  { echo "fill round trip: the output differs from the filled form" >&2; exit 1; }
