#!/usr/bin/env bash
# Measures hrv2csv on this machine, in one run:
#   1. one MAX_BEATS recording (200000 beats): hrv2csv's wall time next to cp of the CSV it
#      produces (and next to a copy that is synced to disk, as hrv2csv syncs its output);
#   2. a batch of typical 24-hour recordings (about 100000 beats each) with -j 1 and with
#      -j <cores>: files per second and the speed-up, on the disk of the temporary folder
#      (where every output is synced) and again in memory (tmpfs, when /dev/shm has room);
#   3. peak memory (maximum resident set) for the single file and for batches of two sizes.
# It builds a Release hrv2csv and mkhrv in build/bench-cli, makes its recordings with mkhrv
# in a temporary folder (after checking that the disk has room) and removes them at the end.
#
#   bench/cli_bench.sh [FILES]     FILES: recordings in the batch (default 200)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
files=${1:-200}
cores=$(nproc)
build="$root/build/bench-cli"

echo "== building (Release) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRR_BUILD_TESTS=OFF \
  -DRR_BUILD_UI=OFF >/dev/null
cmake --build "$build" -j "$cores" --target hrv2csv mkhrv >/dev/null
hrv2csv="$build/cli/hrv2csv"
mkhrv="$build/tools/mkhrv"

# GNU time for the peak memory (the shell's own "time" keyword cannot tell it).
if [ ! -x /usr/bin/time ]; then
  echo "== installing GNU time (for peak memory)"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y -qq time >/dev/null || true
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/hrv2csv-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Room: each 24-hour recording is ~0.2 MB and its CSV ~1.3 MB; the single file ~0.4 MB and
# 5 MB (its CSV with full names), plus copies. Ask for twice that.
need_kb=$(( (files * 1600 + 20000) * 2 ))
avail_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$avail_kb" -lt "$need_kb" ]; then
  echo "cli_bench: $work has ${avail_kb} kB free, needs ${need_kb} kB" >&2
  exit 1
fi

# Wall time of a command in seconds (bash's microsecond clock), best of $reps runs.
reps=5
best=""
time_best() {
  local t0 t1 d
  best=""
  for _ in $(seq "$reps"); do
    [ -n "${before_each:-}" ] && eval "$before_each"
    t0=$EPOCHREALTIME
    "$@" >/dev/null
    t1=$EPOCHREALTIME
    d=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
    if [ -z "$best" ] || awk -v d="$d" -v b="$best" 'BEGIN { exit !(d < b) }'; then
      best=$d
    fi
  done
}

peak_kb() {  # peak resident memory of a command, in kB
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
  else
    echo "n/a"
  fi
}

ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "== one MAX_BEATS recording"
"$mkhrv" -o "$work/max.hrv" --set synth_beats=200000 --set ve_per_hour=10 \
  --set sve_per_hour=10 --set artifacts_per_hour=3 --set p_name=Bench
for style in initials full-names; do
  flags=()
  [ "$style" = full-names ] && flags=(--full-names)
  "$hrv2csv" "${flags[@]}" -o "$work/max.csv" "$work/max.hrv"
  size=$(stat -c %s "$work/max.csv")
  time_best "$hrv2csv" "${flags[@]}" -o "$work/max.csv" "$work/max.hrv"
  t_conv=$best
  before_each="rm -f '$work/copy.csv'"
  time_best cp "$work/max.csv" "$work/copy.csv"
  t_cp=$best
  time_best dd if="$work/max.csv" of="$work/copy.csv" bs=1M conv=fsync status=none
  t_dd=$best
  before_each=""
  printf '  %-10s CSV %8d bytes: hrv2csv %s, cp %s (%sx), cp+fsync %s (%sx)\n' "$style" "$size" \
    "$(ms "$t_conv")" "$(ms "$t_cp")" "$(ratio "$t_conv" "$t_cp")" "$(ms "$t_dd")" \
    "$(ratio "$t_conv" "$t_dd")"
