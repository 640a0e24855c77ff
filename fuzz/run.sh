#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS seconds (default 30): the
# form files' round trip, then the fill's reading and typing of values, then
# editing keys with undo and redo, then the CSV reader of the table fill, then
# the workbook reader of the workbook fill, then zorvan's merging pass (every
# way of running it against the reference merge). Inputs that crash them are
# written to fuzz/regressions/, fuzz/fill_regressions/, fuzz/edit_regressions/,
# fuzz/csv_regressions/, fuzz/workbook_regressions/ and fuzz/merge_regressions/;
# keep them there (the files, command-line, commands and zorvan test suites run
# every file in those folders through the same checks). With a target's name
# (form, fill, edit, csv, workbook, merge) only that one runs.
#   fuzz/run.sh [SECONDS [TARGET]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
only="${2:-}"
build=build-fuzz
mkdir -p "$build/obj" "$build/corpus" "$build/fill_corpus" "$build/edit_corpus" "$build/csv_corpus" \
  "$build/workbook_corpus" "$build/merge_corpus"

flags=(-std=c++20 -O1 -g -I. -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
sources=()
for source in kelmet/*/*.cpp; do
  [ "$source" = kelmet/shell/main.cpp ] || sources+=("$source")
done
merge_sources=()
for source in zorvan/*.cpp; do
  [ "$source" = zorvan/main.cpp ] || merge_sources+=("$source")
done

# The library's sources, in parallel, rebuilt when newer than their objects.
pids=()
objects=()
merge_objects=()
for source in "${sources[@]}" "${merge_sources[@]}"; do
  object="$build/obj/$(echo "$source" | tr / _).o"
  case $source in
    zorvan/*) merge_objects+=("$object") ;;
    *) objects+=("$object") ;;
  esac
  if [ ! -e "$object" ] || [ "$source" -nt "$object" ] ||
     [ -n "$(find kelmet zorvan -name '*.h' -newer "$object" -print -quit)" ]; then
    clang++ "${flags[@]}" -fsanitize=fuzzer-no-link -c "$source" -o "$object" &
    pids+=($!)
  fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
# The libraries of the tasks: the workbook writer and reader, the text composer.
libs=($(pkg-config --libs xlsxwriter minizip expat libutf8proc 2>/dev/null ||
  echo -lxlsxwriter -lminizip -lexpat -lutf8proc -lz))
for target in form fill edit csv workbook; do
  clang++ "${flags[@]}" -fsanitize=fuzzer "fuzz/${target}_fuzz.cpp" "${objects[@]}" "${libs[@]}" -o "$build/${target}_fuzz"
done
clang++ "${flags[@]}" -fsanitize=fuzzer fuzz/merge_fuzz.cpp "${merge_objects[@]}" -pthread -o "$build/merge_fuzz"

# TARGET CORPUS REGRESSIONS
run() {
  [ -z "$only" ] || [ "$only" = "$1" ] || return 0
  "$build/$1_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="$3/" "$2" "$3"
}
run form "$build/corpus" fuzz/regressions
run fill "$build/fill_corpus" fuzz/fill_regressions
run edit "$build/edit_corpus" fuzz/edit_regressions
run csv "$build/csv_corpus" fuzz/csv_regressions
run workbook "$build/workbook_corpus" fuzz/workbook_regressions
run merge "$build/merge_corpus" fuzz/merge_regressions
