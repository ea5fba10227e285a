#!/usr/bin/env bash
# What a user of hrv2csv feels, measured on this machine: one function per goal, each
# printing a ratio of two figures taken in the same run. Every HRV2CSV given is measured
# in turn, so that an older build and this tree's compare in one run.
#
#   bench/cli_bench.sh [-g GOAL]... HRV2CSV [HRV2CSV...]
#
# Goals (all of them unless -g names some):
#   one-file    one recording of 200000 beats (the most the window converts) to CSV on
#               disk: CPU time against cp of its CSV; wall time against a copy of the CSV
#               made durable (dd conv=fsync), as hrv2csv makes its output durable.
#   time-rr     the same recording with --format time-rr: CPU time against the CSV's.
#   batch-disk  hrv2csv -j 2 on BENCH_FILES (40) such recordings, each CSV beside its
#               recording: wall time against cp of the CSVs into another folder and one
#               sync -f of it.
#   all-beats   a recording of 1,200,000 beats (a week) with --all-beats: CPU and wall time
#               per beat against a 200000-beat one with --all-beats.
# A goal for another tool is one more goal_NAME function and its name in `goals`.
#
# CPU time is user + system time per run, over BENCH_RUNS (10) runs in a row; wall time is
# one run after its untimed preparation. Each figure is the median of BENCH_ROUNDS (5)
# rounds in which the two commands compared take turns. The processes of the CPU goals run
# on one processor (BENCH_CPU, default the last), as those of a virtual machine may differ
# in speed. Recordings are made with mkhrv (MKHRV, default tools/mkhrv of the first
# HRV2CSV's build) in a folder under TMPDIR (/tmp), removed at the end.
set -euo pipefail

goals=(one-file time-rr batch-disk all-beats)
chosen=()
while getopts g: opt; do
    case $opt in
        g) chosen+=("$OPTARG") ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { sed -n '6p' "$0" | sed 's/^# *//' >&2; exit 2; }
