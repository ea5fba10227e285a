#!/usr/bin/env bash
# hrv2csv against its goals for speed and memory on this machine, one command per goal.
# Every ratio is of two figures taken in the same run. CPU time is user + system time per
# run, over loops of runs taking turns (process start and end included): the median of the
# loops' figures. Wall time is the median of repetitions that take turns (A B A B ...) after
# one untimed run of each. Peak memory is the maximum resident set (GNU time). Processes
# are started and timed by rr_run_timed (bench/run_timed.cpp), not by a shell. The goals
# that compare one process with another run them all on one processor (BENCH_CPU, default
# the last), as the processors of a virtual machine may differ in speed.
#
#   bench/cli_bench.sh GOAL [GOAL...]      GOAL: one of these, or all
#
#   batch-disk  hrv2csv -j 2 on a batch of BENCH_FILES (100) recordings of 200000 beats,
#               each CSV beside its recording on the disk of TMPDIR: at most 1.2 times the
#               wall time of copying the CSVs into another folder and making the copies
#               durable with one sync (cp out/*.csv copies/ && sync -f copies).
#   parallel    the same batch in memory (/dev/shm), where the work is the processors':
#               -j 2 at least 1.8 times as fast (wall) as -j 1, for csv and for time-rr.
#               Beside it, for comparison: two -j 1 processes side by side, each on half
#               the batch, which is what two processors of this machine give; and -j 1 held
#               to each processor in turn (taskset), whose times bound what -j 2 can give
#               where one processor is slower than the other: -j 2 against -j 1 on the
#               faster one, the most it could be (two workers splitting the batch by their
#               speeds, 1 / (1/t0 + 1/t1)), and -j 2's share of that as the speed-up it
#               would be on two equally fast processors.
#   one-file    one recording of 200000 beats to CSV, on disk: at most 1.3 times the CPU
#               time of cp of its CSV, and at most 1.1 times the wall time of a copy of the
#               CSV that is fsynced (dd conv=fsync), as hrv2csv makes its output durable.
#   help        hrv2csv --help: at most 1.2 times the CPU time of an empty C++ program
#               linked the default (dynamic) way (bench/empty_program.cpp).
#   time-rr     the same recording with --format time-rr: at most 1.15 times the CPU time of
#               its CSV, as whole processes. Beside it, for comparison: what writing each
#               output's bytes costs alone (cp of it, and rr_write_only: hrv2csv's own
#               writing without reading or rows), the ratio time-rr would have if its rows
#               cost no more than the CSV's, and each format's row writer into memory, per
#               beat and per byte (BM_RowsToMemory of rr_conversion_bench, median of 5).
#   all-beats   a recording of 1,200,000 beats with --all-beats, in each format with full
#               class names: under 6 times the wall and the CPU time of a 200000-beat one
#               with --all-beats, and the same peak memory (a ratio of 1.00 to two
#               decimals, also with -o -); the 200000-beat one converted as usual is shown
#               beside them.
#   planning    hrv2csv on 8192 INPUTs (missing files, each fails to open) whose names differ
#               only in letter case: at most 1.5 times the wall time of 8192 distinct names,
#               and at most 2.5 times that of 4096 such names (linear growth gives 2,
#               growth with the square 4); in process, rr_plan_bench's fitted growth of
#               planning from 512 to 8192 INPUTs, N or N lg N for both kinds of names.
#
# HRV2CSV_BEFORE=/path/to/an/older/hrv2csv measures that binary too, in the same loops and
# repetitions, taking turns with this tree's, and prints its ratios beside this tree's. The
# in-process figures are this tree's only, and all-beats is skipped for a binary without
# --all-beats.
#
# Release builds of hrv2csv, mkhrv and the benchmarks go to build/bench-cli (BENCH_BUILD
# names another folder; BENCH_JOBS the build's parallel jobs, default nproc). Recordings are
# made with mkhrv in a folder under TMPDIR (/tmp) once it is known to have room, and in
# /dev/shm for parallel, and are removed at the end. BENCH_REPS sets the repetitions of
# every wall time, BENCH_RUNS the runs of every CPU loop (each goal has its own defaults).
# GNU time and Google Benchmark are installed with apt-get when missing.
#
# Examples:
#   bench/cli_bench.sh one-file help
#   BENCH_FILES=20 bench/cli_bench.sh batch-disk
#   HRV2CSV_BEFORE=../old/build/release/cli/hrv2csv bench/cli_bench.sh all
set -euo pipefail
export LC_ALL=C  # a decimal point in every figure that awk reads or prints

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-"$root/build/bench-cli"}
files=${BENCH_FILES:-100}
before=${HRV2CSV_BEFORE:-}

