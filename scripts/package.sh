#!/usr/bin/env bash
# Builds the Debian package of both programs into build/packages/ and prints
# its name. Install it with `sudo dpkg -i build/packages/kelmet-zorvan_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kelmet zorvan
cpack -G DEB --config build/CPackConfig.cmake -B build/packages >/dev/null
ls build/packages/*.deb