[ ${#chosen[@]} -eq 0 ] || goals=("${chosen[@]}")
bins=()
for b in "$@"; do bins+=("$(realpath "$b")"); done
mkhrv=${MKHRV:-$(dirname "${bins[0]}")/../tools/mkhrv}
runs=${BENCH_RUNS:-10}
rounds=${BENCH_ROUNDS:-5}
pin=(taskset -c "${BENCH_CPU:-$(($(nproc) - 1))}")
exec 3>&2  # for failures inside the timed loops, whose standard error is the timing
work=$(mktemp -d "${TMPDIR:-/tmp}/cli_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A recording of BEATS beats at PATH, with the classes and markers of a real day.
recording() {  # PATH BEATS [SEED]
    [ -f "$1" ] || "$mkhrv" -o "$1" --set synth_beats="$2" --set seed="${3:-1}" \
        --set ve_per_hour=10 --set sve_per_hour=10 --set artifacts_per_hour=3 \
        --set markers_per_hour=1 --set p_name=Bench
}

quiet() { eval "$1" >/dev/null 2>&1 || { echo "cli_bench.sh: failed: $1" >&3; exit 1; }; }

# One figure of a round, in ms per run: `cpu CMD` (the CPU time of $runs runs) or
# `wall PREP CMD` (the wall time of one run after PREP). Commands are shell text.
cpu() {
    local TIMEFORMAT='%3U %3S' t
    t=$({ time for ((r = 0; r < runs; r++)); do quiet "$1"; done; } 2>&1)
    awk -v t="$t" -v n="$runs" 'BEGIN { split(t, a, " "); printf "%.2f", (a[1] + a[2]) * 1000 / n }'
}
wall() {
    local TIMEFORMAT='%3R' t
    quiet "$1"
    t=$({ time quiet "$2"; } 2>&1)
    awk -v t="$t" 'BEGIN { printf "%.1f", t * 1000 }'
}
median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Prints the medians of A and B over the rounds and A's ratio to B:
#   compare TEXT cpu "CMD_A" "CMD_B"   or   compare TEXT wall "PREP_A" "CMD_A" "PREP_B" "CMD_B"
compare() {
    local text=$1 kind=$2 a=() b=() ma mb
    shift 2
    for ((k = 0; k < rounds; k++)); do
        if [ "$kind" = cpu ]; then
            a+=("$(cpu "$1")") b+=("$(cpu "$2")")
        else
            a+=("$(wall "$1" "$2")") b+=("$(wall "$3" "$4")")
        fi
    done
    ma=$(echo "${a[*]}" | median) mb=$(echo "${b[*]}" | median)
    printf '  %-46s %9s ms %9s ms   ratio %.3f\n' "$text" "$ma" "$mb" \
        "$(awk -v a="$ma" -v b="$mb" 'BEGIN { print a / b }')"
}

goal_one_file() {  # HRV2CSV
    local dir="$work/one" in="$work/one/max.hrv"
    mkdir -p "$dir" && recording "$in" 200000
    "$1" -o "$dir/max.csv" "$in"
    echo "one-file, ${1}: hrv2csv | cp of its CSV (CPU); | dd conv=fsync of it (wall)"
    compare "CPU" cpu "${pin[*]} $1 -o $dir/out.csv $in" "${pin[*]} cp $dir/max.csv $dir/copy.csv"
    compare "wall" wall "rm -f $dir/out.csv; sync" "$1 -o $dir/out.csv $in" \
        "rm -f $dir/copy.csv; sync" "dd status=none conv=fsync bs=1M if=$dir/max.csv of=$dir/copy.csv"
}

goal_time_rr() {  # HRV2CSV
    local dir="$work/one" in="$work/one/max.hrv"
    mkdir -p "$dir" && recording "$in" 200000
    echo "time-rr, ${1}: --format time-rr | --format csv (CPU)"
    compare "CPU" cpu "${pin[*]} $1 --format time-rr -o $dir/out.txt $in" \
        "${pin[*]} $1 --format csv -o $dir/out.csv $in"
}

goal_batch_disk() {  # HRV2CSV
    local dir="$work/batch" n=${BENCH_FILES:-40} i
    mkdir -p "$dir/copies"
    for ((i = 1; i <= n; i++)); do recording "$dir/rec$i.hrv" 200000 "$i"; done
    "$1" -j 2 --quiet "$dir"/*.hrv
    echo "batch-disk, ${1}: -j 2 on $n files | cp of their CSVs + sync -f (wall)"
    compare "wall" wall "rm -f $dir/*.csv; sync" "$1 -j 2 --quiet $dir/*.hrv" \
        "rm -f $dir/copies/*; sync" "cp $dir/*.csv $dir/copies/ && sync -f $dir/copies"
}

goal_all_beats() {  # HRV2CSV
    local dir="$work/long"
    mkdir -p "$dir" && recording "$dir/week.hrv" 1200000 && recording "$dir/day.hrv" 200000
    if ! "$1" --all-beats --version >/dev/null 2>&1; then
        echo "all-beats, ${1}: skipped, it has no --all-beats"
        return
    fi
    echo "all-beats, ${1}: 1,200,000 beats | 200000 beats, both --all-beats (per beat: ratio / 6)"
    compare "CPU" cpu "${pin[*]} $1 --all-beats -o $dir/week.csv $dir/week.hrv" \
        "${pin[*]} $1 --all-beats -o $dir/day.csv $dir/day.hrv"
    compare "wall" wall "rm -f $dir/week.csv; sync" "$1 --all-beats -o $dir/week.csv $dir/week.hrv" \
        "rm -f $dir/day.csv; sync" "$1 --all-beats -o $dir/day.csv $dir/day.hrv"
}

echo "$(nproc) processors, load average $(cut -d ' ' -f 1-3 /proc/loadavg); figures: A B"
for goal in "${goals[@]}"; do
    for b in "${bins[@]}"; do
        "goal_${goal//-/_}" "$b"
    done
done
