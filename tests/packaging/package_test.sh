#!/usr/bin/env bash
# The Debian package built from this build tree, unpacked into a scratch root
# with dpkg -x: every file in its place, the binaries stripped, and both
# programs run from there (zorvan finds its help file in ../share/zorvan/).
#   package_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=("$work"/out/kelmet-zorvan_*.deb)
[ -f "${deb[0]}" ] || fail "no package made"
dpkg-deb --field "${deb[0]}" Package | grep -qx kelmet-zorvan || fail "wrong package name"
dpkg-deb --field "${deb[0]}" Depends | grep -q libc6 || fail "no dependency on the C library"
dpkg -x "${deb[0]}" "$work/root"
root="$work/root"

for file in usr/bin/kelmet usr/bin/zorvan usr/share/zorvan/zvinfo.inf \
            usr/share/man/man1/kelmet.1 usr/share/man/man1/zorvan.1; do
  [ -f "$root/$file" ] || fail "$file missing"
done
for program in kelmet zorvan; do
  [ -x "$root/usr/bin/$program" ] || fail "$program is not executable"
  if readelf -S "$root/usr/bin/$program" | grep -q '\.symtab'; then fail "$program is not stripped"; fi
done

# zorvan from the unpacked root.
zorvan="$root/usr/bin/zorvan"
[ "$("$zorvan" --version)" = "zorvan 1.0" ] || fail "zorvan --version"
"$zorvan" --help | cmp -s - "$root/usr/share/zorvan/zvinfo.inf" || fail "zorvan --help does not print the installed help file"
"$zorvan" 2>&1 >/dev/null | cmp -s - "$root/usr/share/zorvan/zvinfo.inf" || fail "zorvan's help mode does not show the installed help file"
printf 'push ax\r\npush bx\r\nret\r\n' > "$work/prog.asm"
"$zorvan" -q "$work/prog.asm" "$work/out.asm" || fail "zorvan merge run"
[ "$(cat "$work/out.asm")" = "$(printf 'push ax bx\r\nret\r')" ] || fail "zorvan merged wrongly"

# kelmet from the unpacked root, without a terminal.
kelmet="$root/usr/bin/kelmet"
"$kelmet" --version | grep -q '^kelmet ' || fail "kelmet --version"
"$kelmet" --help | grep -q 'kelmet' || fail "kelmet --help"
echo "package test: ${deb[0]##*/} unpacks and both programs run from it"
