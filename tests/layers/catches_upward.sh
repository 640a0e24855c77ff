#!/bin/sh
# The include check on small trees: each line of the table is a file and the
# header it includes, and whether the check must pass.
check="$(dirname "$0")/check_includes.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
while read -r file header verdict; do
  tree="$work/case"
  rm -rf "$tree"
  for layer in platform document io files commands tasks shell; do mkdir -p "$tree/$layer"; done
  printf '#include "kelmet/%s"\n#include <cstdint>\n' "$header" >"$tree/$file"
  if sh "$check" "$tree" 2>/dev/null; then got=pass; else got=fail; fi
  if [ "$got" != "$verdict" ]; then
    echo "$file including $header: expected $verdict, got $got" >&2
    failures=$((failures + 1))
  fi
done <<'TABLE'
document/a.cpp    shell/screen.h        fail
document/a.h      commands/motion.h     fail
document/a.cpp    files/form_files.h    fail
document/a.cpp    io/screen.h           fail
platform/a.h      document/editor_state.h fail
io/a.cpp          commands/search.h     fail
files/a.cpp       shell/editor.h        fail
commands/a.cpp    shell/key_map.h       fail
document/a.cpp    platform/console.h    pass
io/a.cpp          document/cursor.h     pass
files/a.cpp       io/keyboard.h         pass
commands/a.cpp    files/form_files.h    pass
shell/a.cpp       commands/motion.h     pass
platform/a.cpp    platform/cp866.h      pass
tasks/a.cpp       files/form_files.h    pass
tasks/a.cpp       commands/motion.h     fail
commands/a.cpp    tasks/a.h             fail
shell/a.cpp       tasks/a.h             pass
TABLE
mkdir -p "$work/case/extra"
if sh "$check" "$work/case" 2>/dev/null; then
  echo "a folder of no known layer passed" >&2
  failures=$((failures + 1))
fi
exit $((failures > 0))
