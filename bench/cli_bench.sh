#!/usr/bin/env bash
# What a user of hrv2csv feels, measured on this machine: one function per goal, each
# printing a ratio of two figures taken in the same run. Every HRV2CSV given is measured
# in the same rounds, so that an older build and this tree's compare in one run.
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
#   summary     --summary (the HRV tables, every beat) of a 24-hour recording (100000
#               beats, 288 segments): CPU time against --info of it, which reads every
#               beat into the beat table; and of a 7-day one (700000 beats) against the
#               24-hour one (per recording: ratio / 7 per day).
# A goal for another tool is one more goal_NAME function and its name in `goals`.
#
# CPU time is user + system time per run, over BENCH_RUNS (10) runs in a row; wall time is
# one run after its untimed preparation. Each figure is the median of BENCH_ROUNDS (5)
# rounds in which every command of a goal takes its turn. The processes of the CPU goals run
# on one processor (BENCH_CPU, default the last), as those of a virtual machine may differ
# in speed. Recordings are made with mkhrv (MKHRV, default tools/mkhrv of the first
# HRV2CSV's build) in a folder under TMPDIR (/tmp), removed at the end.
set -euo pipefail

goals=(one-file time-rr batch-disk all-beats summary)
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

# One figure, in ms per run: the CPU time of $runs runs of CMD (KIND cpu), or the wall time
# of one run (KIND wall), after PREP, which is not timed. Commands are shell text.
figure() {  # KIND PREP CMD
    local TIMEFORMAT='%3U %3S %3R' t
    quiet "$2"
    if [ "$1" = cpu ]; then
        t=$({ time for ((r = 0; r < runs; r++)); do quiet "$3"; done; } 2>&1)
        awk -v t="$t" -v n="$runs" 'BEGIN { split(t, a, " "); printf "%.2f", (a[1] + a[2]) * 1000 / n }'
    else
        t=$({ time quiet "$3"; } 2>&1)
        awk -v t="$t" 'BEGIN { split(t, a, " "); printf "%.1f", a[3] * 1000 }'
    fi
}
median() { tr ' ' '\n' | sort -g | awk 'NF { v[++n] = $1 } END { print v[int((n + 1) / 2)] }'; }

# A goal lists its comparisons, A against B, with
#   compare TEXT KIND PREP_A CMD_A PREP_B CMD_B
# and report measures them round by round, every comparison in turn within a round, so
# that the slow spells of a shared machine fall on all of them (and every hrv2csv) alike.
# It prints the median of each side over the rounds and A's ratio to B.
texts=() kinds=() cmds=()
compare() { texts+=("$1") kinds+=("$2") cmds+=("$3" "$4" "$5" "$6"); }
report() {
    local i k a=() b=() ma mb
    for ((k = 0; k < rounds; k++)); do
        for i in "${!texts[@]}"; do
            a[i]+=" $(figure "${kinds[i]}" "${cmds[4 * i]}" "${cmds[4 * i + 1]}")"
            b[i]+=" $(figure "${kinds[i]}" "${cmds[4 * i + 2]}" "${cmds[4 * i + 3]}")"
        done
    done
    for i in "${!texts[@]}"; do
        ma=$(echo "${a[i]}" | median) mb=$(echo "${b[i]}" | median)
        printf '  %-60s %9s ms %9s ms   ratio %.3f\n' "${texts[i]}" "$ma" "$mb" \
            "$(awk -v a="$ma" -v b="$mb" 'BEGIN { print a / b }')"
    done
    texts=() kinds=() cmds=()
}

