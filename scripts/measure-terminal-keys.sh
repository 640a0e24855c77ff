#!/usr/bin/env bash
# Measures the bytes real terminal emulators send for each key the editor uses,
# with the modes the editor turns on (alternate screen, bracketed paste, SGR
# mouse, application cursor keys with the keypad numeric; in kitty also its
# keyboard protocol's "disambiguate" flag), under a virtual X server with key
# events from xdotool (NumLock off). Each key is followed by "zzz", which splits
# the record. MODES replaces the modes (for example '\033[?1h\033=' added to see
# the application keypad). Prints one row per key:
# its name, then what each terminal sent (empty: kept or nothing).
#   scripts/measure-terminal-keys.sh [TERMINAL...]   (xterm urxvt st xfce4-terminal kitty)
set -uo pipefail

terminals=("$@")
[ ${#terminals[@]} -gt 0 ] || terminals=(xterm urxvt st xfce4-terminal kitty)
keys=(Left Right Up Down Home End Prior Next Insert Delete
  shift+Left shift+Right shift+Up shift+Down shift+Home shift+End shift+Prior shift+Next
  shift+Insert shift+Delete ctrl+Left ctrl+Right ctrl+Home ctrl+End ctrl+Prior ctrl+Next
  ctrl+Insert ctrl+Delete shift+KP_Left shift+KP_Right shift+KP_Up shift+KP_Down shift+KP_Home
  shift+KP_End shift+KP_Prior shift+KP_Next shift+KP_Insert shift+KP_Delete KP_Left KP_Home
  KP_Insert KP_Delete ctrl+KP_Insert Tab shift+Tab Return BackSpace alt+BackSpace Escape
  ctrl+y ctrl+c F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 F1)  # F1 last: it may open the terminal's help

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
xpid=
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  wait 2>/dev/null
  [ -n "${KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

exec 5<> >(:)
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
display=
for _ in $(seq 100); do read -t 0.1 -u 5 display && break; done
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

# The recorder in the terminal: raw mode, the editor's modes, then every byte
# into the log until it is killed.
modes=${MODES:-'\033[?1049h\033[?2004h\033[?1000h\033[?1002h\033[?1006h\033[?1h\033>'}
recorder() {  # $1: log file, $2: extra start bytes
  printf '%s' "stty raw -echo; printf '$modes$2'; exec cat > '$1'"
}

measure() {  # $1: terminal; writes $work/$1.rows
  local name=$1 log="$work/$1.log" extra=
  [ "$name" = kitty ] && extra='\033[>1u'
  local cmd
  cmd=$(recorder "$log" "$extra")
  case $name in
    xterm) LC_ALL=C.UTF-8 xterm -geometry 80x25+0+0 -e sh -c "$cmd" & ;;
    urxvt) LC_ALL=C.UTF-8 urxvt -geometry 80x25+0+0 -e sh -c "$cmd" & ;;
    st) LC_ALL=C.UTF-8 st -g 80x25+0+0 -e sh -c "$cmd" & ;;
    xfce4-terminal) LC_ALL=C.UTF-8 NO_AT_BRIDGE=1 dbus-run-session -- xfce4-terminal --disable-server --geometry 80x25+0+0 -x sh -c "$cmd" & ;;
    kitty) LC_ALL=C.UTF-8 LIBGL_ALWAYS_SOFTWARE=1 kitty -o initial_window_width=80c -o initial_window_height=25c sh -c "$cmd" & ;;
    *) echo "unknown terminal $name" >&2; return ;;
  esac
  local tpid=$!
  local window=
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --pid "$tpid" 2>/dev/null | head -1)
    [ -z "$window" ] && window=$(xdotool search --onlyvisible --name . 2>/dev/null | tail -1)
    [ -n "$window" ] && [ -e "$log" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    echo "$name: no window" >&2
    kill "$tpid" 2>/dev/null
    return
  fi
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 0.3
  for key in "${keys[@]}"; do
    xdotool key "$key"
    sleep 0.15
    xdotool type zzz
    sleep 0.15
  done
  sleep 0.5
  # The terminal's own children first, so that a wrapper (dbus-run-session)
  # ends normally and takes its helpers with it.
  pkill -P "$tpid" 2>/dev/null
  sleep 0.3
  kill "$tpid" 2>/dev/null
  wait "$tpid" 2>/dev/null
  # One row per key: the bytes before each "zzz", printable ASCII as it is.
  od -An -v -tu1 "$log" | tr -s ' \n' '\n\n' | grep -v '^$' | awk '
    { b = $1 + 0
      if (b == 122) { q++; if (q == 3) { print row; row = ""; q = 0 } next }
      while (q > 0) { row = row "z"; q-- }
      if (b >= 33 && b < 127 && b != 92) row = row sprintf("%c", b)
      else row = row sprintf("\\x%02x", b) }' >"$work/$name.rows"
}

for t in "${terminals[@]}"; do measure "$t"; done

printf '%-16s' key
for t in "${terminals[@]}"; do printf ' | %-18s' "$t"; done
echo
i=0
for key in "${keys[@]}"; do
  i=$((i + 1))
  printf '%-16s' "$key"
  for t in "${terminals[@]}"; do printf ' | %-18s' "$(sed -n "${i}p" "$work/$t.rows" 2>/dev/null)"; done
  echo
done
