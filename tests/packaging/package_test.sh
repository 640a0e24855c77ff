#!/usr/bin/env bash
# The Debian package built from this build tree, unpacked into a scratch root
# with dpkg -x: every file in its place (the man pages gzipped, the doc folder
# with the README, the sample form, the copyright file and the changelog), the
# binaries stripped, both programs run from there with one version, and
# lintian (where it is installed) reporting no error.
#   package_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cmake --build "$build" --target package_files > "$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "package files"; }
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=("$work"/out/kelmet-zorvan_*.deb)
[ -f "${deb[0]}" ] || fail "no package made"
dpkg-deb --field "${deb[0]}" Package | grep -qx kelmet-zorvan || fail "wrong package name"
dpkg-deb --field "${deb[0]}" Depends | grep -q libc6 || fail "no dependency on the C library"
dpkg-deb --field "${deb[0]}" Maintainer | grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' || fail "the maintainer is no name and address"
version=$(dpkg-deb --field "${deb[0]}" Version)
dpkg -x "${deb[0]}" "$work/root"
root="$work/root"
doc="$root/usr/share/doc/kelmet-zorvan"

for file in usr/bin/kelmet usr/bin/zorvan usr/share/zorvan/zvinfo.inf \
            usr/share/man/man1/kelmet.1.gz usr/share/man/man1/zorvan.1.gz \
            usr/share/doc/kelmet-zorvan/copyright usr/share/doc/kelmet-zorvan/changelog.gz \
            usr/share/doc/kelmet-zorvan/README.md usr/share/doc/kelmet-zorvan/anketa.txt \
            usr/share/doc/kelmet-zorvan/anketa.kmt; do
  [ -f "$root/$file" ] || fail "$file missing"
done
for program in kelmet zorvan; do
  [ -x "$root/usr/bin/$program" ] || fail "$program is not executable"
  if readelf -S "$root/usr/bin/$program" | grep -q '\.symtab'; then fail "$program is not stripped"; fi
done
here="$(cd "$(dirname "$0")/../.." && pwd)"
cmp -s "$doc/anketa.txt" "$here/samples/anketa.txt" && cmp -s "$doc/anketa.kmt" "$here/samples/anketa.kmt" ||
  fail "the sample form in the doc folder is not the bundled one"
head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -q '^License: Expat$' "$doc/copyright" && grep -q 'Permission is hereby granted' "$doc/copyright" ||
  fail "the copyright file does not carry the licence"
# Read whole first, here and for the man pages: a reader that stops early (head,
# grep -m1) leaves zcat writing into a closed pipe, which pipefail takes for a
# failure once the text is larger than the pipe holds.
changelog=$(zcat "$doc/changelog.gz")
[[ "${changelog%%$'\n'*}" == "kelmet-zorvan ($version) "* ]] || fail "the changelog does not start with version $version"

# One version for the package, both programs and both man pages; the man
# pages are dated with the changelog's release.
kelmet="$root/usr/bin/kelmet"
zorvan="$root/usr/bin/zorvan"
[ "$("$zorvan" --version)" = "zorvan $version" ] || fail "zorvan --version is not $version"
[ "$("$kelmet" --version)" = "kelmet $version" ] || fail "kelmet --version is not $version"
released=$(date -u -d "$(grep -m1 '^ -- ' <<<"$changelog" | sed 's/.*>  //')" +%F)
for page in kelmet zorvan; do
  page_text=$(zcat "$root/usr/share/man/man1/$page.1.gz")
  header=${page_text%%$'\n'*}
  [ "$header" = ".TH ${page^^} 1 \"$released\" \"$page $version\" \"User Commands\"" ] ||
    fail "$page.1 is headed '$header', not with version $version and release date $released"
done

# zorvan from the unpacked root.
"$zorvan" --help | cmp -s - "$root/usr/share/zorvan/zvinfo.inf" || fail "zorvan --help does not print the installed help file"
"$zorvan" 2>&1 >/dev/null | cmp -s - "$root/usr/share/zorvan/zvinfo.inf" || fail "zorvan's help mode does not show the installed help file"
printf 'push ax\r\npush bx\r\nret\r\n' > "$work/prog.asm"
"$zorvan" -q "$work/prog.asm" "$work/out.asm" || fail "zorvan merge run"
[ "$(cat "$work/out.asm")" = "$(printf 'push ax bx\r\nret\r')" ] || fail "zorvan merged wrongly"

# kelmet from the unpacked root, without a terminal.
[[ "$("$kelmet" --help)" == *kelmet* ]] || fail "kelmet --help"
"$kelmet" --text "$doc/anketa.txt" > /dev/null || fail "kelmet --text on the installed sample form"

# Debian's own checker: no error. Warnings are listed, not failed on.
if command -v lintian > /dev/null; then
  lintian --tag-display-limit 0 "${deb[0]}" > "$work/lintian.txt" 2>&1 || true
  sed 's/^/lintian: /' "$work/lintian.txt"
  if grep -q '^E: ' "$work/lintian.txt"; then fail "lintian reports errors"; fi
else
  echo "package test: lintian is not installed (scripts/install-deps.sh installs it); the package is not checked by it"
fi
echo "package test: ${deb[0]##*/} unpacks and both programs run from it"
