#!/usr/bin/env bash
# hrv2csv --all-beats on a recording of 1,200,000 beats against one of 200000: the
# all-beats goal of cli_bench.sh, which builds, makes the recordings and measures.
#
#   bench/all_beats_bench.sh [RUNS]     RUNS: repetitions of each wall time and runs of each
#                                       CPU loop (cli_bench.sh's defaults: 11 and 4)
set -euo pipefail
if [ $# -gt 0 ]; then
    export BENCH_REPS=$1 BENCH_RUNS=$1
fi
exec "$(dirname "$0")/cli_bench.sh" all-beats
