#!/usr/bin/env bash
# The built kelmet in a real terminal emulator: xterm on a virtual X server
# (Xvfb), driven by xdotool with real key and mouse events, fills a copy of the
# bundled sample form (typing in Cyrillic, Tab, Shift+Tab, a click into a field,
# a word typed and undone with Alt+Backspace, F2, Esc) in overwrite mode, and the
# saved pair must be byte for byte the pair that --fill makes of the same values
# (it puts them in as typing in overwrite mode does).
#   tests/shell/xterm_end_to_end.sh KELMET SAMPLES_DIR
# Exits 77 (skipped) with a message when Xvfb, xterm or xdotool is missing.
set -uo pipefail
kelmet=$1
samples=$2

for tool in Xvfb xterm xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps.sh installs xvfb, xterm, xdotool)"
    exit 77
  fi
done

dir=$(mktemp -d)
xpid=
tpid=
cleanup() {
  [ -n "$tpid" ] && kill "$tpid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

cp "$samples/anketa.txt" "$samples/anketa.kmt" "$dir/"

# The X server picks a free display and says which.
exec 5<> >(:)
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
xpid=$!
display=
for _ in $(seq 100); do
  read -t 0.1 -u 5 display && break
done
[ -n "$display" ] || fail "Xvfb did not start: $(cat "$dir/xvfb.log")"
export DISPLAY=":$display"

# Meta sends Escape, so that Alt+Backspace arrives as Esc DEL (undo).
LC_ALL=C.UTF-8 xterm -geometry 80x25+0+0 -b 2 -fa 'DejaVu Sans Mono' -fs 11 \
  -xrm 'XTerm*metaSendsEscape: true' -xrm 'XTerm*allowWindowOps: false' \
  -e sh -c "cd '$dir' && TERM=xterm '$kelmet' anketa.txt; echo \$? > status" >"$dir/xterm.log" 2>&1 &
tpid=$!

window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --class xterm 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no xterm window: $(cat "$dir/xterm.log")"

# Wait until kelmet runs in the form's folder, then give it a moment to draw.
running=
for _ in $(seq 100); do
  for pid in $(pgrep -x kelmet); do
    [ "$(readlink "/proc/$pid/cwd")" = "$dir" ] && running=$pid
  done
  [ -n "$running" ] && break
  sleep 0.1
done
[ -n "$running" ] || fail "kelmet did not start"
sleep 0.7

# Without a window manager the keyboard follows the pointer: keep it over xterm.
eval "$(xdotool getwindowgeometry --shell "$window")"
cellWidth=$(( (WIDTH - 4) / 80 ))
cellHeight=$(( (HEIGHT - 4) / 25 ))
cell() {  # the middle of a screen cell (1-based column and row), window-relative
  echo $(( 2 + ($1 - 1) * cellWidth + cellWidth / 2 )) $(( 2 + ($2 - 1) * cellHeight + cellHeight / 2 ))
}
xdotool mousemove --window "$window" $(cell 70 20)
sleep 0.2
key() { xdotool key --delay 60 "$@"; sleep 0.15; }
type() { xdotool type --delay 60 "$1"; sleep 0.15; }

key Insert              # overwrite mode: typing as --fill puts values in
type 'Петров'           # the first field, Фамилия:
key Tab
type 'Анна'             # Имя:
key Tab
type 'Ивановна'         # Отчество:
key shift+Tab           # back to the end of Имя:, nothing typed there
# A click into the first cell of Гражданство: (line 7, text column 28; the
# window starts on screen row 2).
xdotool mousemove --window "$window" $(cell 29 8) click 1
sleep 0.3
type 'РФ'
key Tab                 # Место работы:
type 'xyz'
key alt+BackSpace       # undo: the word typed last goes again
xdotool mousemove --window "$window" $(cell 70 20)
key F2
sleep 0.5
key Escape

for _ in $(seq 100); do
  [ -s "$dir/status" ] && break
  sleep 0.1
done
[ -s "$dir/status" ] || fail "kelmet did not end"
status=$(cat "$dir/status")
[ "$status" = 27 ] || fail "exit status $status, not 27 (saved, then Esc)"

cp "$samples/anketa.txt" "$dir/template.txt"
cp "$samples/anketa.kmt" "$dir/template.kmt"
printf '%s' '{"Фамилия:": "Петров", "Имя:": "Анна", "Отчество:": "Ивановна", "Гражданство:": "РФ"}' |
  "$kelmet" --fill "$dir/template.txt" "$dir/expected.txt" || fail "--fill failed"
cmp "$dir/anketa.txt" "$dir/expected.txt" || {
  diff <("$kelmet" --text "$dir/anketa.txt") <("$kelmet" --text "$dir/expected.txt")
  fail "the saved text differs"
}
cmp "$dir/anketa.kmt" "$dir/expected.kmt" || fail "the saved attributes differ"
echo "PASS: the form filled in xterm is byte for byte the expected pair"
