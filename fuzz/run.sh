#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS seconds (default 30): the
# form files' round trip, then the fill's reading and typing of values, then
# editing keys with undo and redo. Inputs that crash them are written to
# fuzz/regressions/, fuzz/fill_regressions/ and fuzz/edit_regressions/; keep them
# there (the files, command-line and commands test suites run every file in those
# folders through the same checks).
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
build=build-fuzz
mkdir -p "$build/obj" "$build/corpus" "$build/fill_corpus" "$build/edit_corpus"

flags=(-std=c++20 -O1 -g -I. -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
sources=()
for source in kelmet/*/*.cpp; do
  [ "$source" = kelmet/shell/main.cpp ] || sources+=("$source")
done

# The library's sources, in parallel, rebuilt when newer than their objects.
pids=()
objects=()
for source in "${sources[@]}"; do
  object="$build/obj/$(echo "$source" | tr / _).o"
  objects+=("$object")
  if [ ! -e "$object" ] || [ "$source" -nt "$object" ] || [ -n "$(find kelmet -name '*.h' -newer "$object" -print -quit)" ]; then
    clang++ "${flags[@]}" -fsanitize=fuzzer-no-link -c "$source" -o "$object" &
    pids+=($!)
  fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
clang++ "${flags[@]}" -fsanitize=fuzzer fuzz/form_fuzz.cpp "${objects[@]}" -o "$build/form_fuzz"
clang++ "${flags[@]}" -fsanitize=fuzzer fuzz/fill_fuzz.cpp "${objects[@]}" -o "$build/fill_fuzz"
clang++ "${flags[@]}" -fsanitize=fuzzer fuzz/edit_fuzz.cpp "${objects[@]}" -o "$build/edit_fuzz"

"$build/form_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -artifact_prefix=fuzz/regressions/ "$build/corpus" fuzz/regressions
"$build/fill_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -artifact_prefix=fuzz/fill_regressions/ "$build/fill_corpus" fuzz/fill_regressions
"$build/edit_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -artifact_prefix=fuzz/edit_regressions/ "$build/edit_corpus" fuzz/edit_regressions
