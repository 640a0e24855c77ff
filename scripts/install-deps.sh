#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, but only those that
# are missing: the compiler, CMake, Ninja, GoogleTest, libvterm (terminal emulator
# the terminal tests draw into), tmux (end-to-end tests), clang (fuzzing),
# clang-tidy (its checks run on the product code as it is built), and
# for the Debian package and its test dpkg-dev (dpkg-shlibdeps), file and
# binutils (readelf), which cpack and the test use; strace, which records the
# system calls of a real save (kelmet) and which files a run flushes (zorvan);
# lintian (the package test checks the package with it); libxlsxwriter and
# pkg-config (the workbook of --fields --xlsx), libminizip and libexpat (the
# workbook read by --fill --xlsx), libutf8proc (the composed text of
# --from-text) and python3-openpyxl (the tests write and read workbooks with
# it). Optional, each test that needs one skipping with a message where it cannot
# be installed: Xvfb, xterm and xdotool for the end-to-end test in a real
# terminal emulator, and LibreOffice Calc without its desktop parts
# (libreoffice-calc-nogui), which saves a workbook for the workbook tests. With
# --bench also vim, which bench/vim_bench.sh times kelmet against (no test needs
# it).
set -euo pipefail

need=()
command -v g++ >/dev/null || need+=(g++)
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v tmux >/dev/null || need+=(tmux)
command -v clang++ >/dev/null || need+=(clang)
command -v clang-tidy >/dev/null || need+=(clang-tidy)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v file >/dev/null || need+=(file)
command -v readelf >/dev/null || need+=(binutils)
command -v strace >/dev/null || need+=(strace)
command -v lintian >/dev/null || need+=(lintian)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/vterm.h ] || need+=(libvterm-dev)
[ -f /usr/include/xlsxwriter.h ] || need+=(libxlsxwriter-dev)
[ -f /usr/include/minizip/unzip.h ] || need+=(libminizip-dev)
[ -f /usr/include/expat.h ] || need+=(libexpat1-dev)
[ -f /usr/include/utf8proc.h ] || need+=(libutf8proc-dev)
command -v pkg-config >/dev/null || need+=(pkg-config)
/usr/bin/python3 -c 'import openpyxl' 2>/dev/null || need+=(python3-openpyxl)

if [ "${1:-}" = "--bench" ]; then command -v vim >/dev/null || need+=(vim); fi

optional=()
command -v Xvfb >/dev/null || optional+=(xvfb)
command -v xterm >/dev/null || optional+=(xterm)
command -v xdotool >/dev/null || optional+=(xdotool)
office=()
command -v soffice >/dev/null || office+=(libreoffice-calc-nogui)

if [ ${#need[@]} -eq 0 ] && [ ${#optional[@]} -eq 0 ] && [ ${#office[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    sudo=(sudo)
  elif [ ${#need[@]} -eq 0 ]; then
    echo "install-deps: cannot install ${optional[*]} ${office[*]} (no root, no sudo): the tests that need them will skip" >&2
    exit 0
  else
    echo "install-deps: need root (or sudo) to install: ${need[*]}" >&2
    exit 1
  fi
fi
"${sudo[@]}" apt-get update -qq || true
if [ ${#need[@]} -gt 0 ]; then
  echo "install-deps: installing missing packages: ${need[*]}" >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${need[@]}" >/dev/null
fi
if [ ${#optional[@]} -gt 0 ]; then
  echo "install-deps: installing ${optional[*]} for the xterm test" >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${optional[@]}" >/dev/null ||
    echo "install-deps: could not install ${optional[*]}: the xterm test will skip" >&2
fi
# LibreOffice without what it only recommends (its help, fonts and Java).
if [ ${#office[@]} -gt 0 ]; then
  echo "install-deps: installing ${office[*]} for the workbook tests" >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${office[@]}" >/dev/null ||
    echo "install-deps: could not install ${office[*]}: the LibreOffice workbook test will skip" >&2
fi
