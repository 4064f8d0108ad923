#!/usr/bin/env bash
# Whole-process throughput of kyx-render against sox running a comparable chain on the same file:
# per channel 8 biquad sections (highpass, lowpass, three equalizers, two bass shelves, a treble
# shelf) and 3 overdrive stages, against the effect at its heaviest setting (all three tone
# filters active, a style with every voicing stage, speaker on). Both single-threaded, both read
# and write 32-bit float WAV, each to a new file. Reports seconds of audio per second and the
# ratio, from the best of RUNS turns.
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

kyx_render() {
  "$tool" --quiet --set Bass=4 --set Mid=-5 --set Hi=3 --set Style=bluesy --set Drive=85 \
    --set Speaker=on --format float "$work/in.wav" "$work/kyx.wav"
}
sox_render() {
  sox -V1 --single-threaded "$work/in.wav" -e floating-point -b 32 "$work/sox.wav" \
    highpass 30 lowpass 9000 \
    equalizer 1200 5.33q 4 equalizer 500 5.33q -6 equalizer 2500 1q 3 \
    bass -10 500 bass -15 400 treble -15 4000 \
    overdrive 20 20 overdrive 10 20 overdrive 10 20
}

# Wall time of one run. The previous run's output is removed first, outside the timing: replacing
# a file makes the file system free the old one's blocks, a cost of the disk rather than of
# either program, and one that varies with what else the disk is doing.
timed() {
  local output=$1 t0 t1
  shift
  rm -f "$output"
  t0=$(date +%s.%N)
  "$@" >/dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'
}

# The two programs take turns, so that a change in the machine's load reaches both; each keeps
# its best time.
kyx="" sox_time=""
for _ in $(seq "$runs"); do
  t=$(timed "$work/kyx.wav" kyx_render)
  kyx=$(awk -v t="$t" -v b="$kyx" 'BEGIN { print (b == "" || t < b) ? t : b }')
  t=$(timed "$work/sox.wav" sox_render)
  sox_time=$(awk -v t="$t" -v b="$sox_time" 'BEGIN { print (b == "" || t < b) ? t : b }')
done

awk -v audio="$audio" -v k="$kyx" -v s="$sox_time" -v runs="$runs" 'BEGIN {
  printf "audio: %.1f s stereo 44.1 kHz, best of %d runs each\n", audio, runs
  printf "kyx-render: %.3f s wall, %.0f s of audio per second\n", k, audio / k
  printf "sox:        %.3f s wall, %.0f s of audio per second\n", s, audio / s
  printf "kyx-render / sox throughput: %.2fx (goal: at least 5x)\n", s / k
}'
