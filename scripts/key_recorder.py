#!/usr/bin/env python3
"""Records what a terminal sends for each key: runs inside the terminal under test,
turns on the modes the editor turns on (alternate screen, bracketed paste, SGR
mouse, keypad transmit mode; with --kitty also the kitty keyboard protocol's
"disambiguate" flag), and appends every byte it reads, escaped, to LOG until it
reads the end mark "QQQ". The driver presses a key and then types "z", so the
log splits into one entry a key.
    key_recorder.py LOG [--kitty]"""
import os
import sys
import termios
import tty

log_path = sys.argv[1]
kitty = "--kitty" in sys.argv[2:]
fd = sys.stdin.fileno()
saved = termios.tcgetattr(fd)
tty.setraw(fd)
on = "\x1b[?1049h\x1b[?2004h\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?1h\x1b="
off = "\x1b[?1l\x1b>\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?2004l\x1b[?1049l"
if kitty:
    on += "\x1b[>1u"
    off = "\x1b[<u" + off
os.write(1, on.encode())
got = b""
try:
    with open(log_path, "wb") as log:
        log.write(b"READY\n")
        log.flush()
        while not got.endswith(b"QQQ"):
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            got += chunk
            log.write(chunk)
            log.flush()
finally:
    os.write(1, off.encode())
    termios.tcsetattr(fd, termios.TCSADRAIN, saved)
