#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and fuzzes them side by side for SECONDS seconds
# each (default 60). Every run starts from the target's corpus kept in the
# repository (fuzz/corpus/TARGET/) and its regressions folder; what it finds
# goes to build-fuzz/found/TARGET/, and with --keep it is folded into the kept
# corpus, minimised (-merge=1). Inputs that fail a target are written to its
# regressions folder; keep them there (the files, command-line, commands and
# zorvan test suites run every file in those folders through the same checks).
#   fuzz/run.sh [--keep] [--jobs N] [SECONDS [TARGET ...]]
# TARGET is one of the names in the table below (default: all); --jobs runs N
# targets at a time (default: all at once). Each target's output is in
# build-fuzz/TARGET.log; a line per target sums it up.
set -euo pipefail
cd "$(dirname "$0")/.."

# The targets: name, regressions folder, the library they test (kelmet or
# zorvan). A new target is a row here, fuzz/NAME_fuzz.cpp and its folders.
targets=(
  "form fuzz/regressions kelmet"            # the form files' round trip
  "fill fuzz/fill_regressions kelmet"       # the fill's reading and typing of values
  "edit fuzz/edit_regressions kelmet"       # editing keys with undo and redo
  "csv fuzz/csv_regressions kelmet"         # the CSV reader of the table fill
  "workbook fuzz/workbook_regressions kelmet"  # the workbook reader of the workbook fill
  "merge fuzz/merge_regressions zorvan"     # zorvan's merging pass against the reference
)

keep=false
jobs=0
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=true; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    *) break ;;
  esac
done
seconds="${1:-60}"
[ $# -gt 0 ] && shift
wanted=("$@")
build=build-fuzz
mkdir -p "$build/obj"

chosen=()
for row in "${targets[@]}"; do
  read -r name regressions library <<<"$row"
  if [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" $name "* ]]; then chosen+=("$name $regressions $library"); fi
done
if [ ${#chosen[@]} -eq 0 ]; then
  echo "fuzz/run.sh: no such target: ${wanted[*]}" >&2
  exit 2
fi
[ "$jobs" -gt 0 ] || jobs=${#chosen[@]}

flags=(-std=c++20 -O1 -g -I. -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

# The libraries' sources, in parallel, rebuilt when newer than their objects.
declare -A objects=([kelmet]="" [zorvan]="")
pids=()
for source in kelmet/*/*.cpp zorvan/*.cpp; do
  case $source in kelmet/shell/main.cpp | zorvan/main.cpp) continue ;; esac
  object="$build/obj/$(echo "$source" | tr / _).o"
  objects[${source%%/*}]+=" $object"
  if [ ! -e "$object" ] || [ "$source" -nt "$object" ] ||
     [ -n "$(find kelmet zorvan -name '*.h' -newer "$object" -print -quit)" ]; then
    clang++ "${flags[@]}" -fsanitize=fuzzer-no-link -c "$source" -o "$object" &
    pids+=($!)
  fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
# What each library's targets link besides its objects: for kelmet the workbook
# writer and reader and the text composer.
declare -A links=([kelmet]="$(pkg-config --libs xlsxwriter minizip expat libutf8proc 2>/dev/null ||
  echo -lxlsxwriter -lminizip -lexpat -lutf8proc -lz)" [zorvan]="-pthread")
# Each target, linked again when anything it is made of is newer than it.
for row in "${chosen[@]}"; do
  read -r name regressions library <<<"$row"
  binary=$build/${name}_fuzz
  if [ -e "$binary" ] && [ -z "$(find fuzz "$build/obj" -newer "$binary" \( -name '*.[ch]*' -o -name '*.o' \) -print -quit)" ]; then
    continue
  fi
  # shellcheck disable=SC2086 # the object and link lists split on purpose
  clang++ "${flags[@]}" -fsanitize=fuzzer "fuzz/${name}_fuzz.cpp" ${objects[$library]} ${links[$library]} \
    -o "$binary" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

# Files and bytes of a folder.
measure() { find "$1" -type f -printf '%s\n' | awk '{ n++; b += $1 } END { printf "%d files, %d bytes", n, b }'; }

# One target: fuzz from the kept corpus and the regressions, then (--keep) fold
# what was found into the kept corpus, minimised.
fuzz() {
  local name=$1 regressions=$2 corpus=fuzz/corpus/$1 found=$build/found/$1 log=$build/$1.log
  mkdir -p "$corpus" "$found"
  local before status=0
  before=$(measure "$corpus")
  "$build/${name}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$regressions/" "$found" "$corpus" "$regressions" >"$log" 2>&1 || status=$?
  # The run's last status line: coverage, features, corpus.
  local reached execs
  reached=$(grep -a -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -n 1 |
    sed -E 's/^#[0-9]+[[:space:]]+[A-Z]+[[:space:]]+//; s/[[:space:]]+(lim|exec\/s|rss|L):.*//' || true)
  execs=$(grep -a -o -E 'stat::number_of_executed_units: [0-9]+' "$log" | grep -o -E '[0-9]+$' || echo "?")
  if [ "$status" -eq 0 ] && $keep; then
    local merged=$build/merged/$name
    rm -rf "$merged" && mkdir -p "$merged"
    "$build/${name}_fuzz" -merge=1 -max_len=4096 -timeout=10 "$merged" "$corpus" "$found" >>"$log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
      rm -rf "$corpus" "$found" && mv "$merged" "$corpus" && mkdir -p "$found"
    fi
  fi
  if [ "$status" -eq 0 ]; then
    echo "$name: ok, $execs runs, $reached; corpus $before$($keep && echo " -> $(measure "$corpus")")"
  else
    echo "$name: FAILED (status $status), see $log and $regressions/"
  fi
  return "$status"
}

failed=0
running=0
for row in "${chosen[@]}"; do
  read -r name regressions library <<<"$row"
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz "$name" "$regressions" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [ "$failed" -ne 0 ]; then
  for row in "${chosen[@]}"; do
    read -r name _ <<<"$row"
    grep -a -q -E '^(==[0-9]+==|SUMMARY|.*check failed)' "$build/$name.log" && tail -n 40 "$build/$name.log"
  done
  exit 1
fi
