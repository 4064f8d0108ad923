#!/usr/bin/env bash
# Whole-process throughput of kyx-render against sox running a comparable chain on the same file:
# per channel 8 biquad sections (highpass, lowpass, three equalizers, two bass shelves, a treble
# shelf) and 3 overdrive stages, against the effect at its heaviest setting (all three tone
# filters active, a style with every voicing stage, speaker on). Both single-threaded, both read
# and write 32-bit float WAV. Reports seconds of audio per second and the ratio.
#
#   bench/render/compare-sox.sh [SECONDS_OF_AUDIO] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-120}
runs=${2:-5}
build=build/bench
tool=$build/tools/kyx-render/kyx-render

cmake --preset bench >/dev/null
cmake --build --preset bench -j 6 --target kyx-render GravelmorKyx >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The demo riff repeated to the wanted length.
"$tool" --quiet --dry --demo "$work/riff.wav"
repeats=$(( (seconds + 9) / 10 - 1 ))
sox -V1 "$work/riff.wav" -e floating-point -b 32 "$work/in.wav" repeat "$repeats"
audio=$(soxi -D "$work/in.wav")

best() { # best wall time of $runs runs of the command
  local best=""
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v best="$best" \
      'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.4f", best }')
  done
  echo "$best"
}

kyx=$(best "$tool" --quiet --set Bass=4 --set Mid=-5 --set Hi=3 --set Style=bluesy \
  --set Drive=85 --set Speaker=on "$work/in.wav" "$work/kyx.wav")
sox_time=$(best sox -V1 --single-threaded "$work/in.wav" -e floating-point -b 32 "$work/sox.wav" \
  highpass 30 lowpass 9000 \
  equalizer 1200 5.33q 4 equalizer 500 5.33q -6 equalizer 2500 1q 3 \
  bass -10 500 bass -15 400 treble -15 4000 \
  overdrive 20 20 overdrive 10 20 overdrive 10 20)

awk -v audio="$audio" -v k="$kyx" -v s="$sox_time" 'BEGIN {
  printf "audio: %.1f s stereo 44.1 kHz, best of runs\n", audio
  printf "kyx-render: %.3f s wall, %.0f s of audio per second\n", k, audio / k
  printf "sox:        %.3f s wall, %.0f s of audio per second\n", s, audio / s
  printf "kyx-render / sox throughput: %.2fx (goal: at least 3x)\n", s / k
}'
