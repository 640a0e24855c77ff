#!/bin/sh
# The editor's layers call one way only, also where no include shows it (a
# function declared in a low layer and defined in a higher one). Reads every
# built object of the editor, the library's and the program's own (main), one
# folder per layer as the build lays them out, and checks that every symbol an
# object of a layer uses is defined in that layer or in a lower one; symbols no
# object defines (the C and C++ libraries) are not looked at. The order is the
# include check's:
#   platform <- document <- io <- files <- commands, tasks <- shell
# (commands and tasks stand side by side: neither may use the other).
# Prints every use that reaches upward and fails when there is one.
#   tests/layers/check_links.sh OBJECT_DIR...
# Each OBJECT_DIR is one target's object folder (its layers inside), or a
# CMakeFiles folder, whose every target folder (*.dir) is read.
[ $# -gt 0 ] || { echo "usage: check_links.sh OBJECT_DIR... (the build's kelmet/CMakeFiles)" >&2; exit 2; }
nm_tool="${NM:-nm}"

rank() {
  case $1 in
    platform) echo 0 ;;
    document) echo 1 ;;
    io) echo 2 ;;
    files) echo 3 ;;
    commands | tasks) echo 4 ;;
    shell) echo 5 ;;
    *) echo "" ;;
  esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The layer folders of every target: one a line.
for objects in "$@"; do
  found=0
  for target in "$objects"/*.dir/; do
    [ -d "$target" ] || continue
    found=1
    for dir in "$target"*/; do echo "$dir"; done
  done
  [ "$found" -eq 1 ] || for dir in "$objects"/*/; do echo "$dir"; done
done >"$work/folders"
status=0
found=0
while read -r dir; do
  [ -d "$dir" ] || continue
  layer=$(basename "$dir")
  case $layer in CMakeFiles | *.dir) continue ;; esac
  r=$(rank "$layer")
  if [ -z "$r" ]; then
    echo "$layer/: objects of no known layer" >&2
    status=1
    continue
  fi
  set -- "$dir"*.o
  [ -f "$1" ] || continue
  found=1
  # Global definitions (weak ones too: inline functions, templates, vtables).
  "$nm_tool" -A --defined-only "$@" | awk -v l="$layer" -v r="$r" \
    'NF >= 3 && $2 ~ /^[A-TV-Zu]$/ { print $3, l, r }' >>"$work/defined"
  "$nm_tool" -A --undefined-only "$@" | awk -v l="$layer" -v r="$r" '
    $2 == "U" {
      n = $1; sub(/:$/, "", n); sub(/.*\//, "", n); sub(/\.o$/, "", n)
      print $3, l "/" n, l, r
    }' >>"$work/used"
done <"$work/folders"
if [ "$found" -eq 0 ]; then
  echo "no objects under $*" >&2
  exit 1
fi
touch "$work/defined" "$work/used"
# A use is upward when the symbol is defined somewhere, but neither in the user's
# layer nor in any layer of a lower rank.
awk '
  NR == FNR { layers[$1] = layers[$1] " " $2 ":" $3; next }
  {
    symbol = $1; user = $2; layer = $3; r = $4
    if (!(symbol in layers)) next
    n = split(layers[symbol], where, " ")
    ok = 0; home = ""
    for (i = 1; i <= n; ++i) {
      if (where[i] == "") continue
      split(where[i], part, ":")
      if (part[1] == layer || part[2] + 0 < r + 0) ok = 1
      if (home == "") home = part[1]
    }
    if (!ok) printf "%s uses %s, defined in %s/\n", user, symbol, home
  }' "$work/defined" "$work/used" | sort -u >"$work/upward"
if [ -s "$work/upward" ]; then
  if command -v c++filt >/dev/null 2>&1; then c++filt <"$work/upward" >&2; else cat "$work/upward" >&2; fi
  status=1
fi
exit $status
