#!/bin/sh
# The editor's layers include one way only. Each folder of kelmet/ may include
# the headers of the folders listed for it and of itself, nothing else:
#   platform   the terminal, code page 866, the screen image (knows no editor)
#   document   the line store and the state record
#   io         the screen and keyboard services over the console
#   files      the form files, the safe save, the emergency dump
#   commands   motion, editing, marking, selection, search
#   tasks      the command-line tasks: form data in and out (beside commands)
#   shell      start-up, the main loop, the key map, rendering
# An include counts by the file it resolves to, found as the compiler finds it:
# a quoted one first beside the including file, then, like one in angle
# brackets, from the project's root (the build's include path). So
# "../shell/editor.h" and <kelmet/shell/editor.h> count as what they reach, and
# a file of the project outside kelmet/ (zorvan/, tests/) may not be included
# at all. An include that resolves to no file of the project (a system header)
# is not looked at.
# Prints every include that reaches upward and fails when there is one.
#   tests/layers/check_includes.sh [KELMET_DIR]
root="${1:-$(dirname "$0")/../../kelmet}"
root=$(cd "$root" && pwd -P) || exit 1
project=$(dirname "$root")

status=0
for dir in "$root"/*/; do
  case $(basename "$dir") in
    platform | document | io | files | commands | tasks | shell) ;;
    *)
      echo "$(basename "$dir")/: a folder of no known layer" >&2
      status=1
      ;;
  esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find "$root" -type f >"$work/files"
ls -A "$project" >"$work/top"
find "$root" -mindepth 2 -type f >"$work/sources"
[ -s "$work/sources" ] || exit $status

# xargs hands the sources to awk in batches; each batch reads the list of the
# tree's files first.
xargs awk -v root="$root" -v project="$project" -v list="$work/files" -v top="$work/top" '
  BEGIN {
    while ((getline f < list) > 0) have[f] = 1
    while ((getline f < top) > 0) topLevel[f] = 1
    may["platform"] = " platform "
    may["document"] = " platform document "
    may["io"] = " platform document io "
    may["files"] = " platform document io files "
    may["commands"] = " platform document io files commands "
    may["tasks"] = " platform document io files tasks "
    may["shell"] = " platform document io files commands tasks shell "
  }
  # The path with "." and ".." taken out, as the file system walks it.
  function normal(path,    n, part, out, i, k) {
    n = split(path, part, "/")
    k = 0
    for (i = 1; i <= n; ++i) {
      if (part[i] == "" || part[i] == ".") continue
      if (part[i] == "..") { if (k > 0) --k; continue }
      out[++k] = part[i]
    }
    path = ""
    for (i = 1; i <= k; ++i) path = path "/" out[i]
    return path
  }
  # Within kelmet/ the list of its files answers; elsewhere in the project the file
  # system, asked once a path (a system header names nothing at the top).
  function exists(path,    first) {
    if (index(path, root "/") == 1) return path in have
    if (index(path, project "/") != 1) return 0
    first = substr(path, length(project) + 2); sub(/\/.*/, "", first)
    if (!(first in topLevel)) return 0
    if (!(path in asked)) asked[path] = system("test -f \"" path "\"") == 0
    return asked[path]
  }
  FNR == 1 {
    file = FILENAME
    here = file; sub(/\/[^\/]*$/, "", here)
    name = substr(file, length(root) + 2)
    layer = name; sub(/\/.*/, "", layer)
  }
  /^[ \t]*#[ \t]*include[ \t]*["<]/ {
    line = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
    quoted = substr(line, 1, 1) == "\""
    if (!match(line, quoted ? "^\"[^\"]*\"" : "^<[^>]*>")) next
    spelled = substr(line, 1, RLENGTH)
    path = substr(line, 2, RLENGTH - 2)
    target = ""
    if (quoted && exists(normal(here "/" path))) target = normal(here "/" path)
    else if (exists(normal(project "/" path))) target = normal(project "/" path)
    if (target == "") next
    if (index(target, root "/") != 1) {
      print name " includes " spelled ", outside kelmet/"
      next
    }
    used = substr(target, length(root) + 2); sub(/\/.*/, "", used)
    if (index(may[layer], " " used " ") == 0) print name " includes " spelled ", a header of " used "/"
  }' <"$work/sources" >"$work/upward"
if [ -s "$work/upward" ]; then
  sort -u "$work/upward" >&2
  status=1
fi
exit $status
