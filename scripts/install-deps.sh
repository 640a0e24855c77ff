#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, but only those that
# are missing: the compiler, CMake, Ninja, GoogleTest, libvterm (terminal emulator
# the terminal tests draw into), tmux (end-to-end tests), clang (fuzzing), and
# for the Debian package and its test dpkg-dev (dpkg-shlibdeps), file and
# binutils (readelf), which cpack and the test use; strace, which records the
# system calls of a real save (kelmet) and which files a run flushes (zorvan);
# lintian (the package test checks the package with it); Xvfb, xterm and xdotool
# for the end-to-end run in a real terminal emulator; libxlsxwriter and
# pkg-config (the workbook of --fields --xlsx) and python3-openpyxl (the tests
# read the workbook back with it).
set -euo pipefail

need=()
command -v g++ >/dev/null || need+=(g++)
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v tmux >/dev/null || need+=(tmux)
command -v clang++ >/dev/null || need+=(clang)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v readelf >/dev/null || need+=(binutils)
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xterm >/dev/null || need+=(xterm)
command -v xdotool >/dev/null || need+=(xdotool)
command -v strace >/dev/null || need+=(strace)
command -v lintian >/dev/null || need+=(lintian)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/vterm.h ] || need+=(libvterm-dev)
[ -f /usr/include/xlsxwriter.h ] || need+=(libxlsxwriter-dev)
command -v pkg-config >/dev/null || need+=(pkg-config)
/usr/bin/python3 -c 'import openpyxl' 2>/dev/null || need+=(python3-openpyxl)

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing missing packages: ${need[*]}" >&2
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    sudo=(sudo)
  else
    echo "install-deps: need root (or sudo) to install: ${need[*]}" >&2
    exit 1
  fi
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${need[@]}" >/dev/null
