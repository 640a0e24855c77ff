#!/usr/bin/env bash
# kelmet beside vim (`vim -u NONE -i NONE` with `set encoding=latin1`) on the same
# kind of pseudo-terminal, alternating, the median and the minimum of ROUNDS
# rounds (at least five) each:
#   start-up to the first frame on the sample form, where the terminal answers
#     like xterm (goal: at most 1.0 times vim) and where it answers nothing
#     (goal: at most 20 ms);
#   load and quit of a form of 1 M lines (100 MB) and of 10 M lines (1 GB)
#     (goal: at most 0.5 times vim), with kelmet's peak resident size beside the
#     floor of its line store, the chunks the form's lines need (goal: at most
#     1.03 times the floor).
# A missed goal says "NOT met". Without vim the vim figures are left out (with a
# message); scripts/install-deps.sh --bench installs it.
#
# Usage: bench/vim_bench.sh [startup] [100mb] [1gb]     (default: all three)
#   ROUNDS (default 7); KELMET_BENCH_DIR picks the folder for the generated forms
#   (default: a fresh folder in the build dir; the forms are deleted afterwards);
#   KELMET picks the kelmet to time (default: a Release build of this tree).
# The 1 GB form needs about 1.1 GB of disk and 5 GB of memory; where they are
# not free that part is skipped with a message.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench-form"
rounds="${ROUNDS:-7}"
[ "$rounds" -ge 5 ] || { echo "ROUNDS must be at least 5" >&2; exit 2; }
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(startup 100mb 1gb)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMET_TESTS=OFF >/dev/null
ninja -C "$build" kelmet vim_bench form_bench >/dev/null
kelmet="${KELMET:-$build/kelmet/kelmet}"
driver="$build/bench/vim_bench"
forms="$build/bench/form_bench"

vim=$(command -v vim || true)
if [ -z "$vim" ]; then
  echo "vim is not installed: only kelmet's figures are shown (scripts/install-deps.sh --bench installs vim)"
  vim=-
fi

base="${KELMET_BENCH_DIR:-$build}"
mkdir -p "$base"
work=$(mktemp -d "$base/vim_bench_XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state" HOME="$work/home"
mkdir -p "$XDG_STATE_HOME" "$HOME"

# Reads the driver's lines; prints "median min" of field $2 (frame: 3, end: 4)
# for one program, or of its peak resident size (5).
figures() {
  awk -v program="$1" -v field="$2" '$1 == program { v[++n] = $field }
    END {
      if (n == 0) { print "- -"; exit }
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      median = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      print median, v[1]
    }' "$3"
}

# "ratio (goal <= G)" or "ratio (goal <= G) NOT met"; "-" when either is missing.
verdict() {
  awk -v a="$1" -v b="$2" -v goal="$3" 'BEGIN {
    if (a == "-" || b == "-" || b <= 0) { printf "-"; exit }
    r = a / b
    printf "%.2f (goal <= %s)%s", r, goal, (r <= goal ? "" : " NOT met")
  }'
}

seconds() { awk -v s="$1" 'BEGIN { if (s == "-") print "-"; else printf "%.4f s", s }'; }

startup() {
  mkdir -p "$work/sample"
  cp "$root/samples/anketa.txt" "$root/samples/anketa.kmt" "$work/sample/"
  echo "start-up to the first frame, sample form ($rounds rounds each, alternating)"
  for answer in xterm silent; do
    "$driver" "$kelmet" "$vim" "$work/sample" anketa.txt "$rounds" "$answer" "АНКЕТА" >"$work/startup.$answer"
    read -r km kmin < <(figures kelmet 3 "$work/startup.$answer")
    read -r vm vmin < <(figures vim 3 "$work/startup.$answer")
    if [ "$answer" = xterm ]; then
      echo "  terminal answers like xterm: kelmet median $(seconds "$km"), min $(seconds "$kmin"); vim median $(seconds "$vm"), min $(seconds "$vmin")"
      echo "    kelmet / vim: median $(verdict "$km" "$vm" 1.0), min $(verdict "$kmin" "$vmin" 1.0)"
    else
      echo "  terminal answers nothing:    kelmet median $(seconds "$km"), min $(seconds "$kmin"); vim median $(seconds "$vm"), min $(seconds "$vmin")"
      echo "    kelmet / 20 ms: median $(verdict "$km" 0.020 1.0), min $(verdict "$kmin" 0.020 1.0)"
    fi
  done
}

load() {
  local lines=$1 label=$2 need_disk_kb=$3 need_memory_kb=$4
  local free_kb available_kb
  free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
  if [ "$free_kb" -lt "$need_disk_kb" ]; then
    echo "load and quit, $label: skipped, $((need_disk_kb / 1024)) MB of disk needed, $((free_kb / 1024)) MB free"
    return
  fi
  if [ "$available_kb" -lt "$need_memory_kb" ]; then
    echo "load and quit, $label: skipped, $((need_memory_kb / 1024)) MB of memory needed, $((available_kb / 1024)) MB available"
    return
  fi
  mkdir -p "$work/load"
  "$forms" generate "$work/load/form.txt" "$work/load/form.kmt" "$lines"
  cat "$work/load/form.txt" "$work/load/form.kmt" >/dev/null  # into the page cache
  local floor
  floor=$("$forms" floor "$work/load/form.txt" | awk '{ print $2 }')
  # The form's first line begins with a label of at least five letters.
  "$driver" "$kelmet" "$vim" "$work/load" form.txt "$rounds" xterm "$(head -c 5 "$work/load/form.txt")" >"$work/load.out"
  read -r km kmin < <(figures kelmet 4 "$work/load.out")
  read -r vm vmin < <(figures vim 4 "$work/load.out")
  read -r rm rmin < <(figures kelmet 5 "$work/load.out")
  echo "load and quit, $label, $(stat -c %s "$work/load/form.txt") bytes ($rounds rounds each, alternating)"
  echo "  kelmet median $(seconds "$km"), min $(seconds "$kmin"); vim median $(seconds "$vm"), min $(seconds "$vmin")"
  echo "    kelmet / vim: median $(verdict "$km" "$vm" 0.5), min $(verdict "$kmin" "$vmin" 0.5)"
  echo "  memory: kelmet peak resident $(awk -v b="$rm" 'BEGIN { printf "%.1f", b / 1048576 }') MiB, floor of the store $(awk -v b="$floor" 'BEGIN { printf "%.1f", b / 1048576 }') MiB"
  echo "    peak / floor: $(verdict "$rm" "$floor" 1.03)"
  rm -rf "$work/load"
}

for part in "${parts[@]}"; do
  case $part in
    startup) startup ;;
    100mb) load 1000000 "1 M lines (100 MB)" $((300 * 1024)) $((1024 * 1024)) ;;
    1gb) load 10000000 "10 M lines (1 GB)" $((1200 * 1024)) $((5 * 1024 * 1024)) ;;
    *) echo "unknown part: $part (startup, 100mb, 1gb)" >&2; exit 2 ;;
  esac
done
