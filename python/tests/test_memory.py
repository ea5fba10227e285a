"""Reads one after another reuse their memory, whatever the C library is told to do with
freed memory: under Dask's MALLOC_TRIM_THRESHOLD_=65536 (which makes every large block
mapped anew from the system) a read must not fault in its megabytes of columns afresh."""

import os
import subprocess
import sys

import pytest

# A 200000-beat recording's columns alone are 4.6 MB: over a thousand pages of 4 KiB.
FAULTS_PER_READ_AT_MOST = 16

COUNT = """
import resource, sys
import brindor

path, all_beats = sys.argv[1], sys.argv[2] == "1"

def faults():
    return resource.getrusage(resource.RUSAGE_SELF).ru_minflt

for _ in range(2):  # what later reads reuse is set up by the first ones
    brindor.read(path, all_beats=all_beats).nn
start = faults()
for _ in range(5):
    rec = brindor.read(path, all_beats=all_beats)
    rec.nn
    del rec
print((faults() - start) / 5)
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="glibc's malloc settings")
@pytest.mark.parametrize("name, all_beats", [("max_beats", False), ("over_max_beats", True)])
def test_a_read_faults_in_no_fresh_memory_under_dasks_trim_threshold(fixture_files, name,
                                                                     all_beats):
    env = dict(os.environ, MALLOC_TRIM_THRESHOLD_="65536")
    run = subprocess.run(
        [sys.executable, "-c", COUNT, str(fixture_files[name]), "1" if all_beats else "0"],
        env=env, capture_output=True, text=True, timeout=120, check=True,
    )
    assert float(run.stdout) <= FAULTS_PER_READ_AT_MOST
