#!/usr/bin/env bash
# The sample form filled in a real terminal emulator: xterm under Xvfb, driven by
# real X key and mouse events (xdotool, through XTEST). Overwrite mode, Cyrillic
# typing, Tab, Shift+Tab, a mistaken character taken back with Alt+Backspace, a
# click into a field, F2 and Esc (xterm sends Alt+Backspace as Esc and DEL, which
# a busy machine may deliver apart: the editor waits 300 ms for the rest of a key,
# as ESCDELAY lets a user on a slow link ask); the saved pair must be byte for byte what
# `kelmet --fill` makes of the same values. Skips (status 77) where Xvfb, xterm or
# xdotool cannot be had.
#   fill_sample_in_xterm.sh KELMET SAMPLES_DIR
set -euo pipefail
kelmet=$1
samples=$2
for tool in Xvfb xterm xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps.sh installs xvfb, xterm, xdotool)"
    exit 77
  fi
done

work=$(mktemp -d)
# Xvfb picks a free display itself and names it on descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
xterm_pid=
cleanup() {
  [ -z "$xterm_pid" ] || kill "$xterm_pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n 1 "$work/display" 2>/dev/null)"
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done
xdotool getmouselocation >/dev/null 2>&1 || { echo "SKIP: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }

mkdir "$work/form" "$work/expected"
cp "$samples/anketa.txt" "$samples/anketa.kmt" "$work/form/"
printf '%s' '{"Фамилия:": "Иванова", "Имя:": "Анна", "Место работы:": "школа № 5"}' |
  "$kelmet" --fill "$samples/anketa.txt" "$work/expected/anketa.txt"

cd "$work/form"
LANG=C.UTF-8 LC_ALL=C.UTF-8 xterm -geometry 80x25 -u8 \
  -xrm 'XTerm*metaSendsEscape: true' -xrm 'XTerm*internalBorder: 2' \
  -e sh -c "unset STY; ESCDELAY=300 '$kelmet' anketa.txt; echo \$? > '$work/status'" &
xterm_pid=$!

window=
for _ in $(seq 100); do
  window=$(xdotool search --pid "$xterm_pid" 2>/dev/null | tail -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { echo "FAIL: no xterm window"; exit 1; }
# With no window manager the keyboard follows the pointer: put it on the window.
xdotool mousemove --window "$window" 10 10
xdotool windowfocus --sync "$window" 2>/dev/null || true
# Keys typed before the editor has put its terminal into raw mode would be
# flushed with the cooked input: wait until its terminal reads raw.
ready=
for _ in $(seq 200); do
  shell=$(pgrep -P "$xterm_pid" | head -n 1 || true)
  pid=$([ -z "$shell" ] || pgrep -P "$shell" | head -n 1 || true)
  if [ -n "$pid" ] && tty=$(readlink "/proc/$pid/fd/0") && stty -F "$tty" -a 2>/dev/null | grep -q -- '-icanon'; then
    ready=1
    break
  fi
  sleep 0.05
done
[ -n "$ready" ] || { echo "FAIL: the editor did not start in xterm"; exit 1; }
sleep 0.3

step() { "$@"; sleep 0.15; }
# The cell size from the window's size (80x25 cells and a border of 2 pixels).
eval "$(xdotool getwindowgeometry --shell "$window")"
cell_w=$(((WIDTH - 4) / 80))
cell_h=$(((HEIGHT - 4) / 25))
click() {  # COLUMN ROW, 1-based screen cells
  step xdotool mousemove --window "$window" $((2 + ($1 - 1) * cell_w + cell_w / 2)) $((2 + ($2 - 1) * cell_h + cell_h / 2))
  step xdotool click 1
}

step xdotool key Insert                  # overwrite
step xdotool type --delay 40 'Иванова'   # the first field, Фамилия:
step xdotool key Tab                     # the next field, Имя:
step xdotool type --delay 40 'Анна'
step xdotool key shift+Tab               # back to the end of Фамилия:'s field
step xdotool type 'X'
step xdotool key alt+BackSpace           # undo the mistaken X
click 15 10                              # Место работы: (form line 9)
step xdotool type --delay 40 'школа № 5'
step xdotool key F2
step xdotool key Escape
for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.05; done

status=$(cat "$work/status" 2>/dev/null || echo none)
failures=0
if [ "$status" != 27 ]; then
  echo "FAIL: kelmet ended with status $status, not 27 (Esc on a saved form)"
  failures=1
fi
for file in anketa.txt anketa.kmt; do
  if ! cmp "$work/expected/$file" "$work/form/$file"; then
    echo "FAIL: $file differs from what --fill makes of the same values"
    failures=1
  fi
done
[ $failures -eq 0 ] || { [ -z "${KEEP_DIR:-}" ] || cp -r "$work/form" "$work/expected" "$KEEP_DIR/"; }
[ $failures -ne 0 ] || echo "PASS: the sample filled in xterm is byte for byte the --fill result"
exit $failures
