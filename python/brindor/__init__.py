"""R-R data files (.hrv) of Holter recordings as NumPy arrays.

>>> import brindor
>>> rec = brindor.read("rec01.hrv")
>>> rec.rr_ms, rec.time_s, rec.classes       # one entry per beat
>>> rec.write("rec01.time-rr.txt", "time-rr")
>>> rec.summary()["rmssd_ms"], rec.segments()  # its heart-rate variability
>>> brindor.summary_table(["rec01.hrv", "rec02.hrv"])

read() takes a recording the way the hrv2csv converter reads it, and Recording.write()
writes the very bytes hrv2csv writes: the module binds the converter's own reader and
writers, and its HRV analysis is the one hrv2csv --summary writes.
"""

import os
from concurrent.futures import ThreadPoolExecutor

from ._brindor import (
    FORMATS,
    MAX_BEATS,
    NotRegularFileError,
    Recording,
    _analyse,
    _from_bytes,
)
from ._brindor import read as _read

__all__ = ["FORMATS", "MAX_BEATS", "NotRegularFileError", "Recording", "read", "summary_table"]

# The columns of Recording.summary(), in order; summary_table() puts `file` before them.
_SUMMARY_COLUMNS = (
    "patient_id",
    "start",
    "beats",
    "duration_s",
    *(f"count_{initial}" for initial in "NOVUSBKA"),
    "nn",
    "nn_pct",
    "mean_nn_ms",
    "sdnn_ms",
    "sdann_ms",
    "sdnn_index_ms",
    "rmssd_ms",
    "nn50",
    "pnn50_pct",
    "hrv_ti",
    "mean_hr_bpm",
    "spectral_segments",
    "vlf_ms2",
    "lf_ms2",
    "hf_ms2",
    "total_ms2",
    "lf_hf",
    "lf_nu",
    "hf_nu",
)

# The summary table's columns whose values are counts: pandas' nullable Int64, as an empty
# value (nn50, spectral_segments) would otherwise turn the whole column into floats.
_COUNT_COLUMNS = (
    "beats",
    *(f"count_{initial}" for initial in "NOVUSBKA"),
    "nn",
    "nn50",
    "spectral_segments",
)


def read(path, *, all_beats=False):
    return _read(path, all_beats=all_beats)


# A function of Python's own rather than the extension's, so that it pickles (by its name):
# Dask sends it to its workers, as in dask.bag.from_sequence(paths).map(brindor.read).
read.__doc__ = _read.__doc__


def summary_table(paths, *, workers=None):
    """summary_table(paths, *, workers=None) -> pandas.DataFrame

    The HRV summary of each recording file in `paths` (str, bytes or os.PathLike each),
    every beat read: one row per path in the order given, the columns of
    hrv2csv --summary with `file` first (the path as os.fspath() gives it), then those of
    Recording.summary(). Counts are pandas' nullable Int64, the other numbers float64
    (the library's doubles, NaN where empty), the texts str.

    The files are analysed side by side in `workers` threads (default: one per processor);
    the analysis runs without the interpreter. The first file that cannot be read raises
    as brindor.read() does (OSError subclasses with errno and filename).
    """
    import pandas

    paths = [os.fspath(p) for p in paths]
    if workers is None:
        workers = os.cpu_count() or 1
    if workers < 1:
        raise ValueError(f"workers must be at least 1, not {workers}")
    with ThreadPoolExecutor(max_workers=workers) as pool:
        rows = list(pool.map(_analyse, paths))
    frame = pandas.DataFrame.from_records(
        [{"file": p, **row} for p, row in zip(paths, rows)], columns=["file", *_SUMMARY_COLUMNS]
    )
    for name in frame.columns:
        if name in _COUNT_COLUMNS:
            frame[name] = frame[name].astype("Int64")
        elif name not in ("file", "patient_id", "start"):
            frame[name] = frame[name].astype("float64")
    return frame


def _unpickle(path, data, all_beats):
    """A pickled Recording (Recording.__reduce__), read from its file's bytes in memory."""
    return _from_bytes(path, data, all_beats)


# Named where scripts import them from, not in the private extension module.
Recording.__module__ = __name__
