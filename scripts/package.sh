#!/usr/bin/env bash
# Builds the Debian package of both programs into build/packages/ and prints
# its name. Install it with `sudo dpkg -i build/packages/kelmet-zorvan_*.deb`.
# The maintainer field is the packager's: KELMET_PACKAGE_MAINTAINER="Name
# <address>", or DEBFULLNAME and DEBEMAIL as Debian's tools read them; without
# either the package names an unnamed packager and a warning says so.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
maintainer=()
if [ -n "${KELMET_PACKAGE_MAINTAINER:-}" ]; then
  maintainer=(-DKELMET_PACKAGE_MAINTAINER="$KELMET_PACKAGE_MAINTAINER")
elif [ -z "${DEBEMAIL:-}" ] && ! grep -q '^KELMET_PACKAGE_MAINTAINER:STRING=.' build/CMakeCache.txt 2>/dev/null; then
  echo "package.sh: no maintainer given (set KELMET_PACKAGE_MAINTAINER=\"Name <address>\" or DEBFULLNAME and DEBEMAIL)" >&2
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${maintainer[@]}" >/dev/null
cmake --build build --target kelmet zorvan package_files
cpack -G DEB --config build/CPackConfig.cmake -B build/packages >/dev/null
ls build/packages/*.deb
