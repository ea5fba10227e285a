"""A read of a recording in a Dask worker process against the same read in the main process.

Dask starts its workers with MALLOC_TRIM_THRESHOLD_=65536 in their environment, which makes
the C library hand freed memory back to the system at once and take every large block anew
(mapped and faulted page by page): a module that allocates its buffers afresh for each file
pays for that on every read there. The aim is a read in a worker costing at most 1.5 times
a read in the main process.

    build/python-venv/bin/python bench/python_dask_bench.py [--files 40] [--beats 200000]
        [--rounds 5] [--mkhrv build/python/tools/mkhrv]

Each figure is the median over the rounds of the mean CPU time of one read (reads of the
same files one after another in one thread, timed inside the process that reads them, so
Dask's scheduling is not counted): brindor.read(path), brindor.read(path, all_beats=True)
with summary(), and the analysis of the file alone (one summary_table row).
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def make_files(mkhrv, folder, count, beats):
    paths = []
    for i in range(count):
        path = Path(folder) / f"rec{i:03}.hrv"
        subprocess.run(
            [str(mkhrv), "-o", str(path), "--set", f"synth_beats={beats}", "--set",
             f"seed={i + 1}", "--set", "ve_per_hour=10", "--set", "sve_per_hour=10"],
            check=True,
        )
        paths.append(str(path))
    return paths


def read_only(path):
    import brindor

    brindor.read(path)


def read_and_summary(path):
    import brindor

    brindor.read(path, all_beats=True).summary()


def analyse_only(path):
    import brindor

    brindor._analyse(path)


KINDS = {"read": read_only, "read all_beats + summary": read_and_summary,
         "summary_table row": analyse_only}


def timed(kind, paths, rounds):
    """Median over `rounds` of the mean CPU seconds per file of KINDS[kind]."""
    work = KINDS[kind]
    for p in paths[:3]:  # the first reads of a thread set up what later reads reuse
        work(p)
    means = []
    for _ in range(rounds):
        start = time.thread_time()
        for p in paths:
            work(p)
        means.append((time.thread_time() - start) / len(paths))
    return statistics.median(means)


def environment_value():
    return os.environ.get("MALLOC_TRIM_THRESHOLD_", "(unset)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=40)
    parser.add_argument("--beats", type=int, default=200000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--mkhrv", default=str(ROOT / "build" / "python" / "tools" / "mkhrv"))
    args = parser.parse_args()

    from dask.distributed import Client, LocalCluster

    with tempfile.TemporaryDirectory() as folder:
        paths = make_files(args.mkhrv, folder, args.files, args.beats)
        with LocalCluster(n_workers=1, threads_per_worker=1, processes=True,
                          host="127.0.0.1", dashboard_address=None) as cluster, \
                Client(cluster) as client:
            worker_env = client.submit(environment_value, pure=False).result()
            print(f"{args.files} files of {args.beats} beats, median of {args.rounds} rounds; "
                  f"MALLOC_TRIM_THRESHOLD_ here {environment_value()}, "
                  f"in the worker {worker_env}")
            ratios = []
            for kind in KINDS:
                here = timed(kind, paths, args.rounds)
                there = client.submit(timed, kind, paths, args.rounds, pure=False).result()
                ratios.append(there / here)
                print(f"{kind:26} main {here * 1e3:7.2f} ms   worker {there * 1e3:7.2f} ms   "
                      f"ratio {there / here:5.2f}")
    return 0 if max(ratios) <= 1.5 else 1


if __name__ == "__main__":
    sys.exit(main())
