#!/usr/bin/env bash
# Builds kelmet (when needed) and opens the working copy of the bundled sample form.
# The repository's sample stays untouched: the copy lives in build/sample/, made on
# the first run and reused by every later one, so that what was saved there is
# still there next time. `./run.sh --fresh` makes the copy anew from the sample.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
fresh=false
case "${1:-}" in
  "") ;;
  --fresh) fresh=true ;;
  *)
    echo "usage: ./run.sh [--fresh]" >&2
    exit 2
    ;;
esac
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" --target kelmet zorvan >/dev/null

copy="$here/build/sample"
if $fresh; then
  rm -rf "$copy"
fi
if [ ! -e "$copy/anketa.txt" ]; then
  mkdir -p "$copy"
  cp "$here/samples/anketa.txt" "$here/samples/anketa.kmt" "$copy/"
  echo "A new copy of the sample form: $copy/anketa.txt" >&2
else
  echo "Opening the working copy of the sample form: $copy/anketa.txt" >&2
fi
cd "$copy"
status=0
"$here/build/kelmet/kelmet" anketa.txt || status=$?
echo "The working copy of the sample form is $copy/anketa.txt (./run.sh --fresh starts it anew)." >&2
exit "$status"
