#!/usr/bin/env bash
# Builds kelmet (when needed) and opens a working copy of the bundled sample form.
# The repository's sample stays untouched: the copy lives in a fresh scratch folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" --target kelmet zorvan >/dev/null

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kelmet-sample.XXXXXX")"
cp "$here/samples/anketa.txt" "$here/samples/anketa.kmt" "$scratch/"
echo "Opening a copy of the sample form in $scratch" >&2
cd "$scratch"
exec "$here/build/kelmet/kelmet" anketa.txt
