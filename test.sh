#!/usr/bin/env bash
# Builds everything and runs every test suite.
#   ./test.sh             normal build in build/; where clang-tidy is installed it
#                         looks at each product source that is compiled anew
#                         (.clang-tidy), and a finding fails the build
#   ./test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build=build
tidy=OFF
if command -v clang-tidy >/dev/null; then tidy=ON; fi
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMET_CLANG_TIDY=$tidy)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  flags=(-DCMAKE_BUILD_TYPE=Debug -DKELMET_SANITIZE=ON -DKELMET_CLANG_TIDY=OFF)
fi

cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
