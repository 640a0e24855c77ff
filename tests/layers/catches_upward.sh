#!/bin/sh
# The include check on small trees: each line of the table is a file under
# kelmet/, the include it holds as written, the file of the project that
# include finds (created for the case; - for none) and whether the check must pass.
check="$(dirname "$0")/check_includes.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
while read -r file include header verdict; do
  project="$work/project"
  rm -rf "$project"
  for layer in platform document io files commands tasks shell; do mkdir -p "$project/kelmet/$layer"; done
  mkdir -p "$(dirname "$project/kelmet/$file")"
  if [ "$header" != - ]; then
    mkdir -p "$(dirname "$project/$header")"
    : >"$project/$header"
  fi
  printf '#include %s\n#include <cstdint>\n' "$include" >"$project/kelmet/$file"
  if sh "$check" "$project/kelmet" 2>/dev/null; then got=pass; else got=fail; fi
  if [ "$got" != "$verdict" ]; then
    echo "$file including $include: expected $verdict, got $got" >&2
    failures=$((failures + 1))
  fi
done <<'TABLE'
document/a.cpp  "kelmet/shell/screen.h"          kelmet/shell/screen.h           fail
document/a.h    "kelmet/commands/motion.h"       kelmet/commands/motion.h        fail
document/a.cpp  "kelmet/files/form_files.h"      kelmet/files/form_files.h       fail
document/a.cpp  "kelmet/io/screen.h"             kelmet/io/screen.h              fail
platform/a.h    "kelmet/document/editor_state.h" kelmet/document/editor_state.h  fail
io/a.cpp        "kelmet/commands/search.h"       kelmet/commands/search.h        fail
files/a.cpp     "kelmet/shell/editor.h"          kelmet/shell/editor.h           fail
commands/a.cpp  "kelmet/shell/key_map.h"         kelmet/shell/key_map.h          fail
document/a.cpp  "kelmet/platform/console.h"      kelmet/platform/console.h       pass
io/a.cpp        "kelmet/document/cursor.h"       kelmet/document/cursor.h        pass
files/a.cpp     "kelmet/io/keyboard.h"           kelmet/io/keyboard.h            pass
commands/a.cpp  "kelmet/files/form_files.h"      kelmet/files/form_files.h       pass
shell/a.cpp     "kelmet/commands/motion.h"       kelmet/commands/motion.h        pass
platform/a.cpp  "kelmet/platform/cp866.h"        kelmet/platform/cp866.h         pass
tasks/a.cpp     "kelmet/files/form_files.h"      kelmet/files/form_files.h       pass
tasks/a.cpp     "kelmet/commands/motion.h"       kelmet/commands/motion.h        fail
commands/a.cpp  "kelmet/tasks/a.h"               kelmet/tasks/a.h                fail
shell/a.cpp     "kelmet/tasks/a.h"               kelmet/tasks/a.h                pass
document/a.cpp  "../shell/editor.h"              kelmet/shell/editor.h           fail
document/a.cpp  <kelmet/shell/editor.h>          kelmet/shell/editor.h           fail
files/a.cpp     "./../shell/x/../editor.h"       kelmet/shell/editor.h           fail
document/x/a.cpp "../../shell/editor.h"          kelmet/shell/editor.h           fail
document/a.cpp  "../../zorvan/files.h"           zorvan/files.h                  fail
document/a.cpp  <zorvan/files.h>                 zorvan/files.h                  fail
shell/a.cpp     "../document/cursor.h"           kelmet/document/cursor.h        pass
shell/a.cpp     <kelmet/document/cursor.h>       kelmet/document/cursor.h        pass
document/a.cpp  "cursor.h"                       kelmet/document/cursor.h        pass
document/a.cpp  "editor.h"                       kelmet/shell/editor.h           pass
document/a.cpp  "kelmet/shell/editor.h"          kelmet/document/kelmet/shell/editor.h pass
document/a.cpp  "kelmet/shell/gone.h"            -                               pass
TABLE
mkdir -p "$work/project/kelmet/extra"
if sh "$check" "$work/project/kelmet" 2>/dev/null; then
  echo "a folder of no known layer passed" >&2
  failures=$((failures + 1))
fi
exit $((failures > 0))
