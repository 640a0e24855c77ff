#!/bin/sh
# The link check on small trees of real objects: each line of the table is a
# layer whose object calls a function that an object of another layer defines,
# and whether the check must pass.
#   tests/layers/links_catch_upward.sh [C++ COMPILER]
check="$(dirname "$0")/check_links.sh"
compiler="${1:-${CXX:-c++}}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
while read -r caller callee verdict; do
  tree="$work/case"
  rm -rf "$tree"
  for layer in platform document io files commands tasks shell; do mkdir -p "$tree/$layer"; done
  printf 'int callee(int x) { return x + 1; }\n' >"$work/callee.cpp"
  printf 'int callee(int x);\nint caller(int x) { return callee(x) * 2; }\n' >"$work/caller.cpp"
  if ! "$compiler" -c "$work/callee.cpp" -o "$tree/$callee/callee.cpp.o" ||
    ! "$compiler" -c "$work/caller.cpp" -o "$tree/$caller/caller.cpp.o"; then
    echo "cannot compile the small objects with $compiler" >&2
    exit 1
  fi
  if sh "$check" "$tree" 2>/dev/null; then got=pass; else got=fail; fi
  if [ "$got" != "$verdict" ]; then
    echo "$caller calling into $callee: expected $verdict, got $got" >&2
    failures=$((failures + 1))
  fi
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
# folder holds one folder per target. A lower layer that calls a function only
# the program's main object defines is caught; main calling into the library
# is not.
while read -r caller callee verdict; do
  build="$work/CMakeFiles"
  rm -rf "$build"
  mkdir -p "$build/kelmet_core.dir/$caller" "$build/kelmet.dir/$callee"
  printf 'int callee(int x) { return x + 1; }\n' >"$work/callee.cpp"
  printf 'int callee(int x);\nint caller(int x) { return callee(x) * 2; }\n' >"$work/caller.cpp"
  "$compiler" -c "$work/callee.cpp" -o "$build/kelmet.dir/$callee/main.cpp.o" || exit 1
  "$compiler" -c "$work/caller.cpp" -o "$build/kelmet_core.dir/$caller/caller.cpp.o" || exit 1
  if sh "$check" "$build" 2>/dev/null; then got=pass; else got=fail; fi
  if [ "$got" != "$verdict" ]; then
    echo "the library's $caller calling into the program's $callee: expected $verdict, got $got" >&2
    failures=$((failures + 1))
  fi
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
if ! sh "$check" "$work/case" 2>/dev/null; then
  echo "a call into the C library failed the check" >&2
  failures=$((failures + 1))
fi
# Objects in a folder of no known layer fail it.
mkdir -p "$work/case/extra"
cp "$work/case/document/libc.cpp.o" "$work/case/extra/"
if sh "$check" "$work/case" 2>/dev/null; then
  echo "a folder of no known layer passed" >&2
  failures=$((failures + 1))
fi
exit $((failures > 0))
