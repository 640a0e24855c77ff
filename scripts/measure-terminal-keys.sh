#!/usr/bin/env bash
# Measures, under a real X server with real (XTEST) key events, the bytes that
# real terminal emulators send for each key the editor uses, with the modes the
# editor turns on. Prints one row a key and one column a terminal; an empty cell:
# the terminal kept the key or sent nothing. Needs Xvfb, xdotool and the
# terminals (Debian: xvfb xdotool xterm rxvt-unicode stterm xfce4-terminal kitty);
# a terminal that is not installed is left out.
#   scripts/measure-terminal-keys.sh [--kitty] [TERMINAL...]
# --kitty pushes the kitty keyboard protocol's "disambiguate" flag, as the editor
# does where the terminal answers its query.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
kitty_flag=()
if [ "${1:-}" = "--kitty" ]; then kitty_flag=(--kitty); shift; fi
terminals=("$@")
[ ${#terminals[@]} -gt 0 ] || terminals=(xterm urxvt st xfce4-terminal kitty)
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "measure-terminal-keys: $tool is not installed" >&2; exit 1; }
done

keys=(Left Right Up Down Home End Prior Next Insert Delete
  shift+Left shift+Right shift+Up shift+Down shift+Home shift+End shift+Prior shift+Next
  shift+Insert shift+Delete ctrl+Left ctrl+Right ctrl+Home ctrl+End ctrl+Prior ctrl+Next
  ctrl+Insert ctrl+Delete shift+KP_Insert shift+KP_Delete shift+KP_Home shift+KP_End
  shift+KP_Prior shift+KP_Next Tab shift+Tab Return BackSpace alt+BackSpace Escape
  F2 F3 F4 F5 F6 F7 F8 F9 ctrl+y ctrl+c F10 F1)

work="$(mktemp -d)"
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

run_terminal() {  # NAME LOG: starts the terminal running the recorder
  local name=$1 log=$2
  local rec=(python3 "$here/key_recorder.py" "$log" "${kitty_flag[@]}")
  case $name in
    xterm) xterm -geometry 80x25 -xrm 'XTerm*allowSendEvents: true' -e "${rec[@]}" ;;
    urxvt) urxvt -geometry 80x25 -e "${rec[@]}" ;;
    st) st -g 80x25 -e "${rec[@]}" ;;
    xfce4-terminal) xfce4-terminal --disable-server --geometry 80x25 -x "${rec[@]}" ;;
    kitty) kitty -o linux_display_server=x11 -e "${rec[@]}" ;;
  esac
}

escape() { python3 -c 'import sys; d=sys.stdin.buffer.read(); print("".join(chr(b) if 32<b<127 and b!=92 else "\\x%02x"%b for b in d))'; }

declare -A cells
present=()
for name in "${terminals[@]}"; do
  bin=$name; [ "$name" = st ] && bin=st
  command -v "$bin" >/dev/null || { echo "measure-terminal-keys: $name is not installed, left out" >&2; continue; }
  log="$work/$name.log"
  run_terminal "$name" "$log" >"$work/$name.out" 2>&1 &
  pid=$!
  for _ in $(seq 100); do [ -s "$log" ] && break; sleep 0.1; done
  [ -s "$log" ] || { echo "measure-terminal-keys: $name did not start" >&2; kill $pid 2>/dev/null; continue; }
  sleep 0.5
  window=$(xdotool search --pid "$pid" 2>/dev/null | tail -n 1 || true)
  [ -n "$window" ] || window=$(xdotool getactivewindow 2>/dev/null || xdotool search --onlyvisible --name . | tail -n 1)
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool mousemove --window "$window" 20 20
  sleep 0.3
  for key in "${keys[@]}"; do
    xdotool key --clearmodifiers "$key"; sleep 0.08; xdotool key z; sleep 0.08
  done
  xdotool type QQQ
  for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill $pid 2>/dev/null || true
  present+=("$name")
  python3 - "$log" "${keys[@]}" >"$work/$name.cells" <<'PY'
import sys
data = open(sys.argv[1], "rb").read().split(b"READY\n", 1)[1]
if data.endswith(b"QQQ"): data = data[:-3]
parts = data.split(b"z")
for key, part in zip(sys.argv[2:], parts):
    print("".join(chr(b) if 32 < b < 127 and b != 92 else "\\x%02x" % b for b in part))
PY
  i=0
  while IFS= read -r cell; do cells["$name,${keys[$i]}"]="$cell"; i=$((i + 1)); done <"$work/$name.cells"
done

printf '%-16s' key; for name in "${present[@]}"; do printf ' | %-18s' "$name"; done; echo
for key in "${keys[@]}"; do
  printf '%-16s' "$key"
  for name in "${present[@]}"; do printf ' | %-18s' "${cells[$name,$key]:-}"; done
  echo
done
