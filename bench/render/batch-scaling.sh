#!/bin/bash
# Batch rendering on 1, 2, 4, ... cores: 64 files of 10 s (the demo riff, stereo, 44.1 kHz)
# through kyx-render --output-dir with --jobs N, confined to N cores.
# Prints the throughput (seconds of audio per second) and its growth against one core, for the
# whole process ("wall": from starting kyx-render to its exit, loading the module and making
# the threads included) and for the rendering itself (the run's summary line: from the first
# file begun to the last one written).
#
#   bench/render/batch-scaling.sh [KYX_RENDER] [ROUNDS] [FIRST_CORE]
#
# KYX_RENDER defaults to build/bench's (then build/default's); each figure is the best of ROUNDS
# runs (10 by default), since other processes on the machine take cores at random moments. The
# cores used are FIRST_CORE (0 by default) onward; N runs up to every core there is. The shell
# that starts kyx-render is confined to the cores (kyx-render inherits them) and reads the
# clock itself, so the time is kyx-render's alone: no other program starts within it. The files
# are made in TMPDIR (/tmp by default): on a RAM disk (TMPDIR=/dev/shm) the figures are the
# tool's, on a disk they include what the file system makes of 64 writers.
set -eu
export LC_ALL=C # the clock and awk read numbers with a decimal point
root=$(cd "$(dirname "$0")/../.." && pwd)
kyx=${1:-}
if [ -z "$kyx" ]; then
  for build in bench default; do
    if [ -x "$root/build/$build/tools/kyx-render/kyx-render" ]; then
      kyx=$root/build/$build/tools/kyx-render/kyx-render
      break
    fi
  done
fi
[ -n "$kyx" ] || { echo "batch-scaling: build kyx-render first" >&2; exit 1; }
rounds=${2:-10}
first=${3:-0}
cores=$(nproc --all)
files=64
work=$(mktemp -d "${TMPDIR:-/tmp}/batch-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/in"
"$kyx" --quiet --dry --demo "$work/in/take-00.wav"
i=1
while [ "$i" -lt "$files" ]; do
  cp "$work/in/take-00.wav" "$work/in/take-$(printf %02d "$i").wav"
  i=$((i + 1))
done
audio=$(awk -v n="$files" 'BEGIN { print n * 10.0 }')

counts="1 2 4 8"
[ "$cores" -gt 8 ] && counts="$counts $cores"
echo "$files files of 10 s, best of $rounds; $(uptime | sed 's/.*load/load/')"
printf '%-6s %9s %9s %8s %9s %9s %9s %8s %9s\n' cores "wall s" "audio/s" growth "per core" \
  "render s" "audio/s" growth "per core"
base=
rbase=
for n in $counts; do
  [ "$n" -le "$cores" ] || continue
  last=$((first + n - 1))
  [ "$last" -lt "$cores" ] || { first=0; last=$((n - 1)); }
  # Every run of this count in a shell of its own on the count's cores.
  read -r best rbest < <(
    taskset -pc "$first-$last" "$BASHPID" > /dev/null
    best=
    rbest=
    r=0
    while [ "$r" -lt "$rounds" ]; do
      rm -rf "$work/out"
      start=$EPOCHREALTIME
      "$kyx" --jobs "$n" --output-dir "$work/out" "$work"/in/*.wav > "$work/log"
      end=$EPOCHREALTIME
      # "64 files: 64 rendered, 0 failed, 640.00 s of audio in 0.29 s, ..."
      rt=$(sed -n 's/.* s of audio in \([0-9.]*\) s,.*/\1/p' "$work/log")
      grep -q "$files files: $files rendered" "$work/log" || { cat "$work/log" >&2; exit 1; }
      best=$(awk -v a="$start" -v b="$end" -v best="$best" \
        'BEGIN { t = b - a; if (best == "" || t < best) print t; else print best }')
      rbest=$(awk -v t="$rt" -v best="$rbest" 'BEGIN { if (best == "" || t < best) print t; else print best }')
      r=$((r + 1))
    done
    echo "$best $rbest"
  )
  [ -n "$best" ] || exit 1
  [ -n "$base" ] || base=$best
  [ -n "$rbase" ] || rbase=$rbest
  awk -v n="$n" -v t="$best" -v base="$base" -v rt="$rbest" -v rbase="$rbase" -v audio="$audio" \
    'BEGIN { printf "%-6d %9.4f %9.0f %8.2f %9.2f %9.3f %9.0f %8.2f %9.2f\n", n, t, audio / t,
             base / t, base / t / n, rt, audio / rt, rbase / rt, rbase / rt / n }'
done
