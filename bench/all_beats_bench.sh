#!/usr/bin/env bash
# Measures hrv2csv --all-beats on this machine, in one run: a recording of 1,200,000 beats
# (about 11 days) against one of 200000 (the beat table's MAX_BEATS), in each format:
#   - wall time, best of several runs, with the output synced as hrv2csv always does it;
#   - CPU time (user + system) of a loop of runs, process start included;
#   - peak memory (maximum resident set, from GNU time -v), also with -o - (spooled);
# and the ratios: the goal is a 1.2M-beat recording in under 6 times the 200000-beat one's
# time, with the same peak memory.
# It builds a Release hrv2csv and mkhrv in build/bench-cli, makes its recordings with mkhrv
# in a temporary folder and removes them at the end.
#
#   bench/all_beats_bench.sh [RUNS]     RUNS: runs per measurement (default 10)
# BENCH_BUILD names another build folder, BENCH_JOBS the build's parallel jobs (nproc).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
build=${BENCH_BUILD:-"$root/build/bench-cli"}

echo "== building (Release) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRR_BUILD_TESTS=OFF \
  -DRR_BUILD_UI=OFF >/dev/null
cmake --build "$build" -j "${BENCH_JOBS:-$(nproc)}" --target hrv2csv mkhrv >/dev/null
hrv2csv="$build/cli/hrv2csv"
mkhrv="$build/tools/mkhrv"

if [ ! -x /usr/bin/time ]; then
  echo "== installing GNU time (for CPU time and peak memory)"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y -qq time >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/hrv2csv-all-beats.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Room: the long recording is ~2.4 MB and its CSV with full names ~30 MB.
avail_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$avail_kb" -lt 100000 ]; then
  echo "all_beats_bench: $work has ${avail_kb} kB free, needs 100000 kB" >&2
  exit 1
fi

for beats in 200000 1200000; do
  "$mkhrv" -o "$work/r$beats.hrv" --set synth_beats=$beats --set ve_per_hour=10 \
    --set sve_per_hour=10 --set artifacts_per_hour=3 --set markers_per_hour=1 --set p_name=Bench
done

best=""
time_best() {  # best wall time of $runs runs, in seconds
  local t0 t1 d
  best=""
  for _ in $(seq "$runs"); do
    t0=$EPOCHREALTIME
    "$@" >/dev/null
    t1=$EPOCHREALTIME
    d=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
    if [ -z "$best" ] || awk -v d="$d" -v b="$best" 'BEGIN { exit !(d < b) }'; then
      best=$d
    fi
  done
}

cpu_per_run() {  # user + system seconds of one run, averaged over $runs runs
  local quoted
  quoted=$(printf '%q ' "$@")
  /usr/bin/time -f '%U %S' bash -c "for i in \$(seq $runs); do $quoted >/dev/null; done" \
    2>&1 >/dev/null | tail -1 | awk -v n="$runs" '{ printf "%.6f", ($1 + $2) / n }'
}

peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

ms() { awk -v s="$1" 'BEGIN { printf "%7.1f ms", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "== 1,200,000 beats with --all-beats against 200000 beats without it ($runs runs each)"
for format in csv rr time-rr; do
  short=(--full-names --format "$format" -o "$work/out.txt" "$work/r200000.hrv")
  long=(--all-beats --full-names --format "$format" -o "$work/out.txt" "$work/r1200000.hrv")
  time_best "$hrv2csv" "${short[@]}"
  w_short=$best
  time_best "$hrv2csv" "${long[@]}"
  w_long=$best
  c_short=$(cpu_per_run "$hrv2csv" "${short[@]}")
  c_long=$(cpu_per_run "$hrv2csv" "${long[@]}")
  printf '  %-8s wall %s -> %s (%sx)   CPU %s -> %s (%sx)\n' "$format" "$(ms "$w_short")" \
    "$(ms "$w_long")" "$(ratio "$w_long" "$w_short")" "$(ms "$c_short")" "$(ms "$c_long")" \
    "$(ratio "$c_long" "$c_short")"
done
# The same 200000 beats streamed: what --all-beats costs where the table would do.
time_best "$hrv2csv" --all-beats --full-names -o "$work/out.txt" "$work/r200000.hrv"
printf '  csv, 200000 beats with --all-beats: wall %s\n' "$(ms "$best")"

echo "== peak memory (maximum resident set)"
printf '  200000 beats:                        %s kB\n' \
  "$(peak_kb "$hrv2csv" --full-names -o "$work/out.txt" "$work/r200000.hrv")"
for beats in 200000 1200000; do
  printf '  %7d beats, --all-beats:           %s kB\n' "$beats" \
    "$(peak_kb "$hrv2csv" --all-beats --full-names -o "$work/out.txt" "$work/r$beats.hrv")"
  printf '  %7d beats, --all-beats -o -:      %s kB\n' "$beats" \
    "$(peak_kb "$hrv2csv" --all-beats --full-names -o - "$work/r$beats.hrv")"
done
printf '  1200000 beats, table (first 200000) -o -: %s kB\n' \
  "$(peak_kb "$hrv2csv" --quiet --full-names -o - "$work/r1200000.hrv")"
echo "== done (temporary files removed)"