done
for format in rr time-rr; do
  time_best "$hrv2csv" --format "$format" -o "$work/max.txt" "$work/max.hrv"
  printf '  %-10s %s\n' "$format" "$(ms "$best")"
done
single_peak=$(peak_kb "$hrv2csv" -o "$work/max.csv" "$work/max.hrv")
rm -f "$work/max.csv" "$work/copy.csv" "$work/max.txt"

echo "== batch of $files 24-hour recordings (~100000 beats each)"
mkdir "$work/batch"
for i in $(seq "$files"); do
  beats=$(( 95000 + (i * 7919) % 10000 ))
  "$mkhrv" -o "$work/batch/rec$i.hrv" --set synth_beats=$beats --set seed="$i" \
    --set ve_per_hour=$(( i % 40 )) --set sve_per_hour=$(( i % 25 )) --set artifacts_per_hour=3 \
    --set markers_per_hour=1 --set start_time=08:00
done
inputs=("$work"/batch/*.hrv)
reps=3
batch_speed() {  # label, hrv2csv options (one word), inputs...: -j 1 against -j <cores>
  local label=$1 opts=$2 t1 tn cpu
  shift 2
  time_best "$hrv2csv" $opts -j 1 "$@"
  t1=$best
  time_best "$hrv2csv" $opts -j "$cores" "$@"
  tn=$best
  cpu="n/a (no /usr/bin/time)"
  if [ -x /usr/bin/time ]; then
    cpu=$(/usr/bin/time -f 'user %U s, system %S s' "$hrv2csv" $opts -j 1 "$@" 2>&1 >/dev/null | tail -1)
  fi
  printf '  %s -j 1: %s, %s files/s\n' "$label" "$(ms "$t1")" \
    "$(awk -v n="$#" -v t="$t1" 'BEGIN { printf "%.1f", n / t }')"
  printf '  %s -j %d: %s, %s files/s, speed-up %sx on %d cores\n' "$label" "$cores" "$(ms "$tn")" \
    "$(awk -v n="$#" -v t="$tn" 'BEGIN { printf "%.1f", n / t }')" "$(ratio "$t1" "$tn")" "$cores"
  printf '  %s CPU time of -j 1: %s\n' "$label" "$cpu"
}
batch_speed "disk:  " --format=csv "${inputs[@]}"
batch_mb=$(du -sm --apparent-size "$work/batch" | cut -f1)
# The same batch in memory (tmpfs), where a sync costs nothing: what the cores alone give.
if [ -d /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt $(( batch_mb * 2048 )) ]; then
  shm=$(mktemp -d /dev/shm/hrv2csv-bench.XXXXXX)
  trap 'rm -rf "$work" "$shm"' EXIT
  cp "${inputs[@]}" "$shm"/
  reps=5
  batch_speed "tmpfs: " --format=csv "$shm"/*.hrv
  # time-rr does more arithmetic per beat: the share of the work that the cores split.
  batch_speed "tmpfs, time-rr:" --format=time-rr "$shm"/*.hrv
  rm -rf "$shm"
fi
echo "  ($batch_mb MB of recordings and CSV in the batch folder)"

echo "== peak memory (maximum resident set)"
few=("${inputs[@]:0:10}")
printf '  single MAX_BEATS file:          %s kB\n' "$single_peak"
printf '  %3d files, -j %d:                %s kB\n' "${#few[@]}" "$cores" "$(peak_kb "$hrv2csv" -j "$cores" "${few[@]}")"
printf '  %3d files, -j %d:                %s kB\n' "$files" "$cores" "$(peak_kb "$hrv2csv" -j "$cores" "${inputs[@]}")"
printf '  %3d files, -j 1:                %s kB\n' "$files" "$(peak_kb "$hrv2csv" -j 1 "${inputs[@]}")"
echo "== done (temporary files removed)"
