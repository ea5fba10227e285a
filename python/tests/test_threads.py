"""Threads: reads and writes run side by side without the interpreter, and give what they
give one at a time."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np

import brindor

COLUMNS = ("rr_ms", "time_s", "classes", "raw_intervals", "raw_classes")


def test_reading_one_file_from_several_threads_at_once(fixture_files):
    path = fixture_files["over_max_beats"]
    expected = brindor.read(path)
    with ThreadPoolExecutor(max_workers=8) as pool:
        recordings = list(pool.map(brindor.read, [path] * 32))
    for rec in recordings:
        for name in COLUMNS:
            np.testing.assert_array_equal(getattr(rec, name), getattr(expected, name))
        assert rec.warnings == expected.warnings
        assert rec.header == expected.header


def test_reading_different_files_from_several_threads_at_once(fixture_files):
    names = ["listed", "max_beats", "cut_in_beats", "nan", "empty", "over_max_beats"]
    expected = {n: brindor.read(fixture_files[n]) for n in names}
    with ThreadPoolExecutor(max_workers=6) as pool:
        got = list(pool.map(lambda n: (n, brindor.read(fixture_files[n])), names * 6))
    for name, rec in got:
        for column in COLUMNS:
            np.testing.assert_array_equal(getattr(rec, column), getattr(expected[name], column))
        assert rec.patient == expected[name].patient


def test_writing_from_several_threads_at_once(fixture_files, tmp_path):
    recordings = [brindor.read(fixture_files[n]) for n in ("listed", "max_beats")]
    jobs = [(i, rec, fmt) for i in range(4) for rec in recordings for fmt in brindor.FORMATS]
    for _, rec, fmt in jobs[: len(recordings) * len(brindor.FORMATS)]:
        rec.write(tmp_path / f"expected-{id(rec)}-{fmt}", fmt)

    def write(job):
        i, rec, fmt = job
        rec.write(tmp_path / f"{i}-{id(rec)}-{fmt}", fmt)

    with ThreadPoolExecutor(max_workers=8) as pool:
        list(pool.map(write, jobs))
    for i, rec, fmt in jobs:
        written = (tmp_path / f"{i}-{id(rec)}-{fmt}").read_bytes()
        assert written == (tmp_path / f"expected-{id(rec)}-{fmt}").read_bytes()
