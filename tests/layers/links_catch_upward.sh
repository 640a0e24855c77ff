#!/bin/sh
# The link check on small trees of real objects: each line of a table is a
# layer whose object calls a function that an object of another layer defines,
# and whether the check must pass.
#   tests/layers/links_catch_upward.sh [C++ COMPILER]
check="$(dirname "$0")/check_links.sh"
compiler="${1:-${CXX:-c++}}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
printf 'int callee(int x) { return x + 1; }\n' >"$work/callee.cpp"
printf 'int callee(int x);\nint caller(int x) { return callee(x) * 2; }\n' >"$work/caller.cpp"

# Compiles the caller into object $1 and the function it calls into object $2.
small_objects() {
  mkdir -p "$(dirname "$1")" "$(dirname "$2")"
  if ! "$compiler" -c "$work/caller.cpp" -o "$1" || ! "$compiler" -c "$work/callee.cpp" -o "$2"; then
    echo "cannot compile the small objects with $compiler" >&2
    exit 1
  fi
}

# expect VERDICT FOLDER WHAT: the check on FOLDER must come to VERDICT.
expect() {
  if sh "$check" "$2" 2>/dev/null; then got=pass; else got=fail; fi
  if [ "$got" != "$1" ]; then
    echo "$3: expected $1, got $got" >&2
    failures=$((failures + 1))
  fi
}

# One target's objects, a folder per layer.
while read -r caller callee verdict; do
  tree="$work/case"
  rm -rf "$tree"
  for layer in platform document io files commands tasks shell; do mkdir -p "$tree/$layer"; done
  small_objects "$tree/$caller/caller.cpp.o" "$tree/$callee/callee.cpp.o"
  expect "$verdict" "$tree" "$caller calling into $callee"
done <<'TABLE'
document  files     fail
io        files     fail
platform  document  fail
files     commands  fail
commands  shell     fail
commands  tasks     fail
tasks     commands  fail
files     io        pass
document  platform  pass
shell     tasks     pass
shell     commands  pass
tasks     files     pass
io        io        pass
TABLE
# Every target's objects count, the program's own main too: a build's CMakeFiles
# folder holds one folder per target. A lower layer of the library that calls a
# function only the program's main object defines is caught.
while read -r caller callee verdict; do
  build="$work/CMakeFiles"
  rm -rf "$build"
  small_objects "$build/kelmet_core.dir/$caller/caller.cpp.o" "$build/kelmet.dir/$callee/main.cpp.o"
  expect "$verdict" "$build" "the library's $caller calling into the program's $callee"
done <<'TABLE'
document  shell     fail
commands  shell     fail
shell     shell     pass
shell     document  pass
TABLE
# A call to a function no object defines (the C library's) is not looked at.
rm -rf "$work/case"
mkdir -p "$work/case/document"
printf '#include <cstdlib>\nint caller() { return std::atoi("1"); }\n' >"$work/libc.cpp"
"$compiler" -c "$work/libc.cpp" -o "$work/case/document/libc.cpp.o" || exit 1
expect pass "$work/case" "a call into the C library"
# Objects in a folder of no known layer fail it.
mkdir -p "$work/case/extra"
cp "$work/case/document/libc.cpp.o" "$work/case/extra/"
expect fail "$work/case" "a folder of no known layer"
exit $((failures > 0))
