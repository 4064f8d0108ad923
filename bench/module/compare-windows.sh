#!/bin/sh
# The chain per style in the Windows DLLs under Wine against the Linux module, timed by the same
# benchmark (module_bench) on the same core: ns per stereo frame and the ratio to Linux.
#
#   bench/module/compare-windows.sh [CORE] [ROUNDS]
#
# Build first: cmake --preset bench && cmake --build --preset bench (and the same for bench-win32
# and bench-win64). The three run in turn, ROUNDS times (3 by default), each pinned to CORE (the
# last one by default); per style the best of the rounds is kept, so that a round in which
# another process took the core does not count.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
core=${1:-$(($(nproc) - 1))}
rounds=${2:-3}
wine_run=$root/cmake/toolchains/wine-run
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

run() { # name, command...
  name=$1
  shift
  taskset -c "$core" "$@" --benchmark_min_time=0.5 --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null |
    awk -v name="$name" '/_median/ {
        split($1, p, "[:/]"); v = $0; sub(/.*ns_per_frame=/, "", v); sub(/ns.*/, "", v)
        print name, p[3], v }' >> "$out/figures"
}

for build in bench bench-win32 bench-win64; do
  [ -e "$root/build/$build/bench/module/module_bench" ] ||
    [ -e "$root/build/$build/bench/module/module_bench.exe" ] || {
    echo "compare-windows: build/$build has no module_bench; build the $build preset first" >&2
    exit 1
  }
done
for round in $(seq "$rounds"); do
  run linux "$root/build/bench/bench/module/module_bench"
  for bits in 32 64; do
    dir=$root/build/bench-win$bits
    run win$bits "$wine_run" "$dir/wine-prefix" "$dir/bench/module/module_bench.exe"
  done
done

echo "ns per stereo frame, best of $rounds rounds on core $core; $(uptime | sed 's/.*load/load/')"
awk '{ k = $1 " " $2; if (!(k in best) || $3 < best[k]) best[k] = $3; styles[$2] = 1 }
  END {
    printf "%-6s %8s %8s %7s %8s %7s\n", "style", "linux", "win32", "ratio", "win64", "ratio"
    for (s = 0; s in styles; ++s) {
      l = best["linux " s]; a = best["win32 " s]; b = best["win64 " s]
      printf "%-6d %8.2f %8.2f %7.2f %8.2f %7.2f\n", s, l, a, a / l, b, b / l
    }
  }' "$out/figures"