usage() {
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
}

all_goals=(batch-disk parallel one-file help time-rr all-beats planning)
goals=()
for arg in "$@"; do
    case $arg in
        all) goals+=("${all_goals[@]}") ;;
        batch-disk | parallel | one-file | help | time-rr | all-beats | planning) goals+=("$arg") ;;
        -h | --help)
            usage
            exit 0
            ;;
        *)
            echo "cli_bench: unknown goal '$arg'" >&2
            usage >&2
            exit 2
            ;;
    esac
done
if [ ${#goals[@]} -eq 0 ]; then
    usage >&2
    exit 2
fi
if ! [[ $files =~ ^[1-9][0-9]*$ ]]; then
    echo "cli_bench: BENCH_FILES must be a number of recordings, not '$files'" >&2
    exit 2
fi
if [ -n "$before" ] && ! [ -x "$before" ]; then
    echo "cli_bench: HRV2CSV_BEFORE names no program: $before" >&2
    exit 2
fi

# ---------------------------------------------------------------------------------------
# Tools, build, folders

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

need() {  # FILE PACKAGE: installs PACKAGE when FILE is missing
    [ -e "$1" ] && return 0
    echo "== installing $2"
    as_root apt-get install -y -qq "$2" >/dev/null
}

need /usr/bin/time time
need /usr/include/benchmark/benchmark.h libbenchmark-dev

echo "== building (Release) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRR_BUILD_TESTS=OFF \
    -DRR_BUILD_UI=OFF -DRR_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${BENCH_JOBS:-$(nproc)}" --target hrv2csv mkhrv rr_run_timed \
    rr_empty_program rr_conversion_bench rr_plan_bench rr_write_only >/dev/null
hrv2csv="$build/cli/hrv2csv"
mkhrv="$build/tools/mkhrv"
runner="$build/bench/rr_run_timed"

work=$(mktemp -d "${TMPDIR:-/tmp}/hrv2csv-bench.XXXXXX")
shm=""
cleanup() {
    rm -rf "$work"
    if [ -n "$shm" ]; then
        rm -rf "$shm"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

room() {  # FOLDER KB WHAT: stops unless FOLDER's file system has KB free
    local avail
    avail=$(df -Pk "$1" | awk 'NR == 2 { print $4 }')
    if [ "$avail" -lt "$2" ]; then
        echo "cli_bench: $3 needs $2 kB in $1, which has $avail kB free" >&2
        exit 1
    fi
}

# The programs measured: this tree's hrv2csv, and the older one before it when given.
bins=("$hrv2csv")
tags=("")
if [ -n "$before" ]; then
    bins=("$before" "$hrv2csv")
    tags=(" (before)" " (after)")
fi
echo "   hrv2csv: $hrv2csv${before:+ (after); before: $before}"
echo "   $(nproc) processors, load average $(cut -d ' ' -f 1-3 /proc/loadavg); recordings in $work"

# Recordings of 200000 beats (the beat table's MAX_BEATS): the batch, made once for the
# goals that share it, and the single file.
batch=()
make_batch() {
    [ ${#batch[@]} -eq 0 ] || return 0
    # Each recording is 0.4 MB, its CSV 2.8 MB and the CSV's copy as much again.
    room "$work" $((files * 6400 + 50000)) "a batch of $files recordings"
    mkdir "$work/batch"
    local i
    for ((i = 1; i <= files; i++)); do
        "$mkhrv" -o "$work/batch/rec$i.hrv" --set synth_beats=200000 --set seed="$i" \
            --set ve_per_hour=$((i % 40)) --set sve_per_hour=$((i % 25)) \
            --set artifacts_per_hour=3 --set markers_per_hour=1 --set start_time=08:00
    done
    batch=("$work"/batch/rec*.hrv)
}

one=""
make_one() {
    [ -z "$one" ] || return 0
    room "$work" 50000 "one recording"
    mkdir "$work/one"
    one="$work/one/max.hrv"
    "$mkhrv" -o "$one" --set synth_beats=200000 --set ve_per_hour=10 --set sve_per_hour=10 \
        --set artifacts_per_hour=3 --set p_name=Bench
}

# ---------------------------------------------------------------------------------------
# Measuring. A measurement is a list of commands (programs and their arguments, started
# by rr_run_timed without a shell), each with a label, an optional shell command that
# readies it before each timed run (not timed), and the exit status it must end with.

labels=()
cmds=()
preps=()
statuses=()
wall=()  # median wall time of each command, microseconds
cpu=()   # CPU time of one run of each command, microseconds
last=0   # the index of the command added last

q() { printf '%q ' "$@"; }

new_measurement() {
    labels=()
    cmds=()
    preps=()
    statuses=()
    wall=()
    cpu=()
}

add() {  # [-p PREP] [-s STATUS] LABEL COMMAND [ARG...]
    local prep="" status=0
    while [ $# -gt 0 ]; do
        case $1 in
            -p) prep=$2 && shift 2 ;;
            -s) status=$2 && shift 2 ;;
            *) break ;;
        esac
    done
    last=${#cmds[@]}
    labels+=("$1")
    shift
    cmds+=("$(q "$@")")
    preps+=("$prep")
    statuses+=("$status")
}

timed() {  # INDEX RUNS: "WALL CPU" of RUNS runs of a command, in microseconds
    eval "$(q "${held[@]}" "$runner" --status "${statuses[$1]}" "$2") ${cmds[$1]}"
}

# A virtual machine's processors need not be equally fast: another guest may share one's
# core, and a program then costs more CPU time there. The goals that compare one process
# with another run every command on the same processor (BENCH_CPU, default the last one),
# so that the two sides of a ratio are never measured on different processors.
held=()
# Whether runs can be held to one processor of two or more.
can_pin() { [ "$(nproc)" -ge 2 ] && command -v taskset >/dev/null; }
hold_to_one_processor() {
    held=()
    if can_pin; then
        local processor=${BENCH_CPU:-$(($(nproc) - 1))}
        held=(taskset -c "$processor")
        echo "  every run on processor $processor alone (taskset), both sides of each ratio alike"
    fi
}
release_processors() { held=(); }

prep_cmd() {
    if [ -n "${preps[$1]}" ]; then
        eval "${preps[$1]}"
    fi
}

median() {
    printf '%s\n' "$@" | sort -n |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

measure_wall() {  # REPS: the median of REPS runs of each command, taking turns
    local reps=${BENCH_REPS:-$1} i r w n=${#cmds[@]}
    local -a taken=()
    for ((i = 0; i < n; i++)); do
        prep_cmd "$i"
        timed "$i" 1 >/dev/null
        taken[i]=""
    done
    for ((r = 0; r < reps; r++)); do
        for ((i = 0; i < n; i++)); do
            prep_cmd "$i"
            w=$(timed "$i" 1)
            taken[i]+=" ${w% *}"
        done
    done
    for ((i = 0; i < n; i++)); do
        # shellcheck disable=SC2086  # the times are words
        wall[i]=$(median ${taken[i]})
    done
    wall_note="median of $reps runs taking turns"
}

measure_cpu() {  # ROUNDS RUNS: loops of RUNS runs of each command, taking turns, ROUNDS times
    # Each command's figure is the median of its rounds' means, so that a round that another
    # process on the machine disturbed does not move it.
    local rounds=$1 count=${BENCH_RUNS:-$2} i r t n=${#cmds[@]}
    local -a per_round=()
    for ((i = 0; i < n; i++)); do
        timed "$i" 1 >/dev/null
        per_round[i]=""
    done
    for ((r = 0; r < rounds; r++)); do
        for ((i = 0; i < n; i++)); do
            t=$(timed "$i" "$count")
            per_round[i]+="$((${t#* } / count)) "
        done
    done
    for ((i = 0; i < n; i++)); do
        # shellcheck disable=SC2086  # the round figures are words
        cpu[i]=$(printf '%s\n' ${per_round[i]} | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    done
    cpu_note="median of $rounds rounds of $count runs taking turns"
}

peak_kb() {  # COMMAND [ARG...]: the largest maximum resident set of 3 runs, kB
    local i kb peak=0
    for i in 1 2 3; do
        kb=$(/usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1)
        [ "$kb" -le "$peak" ] || peak=$kb
    done
    echo "$peak"
}

# ---------------------------------------------------------------------------------------
# Printing

ms() { awk -v us="$1" 'BEGIN { printf "%9.2f ms", us / 1000 }'; }

figure() {  # LABEL TEXT
    printf '    %-42s %s\n' "$1" "$2"
}

meets() {  # VALUE OP LIMIT
    awk -v v="$1" -v op="$2" -v l="$3" 'BEGIN {
        ok = op == "<=" ? v <= l : op == "<" ? v < l : v >= l
        print ok ? "met" : "NOT met" }'
}

# The ratios NUM / DEN side by side, one pair per program in the order of bins (or a single
# pair, for this tree alone), and whether each meets the goal:
#   ratios TEXT OP LIMIT NUM DEN [NUM DEN]
ratios() {
    local text=$1 op=$2 limit=$3 values="" verdicts="" i=0 r tag
    shift 3
    local pairs=$(($# / 2))
    while [ $# -ge 2 ]; do
        r=$(awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }')
        tag=""
        [ "$pairs" -eq 1 ] || tag="${tags[i]# } "
        values+="$tag$r  "
        verdicts+="$tag$(meets "$r" "$op" "$limit"), "
        i=$((i + 1))
        shift 2
    done
    printf '    %-42s %s goal %s %s: %s\n' "$text" "$values" "$op" "$limit" "${verdicts%, }"
}

# A ratio NUM / DEN shown beside the goals, not judged:  comparison TEXT NUM DEN
comparison() {
    printf '    %-42s %s (for comparison)\n' "$1" "$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')"
}

# Each figure of a measurement (the array named ARRAY: wall or cpu) under a heading.
figures() {  # ARRAY HEADING
    local -n values=$1
    local v
    echo "  $2:"
    for v in "${!labels[@]}"; do
        figure "${labels[v]}" "$(ms "${values[v]}")"
    done
}

# The ratios of a measurement, one per program in bins: its figure at STRIDE * v + NUM over
# the one at STRIDE * v + DEN, or over the command added last when DEN is "last".
ratios_of() {  # ARRAY TEXT OP LIMIT NUM DEN [STRIDE]
    local -n values=$1
    local num=$5 den=$6 stride=${7:-1} v d pairs=()
    for v in "${!bins[@]}"; do
        d=$last
        [ "$den" = last ] || d=$((stride * v + den))
        pairs+=("${values[stride * v + num]}" "${values[d]}")
    done
    ratios "$2" "$3" "$4" "${pairs[@]}"
}

google_benchmark() {  # PROGRAM [OPTION...]: a Google Benchmark run, its results as CSV
    if ! "$@" --benchmark_out_format=csv >"$work/benchmark.log" 2>&1; then
        cat "$work/benchmark.log" >&2
        exit 1
    fi
}

heading() {
    echo
    echo "== $*"
}

# ---------------------------------------------------------------------------------------
# The goals

clear_outputs() {  # FOLDER: removes the outputs beside the recordings, durably
    rm -f -- "$1"/*.csv "$1"/*.txt
    sync -f "$1"
}

empty_folder() {  # FOLDER
    rm -rf -- "$1"
    mkdir -- "$1"
    sync -f "$(dirname "$1")"
}

goal_batch_disk() {
    make_batch
    heading "batch-disk: $files recordings of 200000 beats to CSV with -j 2, on disk"
    local copies="$work/copies" v
    new_measurement
    for v in "${!bins[@]}"; do
        add -p "$(q clear_outputs "$work/batch")" "hrv2csv -j 2${tags[v]}" "${bins[v]}" -j 2 "${batch[@]}"
    done
    # shellcheck disable=SC2016  # the copy's own shell expands its arguments
    add -p "$(q empty_folder "$copies")" "cp of the CSVs, then sync -f" \
        sh -c 'cp -- "$1"/*.csv "$2"/ && sync -f "$2"' copy "$work/batch" "$copies"
    measure_wall 5
    figures wall "wall time, $wall_note (outputs and copies removed before each)"
    ratios_of wall "ratio hrv2csv / cp + sync" "<=" 1.2 0 last
    rm -rf "$copies"
    clear_outputs "$work/batch"
}

goal_parallel() {
    make_batch
    heading "parallel: $files recordings of 200000 beats with -j 1 and -j 2, in memory (/dev/shm)"
    echo "  load average before: $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) processors"
    room /dev/shm $((files * 6000 + 50000)) "the batch in memory"
    shm=$(mktemp -d /dev/shm/hrv2csv-bench.XXXXXX)
    cp -- "${batch[@]}" "$shm"/
    local format v inputs=("$shm"/*.hrv)
    local half=$((${#inputs[@]} / 2))
    for format in csv time-rr; do
        new_measurement
        for v in "${!bins[@]}"; do
            add -p "$(q clear_outputs "$shm")" "$format -j 1${tags[v]}" \
                "${bins[v]}" --format "$format" -j 1 "${inputs[@]}"
            add -p "$(q clear_outputs "$shm")" "$format -j 2${tags[v]}" \
                "${bins[v]}" --format "$format" -j 2 "${inputs[@]}"
        done
        # What two processors give on this machine when nothing is shared but the machine:
        # two processes with -j 1 side by side, each on half the batch.
        # shellcheck disable=SC2016  # the shell started here expands its own arguments
        add -p "$(q clear_outputs "$shm")" "$format, two -j 1 side by side" \
            bash -c 'h=$1 f=$2 n=$3; shift 3
                     "$h" --format "$f" -j 1 "${@:1:n}" &
                     "$h" --format "$f" -j 1 "${@:n+1}" && wait $!' \
            halves "$hrv2csv" "$format" "$half" "${inputs[@]}"
        # A virtual machine's processors need not be equally fast (another guest may share
        # one's core): -j 1 held to each in turn. Two workers that split the batch by their
        # speeds finish in 1 / (1/t0 + 1/t1), the least -j 2 can take here.
        if can_pin; then
            add -p "$(q clear_outputs "$shm")" "$format -j 1 on processor 0 alone" \
                taskset -c 0 "$hrv2csv" --format "$format" -j 1 "${inputs[@]}"
            add -p "$(q clear_outputs "$shm")" "$format -j 1 on processor 1 alone" \
                taskset -c 1 "$hrv2csv" --format "$format" -j 1 "${inputs[@]}"
        fi
        measure_wall 5
        figures wall "$format, wall time, $wall_note"
        local j1=$((${#bins[@]} * 2 - 2))
        ratios_of wall "speed-up, -j 1 / -j 2" ">=" 1.8 0 1 2
        if can_pin; then
            comparison "speed-up, -j 1 / two side by side" "${wall[j1]}" "${wall[last - 2]}"
            local t0=${wall[last - 1]} t1=${wall[last]} fast least
            fast=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print a < b ? a : b }')
            least=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print 1 / (1 / a + 1 / b) }')
            comparison "speed-up over -j 1 on the faster processor" "$fast" "${wall[j1 + 1]}"
            comparison "the most -j 2 can give over that here" "$fast" "$least"
            comparison "-j 2 as a speed-up on equal processors" \
                "$(awk -v l="$least" 'BEGIN { print 2 * l }')" "${wall[j1 + 1]}"
        else
            comparison "speed-up, -j 1 / two side by side" "${wall[j1]}" "${wall[last]}"
        fi
        clear_outputs "$shm"
    done
    rm -rf "$shm"
    shm=""
}

goal_one_file() {
    make_one
    local csv="$work/one/max.csv" copy="$work/one/copy.csv" v
    "$hrv2csv" "$one"
    heading "one-file: one recording of 200000 beats to CSV ($(stat -c %s "$csv") bytes), on disk"
    hold_to_one_processor
    new_measurement
    for v in "${!bins[@]}"; do
        add "hrv2csv${tags[v]}" "${bins[v]}" "$one"
    done
    add "cp of the CSV" cp "$csv" "$copy"
    measure_cpu 5 40
    figures cpu "CPU time (user + system) per run, $cpu_note"
    ratios_of cpu "ratio hrv2csv / cp" "<=" 1.3 0 last

    new_measurement
    for v in "${!bins[@]}"; do
        add "hrv2csv${tags[v]}" "${bins[v]}" "$one"
    done
    add "copy fsynced (dd conv=fsync)" dd if="$csv" of="$copy" bs=1M conv=fsync status=none
    measure_wall 21
    figures wall "wall time, $wall_note"
    ratios_of wall "ratio hrv2csv / copy fsynced" "<=" 1.1 0 last
    rm -f "$csv" "$copy"
}

goal_help() {
    heading "help: hrv2csv --help against an empty C++ program"
    hold_to_one_processor
    local v
    new_measurement
    for v in "${!bins[@]}"; do
        add "hrv2csv --help${tags[v]}" "${bins[v]}" --help
    done
    add "empty C++ program (dynamically linked)" "$build/bench/rr_empty_program"
    measure_cpu 5 200
    figures cpu "CPU time (user + system) per run, $cpu_note"
    ratios_of cpu "ratio hrv2csv --help / empty program" "<=" 1.2 0 last
}

goal_time_rr() {
    make_one
    heading "time-rr: one recording of 200000 beats as time-rr and as CSV"
    hold_to_one_processor
    local out="$work/one/out" v
    "$hrv2csv" -o "$out.csv" "$one"
    "$hrv2csv" --format time-rr -o "$out.txt" "$one"
    new_measurement
    for v in "${!bins[@]}"; do
        add "csv${tags[v]}" "${bins[v]}" -o "$out.csv" "$one"
        add "time-rr${tags[v]}" "${bins[v]}" --format time-rr -o "$out.txt" "$one"
    done
    # What writing the bytes alone costs, time-rr's output being larger than the CSV's: a
    # copy of each, and hrv2csv's own writing of as many bytes without reading or rows.
    local csv_bytes txt_bytes
    csv_bytes=$(stat -c %s "$out.csv")
    txt_bytes=$(stat -c %s "$out.txt")
    add "cp of the CSV ($csv_bytes bytes)" cp "$out.csv" "$out.copy.csv"
    add "cp of the time-rr ($txt_bytes bytes)" cp "$out.txt" "$out.copy.txt"
    add "writing the CSV's bytes alone" "$build/bench/rr_write_only" "$csv_bytes" "$out.w.csv"
    add "writing the time-rr's bytes alone" "$build/bench/rr_write_only" "$txt_bytes" "$out.w.txt"
    measure_cpu 5 40
    figures cpu "whole process, CPU time (user + system) per run, $cpu_note"
    ratios_of cpu "ratio time-rr / csv" "<=" 1.15 1 0 2
    comparison "ratio cp of time-rr / cp of csv" "${cpu[last - 2]}" "${cpu[last - 3]}"
    # The ratio time-rr would have if its rows cost no more than the CSV's: the CSV's run
    # plus what writing the larger output costs on its own.
    local csv_cpu=${cpu[${#bins[@]} * 2 - 2]}
    comparison "ratio if time-rr's rows cost the CSV's" \
        "$(awk -v c="$csv_cpu" -v a="${cpu[last]}" -v b="${cpu[last - 1]}" 'BEGIN { print c + a - b }')" \
        "$csv_cpu"
    rm -f "$out.csv" "$out.txt" "$out.copy.csv" "$out.copy.txt" "$out.w.csv" "$out.w.txt"

    # In process: each format's row writer for one recording into memory, full class names
    # and the patient record, the repetitions interleaved; the medians of CPU time.
    local results="$work/rows.csv"
    google_benchmark "$build/bench/rr_conversion_bench" --benchmark_filter='^BM_RowsToMemory/' \
        --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true --benchmark_out="$results"
    echo "  in process (rr_conversion_bench, row writers into memory), CPU time, median of 5:"
    local median_ms=() name unit="" cpu_time unit_read rate
    while IFS=, read -r name _ _ cpu_time unit_read rate _; do
        name=${name//\"/}
        case $name in
            BM_RowsToMemory/*_median)
                name=${name#BM_RowsToMemory/}
                median_ms+=("${name%_median}=$cpu_time=$rate")
                unit=$unit_read
                ;;
        esac
    done <"$results"
    # Each entry is FORMAT=TIME=BYTES_PER_SECOND.
    local csv_ms="" time_rr_ms="" csv_rate="" time_rr_rate="" format entry value
    for format in csv rr time_rr; do
        for entry in "${median_ms[@]}"; do
            if [ "${entry%%=*}" = "$format" ]; then
                value=${entry#*=}
                figure "${format//_/-}" "$(awk -v t="${value%%=*}" -v r="${value#*=}" \
                    'BEGIN { printf "%9.3f '"$unit"'  (%.2f GB/s)", t, r / 1e9 }')"
                if [ "$format" = csv ]; then
                    csv_ms=${value%%=*} csv_rate=${value#*=}
                elif [ "$format" = time_rr ]; then
                    time_rr_ms=${value%%=*} time_rr_rate=${value#*=}
                fi
            fi
        done
    done
    if [ -z "$csv_ms" ] || [ -z "$time_rr_ms" ]; then
        echo "cli_bench: rr_conversion_bench gave no median for csv and time-rr" >&2
        exit 1
    fi
    comparison "ratio time-rr / csv per beat" "$time_rr_ms" "$csv_ms"
    comparison "ratio time-rr / csv per byte" "$csv_rate" "$time_rr_rate"
}

# A line of ratios of all-beats, four columns: wall, CPU, peak, peak with -o -.
#   all_beats_ratios TEXT JUDGE NUM NUM NUM NUM DEN DEN DEN DEN
# JUDGE "yes" adds whether they meet the goal: wall < 6, CPU < 6, peak <= 1, peak -o - <= 1.
all_beats_ratios() {
    local text=$1 judge=$2 r=() failed="" i verdict="(for comparison)"
    local names=(wall CPU peak "peak -o -") ops=("<" "<" "<=" "<=") limits=(6 6 1 1)
    shift 2
    for i in 0 1 2 3; do
        r[i]=$(awk -v a="${*:i+1:1}" -v b="${*:i+5:1}" 'BEGIN { printf "%.2f", a / b }')
        [ "$(meets "${r[i]}" "${ops[i]}" "${limits[i]}")" = met ] || failed+=", ${names[i]}"
    done
    if [ "$judge" = yes ]; then
        verdict="goal < 6, < 6, <= 1, <= 1: $([ -z "$failed" ] && echo met || echo "NOT met (${failed#, })")"
    fi
    printf '    %-38s %12s %12s %12s %12s   %s\n' "$text" "${r[@]}" "$verdict"
}

goal_all_beats() {
    heading "all-beats: 1,200,000 beats with --all-beats against 200000, full class names, on disk"
    hold_to_one_processor
    local dir="$work/long" beats v format i base
    if [ ! -d "$dir" ]; then
        # The long recording is 2.4 MB, its CSV 30 MB.
        room "$work" 100000 "the recordings of all-beats"
        mkdir "$dir"
        for beats in 200000 1200000; do
            "$mkhrv" -o "$dir/r$beats.hrv" --set synth_beats=$beats --set ve_per_hour=10 \
                --set sve_per_hour=10 --set artifacts_per_hour=3 --set markers_per_hour=1 \
                --set p_name=Bench
        done
    fi
    local able=()  # the programs that know --all-beats
    for v in "${!bins[@]}"; do
        if "${bins[v]}" --all-beats --version >/dev/null 2>&1; then
            able+=("$v")
        else
            echo "  skipped for ${bins[v]}: it has no --all-beats"
        fi
    done
    echo "  wall: median of ${BENCH_REPS:-11} runs taking turns; CPU: user + system per run," \
        "median of 5 rounds of ${BENCH_RUNS:-4}"
    echo "  runs taking turns; peak: maximum resident set, the largest of 3 runs"
    local what=("200000 beats, as usual" "200000 beats, --all-beats" "1,200,000 beats, --all-beats")
    local args=() peak=() spooled=() n tag
    for format in csv rr time-rr; do
        new_measurement
        peak=()
        spooled=()
        for v in "${able[@]}"; do
            for n in 0 1 2; do
                args=(--full-names --format "$format" "$dir/r200000.hrv")
                [ "$n" -eq 0 ] || args=(--all-beats "${args[@]}")
                [ "$n" -ne 2 ] || args[${#args[@]} - 1]="$dir/r1200000.hrv"
                # Each its own output, so that no run pays for freeing a longer one's.
                add "${what[n]}${tags[v]}" "${bins[v]}" -o "$dir/out$n" "${args[@]}"
                peak+=("$(peak_kb "${bins[v]}" -o "$dir/out$n" "${args[@]}")")
                spooled+=("$(peak_kb "${bins[v]}" -o - "${args[@]}")")
            done
        done
        measure_wall 11
        measure_cpu 5 4
        printf '    %-38s %12s %12s %12s %12s\n' "$format" wall CPU peak "peak -o -"
        for i in "${!cmds[@]}"; do
            printf '    %-38s %12s %12s %9d kB %9d kB\n' "${labels[i]}" "$(ms "${wall[i]}")" \
                "$(ms "${cpu[i]}")" "${peak[i]}" "${spooled[i]}"
        done
        for ((base = 0; base < ${#cmds[@]}; base += 3)); do
            tag=${tags[able[base / 3]]}
            all_beats_ratios "ratio to 200000 --all-beats$tag" yes \
                "${wall[base + 2]}" "${cpu[base + 2]}" "${peak[base + 2]}" "${spooled[base + 2]}" \
                "${wall[base + 1]}" "${cpu[base + 1]}" "${peak[base + 1]}" "${spooled[base + 1]}"
            all_beats_ratios "ratio to 200000 as usual$tag" no \
                "${wall[base + 2]}" "${cpu[base + 2]}" "${peak[base + 2]}" "${spooled[base + 2]}" \
                "${wall[base]}" "${cpu[base]}" "${peak[base]}" "${spooled[base]}"
        done
    done
    rm -f "$dir"/out*
}

goal_planning() {
    heading "planning: 8192 INPUTs whose names differ only in case, against distinct names"
    hold_to_one_processor
    # Every spelling in upper and lower case of a 13-letter name, and as many distinct
    # names, in a folder where none of them exists.
    local dir="$work/plan" v case_names distinct_names
    mkdir -p "$dir"
    mapfile -t case_names < <(awk -v dir="$dir" 'BEGIN {
        stem = "holterrecords"
        for (i = 0; i < 8192; i++) {
            name = ""
            for (k = 1; k <= 13; k++) {
                c = substr(stem, k, 1)
                name = name (int(i / 2 ^ (k - 1)) % 2 ? toupper(c) : c)
            }
            print dir "/" name ".hrv"
        }
    }')
    mapfile -t distinct_names < <(awk -v dir="$dir" 'BEGIN {
        for (i = 0; i < 8192; i++) printf "%s/rec%05d.hrv\n", dir, i }')
    new_measurement
    for v in "${!bins[@]}"; do
        add -s 1 "8192 case-only names${tags[v]}" "${bins[v]}" "${case_names[@]}"
        add -s 1 "8192 distinct names${tags[v]}" "${bins[v]}" "${distinct_names[@]}"
        add -s 1 "4096 case-only names${tags[v]}" "${bins[v]}" "${case_names[@]:0:4096}"
    done
    measure_wall 5
    figures wall "whole process (each INPUT fails to open), wall time, $wall_note"
    ratios_of wall "ratio case-only / distinct, 8192" "<=" 1.5 0 1 3
    ratios_of wall "ratio case-only 8192 / 4096" "<=" 2.5 0 2 3

    # In process: plan_outputs at 512 to 8192 INPUTs, and the growth fitted to the times.
    local results="$work/plan.csv"
    google_benchmark "$build/bench/rr_plan_bench" --benchmark_out="$results"
    echo "  in process (rr_plan_bench, plan_outputs), CPU time by number of INPUTs:"
    local kind row fit
    for kind in CaseVariants DistinctNames; do
        row=$(awk -F, -v k="\"BM_Plan$kind/" 'index($1, k) == 1 {
                n = substr($1, length(k) + 1); sub(/"$/, "", n)
                printf "%s%s %.1f", sep, n, $4; sep = ", " }' "$results")
        fit=$(awk -F, -v k="\"BM_Plan${kind}_BigO\"" '$1 == k { print $5 }' "$results")
        figure "$kind (ms)" "$row"
        printf '    %-42s %s   goal N or N lg N: %s\n' "fitted growth, $kind" "$fit" \
            "$(case $fit in N | NlgN | lgN | "(1)") echo met ;; *) echo "NOT met" ;; esac)"
    done
}

for goal in "${goals[@]}"; do
    release_processors
    "goal_${goal//-/_}"
done
echo
echo "== done (temporary files removed)"