goal_one_file() {  # HRV2CSV...
    local dir="$work/one" in="$work/one/max.hrv" b
    mkdir -p "$dir" && recording "$in" 200000
    "$1" -o "$dir/max.csv" "$in"
    echo "one-file: 200000 beats to CSV | cp of the CSV (CPU), | dd conv=fsync of it (wall)"
    for b in "$@"; do
        compare "CPU, $b" cpu : "${pin[*]} $b -o $dir/out.csv $in" \
            : "${pin[*]} cp $dir/max.csv $dir/copy.csv"
        compare "wall, $b" wall "rm -f $dir/out.csv; sync" "$b -o $dir/out.csv $in" \
            "rm -f $dir/copy.csv; sync" "dd status=none conv=fsync bs=1M if=$dir/max.csv of=$dir/copy.csv"
    done
}

goal_time_rr() {  # HRV2CSV...
    local dir="$work/one" in="$work/one/max.hrv" b
    mkdir -p "$dir" && recording "$in" 200000
    echo "time-rr: 200000 beats, --format time-rr | --format csv (CPU)"
    for b in "$@"; do
        compare "CPU, $b" cpu : "${pin[*]} $b --format time-rr -o $dir/out.txt $in" \
            : "${pin[*]} $b --format csv -o $dir/out.csv $in"
    done
}

goal_batch_disk() {  # HRV2CSV...
    local dir="$work/batch" n=${BENCH_FILES:-40} i b
    mkdir -p "$dir/copies"
    for ((i = 1; i <= n; i++)); do recording "$dir/rec$i.hrv" 200000 "$i"; done
    "$1" -j 2 --quiet "$dir"/*.hrv
    echo "batch-disk: -j 2 on $n files of 200000 beats | cp of their CSVs + sync -f (wall)"
    for b in "$@"; do
        compare "wall, $b" wall "rm -f $dir/*.csv; sync" "$b -j 2 --quiet $dir/*.hrv" \
            "rm -f $dir/copies/*; sync" "cp $dir/*.csv $dir/copies/ && sync -f $dir/copies"
    done
}

goal_all_beats() {  # HRV2CSV...
    local dir="$work/long" b
    mkdir -p "$dir" && recording "$dir/week.hrv" 1200000 && recording "$dir/day.hrv" 200000
    echo "all-beats: 1,200,000 beats | 200000 beats, both --all-beats (per beat: ratio / 6)"
    for b in "$@"; do
        if ! "$b" --all-beats --version >/dev/null 2>&1; then
            echo "  skipped for $b: it has no --all-beats"
            continue
        fi
        compare "CPU, $b" cpu : "${pin[*]} $b --all-beats -o $dir/week.csv $dir/week.hrv" \
            : "${pin[*]} $b --all-beats -o $dir/day.csv $dir/day.hrv"
        compare "wall, $b" wall "rm -f $dir/week.csv; sync" \
            "$b --all-beats -o $dir/week.csv $dir/week.hrv" \
            "rm -f $dir/day.csv; sync" "$b --all-beats -o $dir/day.csv $dir/day.hrv"
    done
}

goal_summary() {  # HRV2CSV...
    local dir="$work/hrv" b
    # 100000 beats of about 0.86 s: 24 hours; 700000: 7 days.
    mkdir -p "$dir" && recording "$dir/day.hrv" 100000 && recording "$dir/week.hrv" 700000
    echo "summary: --summary of 24 h | --info of it (CPU); of 7 days | of 24 h (CPU)"
    for b in "$@"; do
        if ! "$b" --summary - "$dir/day.hrv" >/dev/null 2>&1; then
            echo "  skipped for $b: it has no --summary"
            continue
        fi
        compare "CPU 24 h, $b" cpu : "${pin[*]} $b --summary - $dir/day.hrv" \
            : "${pin[*]} $b --info $dir/day.hrv"
        compare "CPU 7 days | 24 h, $b" cpu : "${pin[*]} $b --summary - $dir/week.hrv" \
            : "${pin[*]} $b --summary - $dir/day.hrv"
    done
}

echo "$(nproc) processors, load average $(cut -d ' ' -f 1-3 /proc/loadavg); figures: A | B"
for goal in "${goals[@]}"; do
    "goal_${goal//-/_}" "${bins[@]}"
    report
done
