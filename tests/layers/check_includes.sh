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
# Prints every include that reaches upward and fails when there is one.
#   tests/layers/check_includes.sh [KELMET_DIR]
root="${1:-$(dirname "$0")/../../kelmet}"

allowed() {
  case $1 in
    platform) echo "platform" ;;
    document) echo "platform document" ;;
    io) echo "platform document io" ;;
    files) echo "platform document io files" ;;
    commands) echo "platform document io files commands" ;;
    tasks) echo "platform document io files tasks" ;;
    shell) echo "platform document io files commands tasks shell" ;;
    *) echo "" ;;
  esac
}

status=0
for dir in "$root"/*/; do
  layer=$(basename "$dir")
  may=$(allowed "$layer")
  if [ -z "$may" ]; then
    echo "$layer/: a folder of no known layer" >&2
    status=1
    continue
  fi
  for file in "$dir"*; do
    [ -f "$file" ] || continue
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"kelmet\/\([^/"]*\)\/.*/\1/p' "$file" | sort -u |
      while read -r used; do
        case " $may " in
          *" $used "*) ;;
          *) echo "$layer/$(basename "$file") includes a header of $used/" ;;
        esac
      done
  done
done >"${TMPDIR:-/tmp}/kelmet-layers.$$"
if [ -s "${TMPDIR:-/tmp}/kelmet-layers.$$" ]; then
  cat "${TMPDIR:-/tmp}/kelmet-layers.$$" >&2
  status=1
fi
rm -f "${TMPDIR:-/tmp}/kelmet-layers.$$"
exit $status
