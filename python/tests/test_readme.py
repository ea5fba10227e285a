"""The README's Python examples compute what they say: the HRV summary of a recording whose
NN intervals are known, and the Dask recipe on a cluster of worker processes."""

import math
import os
import pickle
import re
from pathlib import Path

import numpy as np
import pandas
import pytest

import brindor

README = Path(__file__).resolve().parents[2] / "README.md"

# Units of 4 ms. NN intervals: beats 1, 2, 5, 6 and 9 (840, 760, 820, 780, 880 ms); beat 0
# has no beat before it, beats 4 and 8 follow a V and an A. Next to each other: 1-2 and 5-6.
BEATS = """ms_per_rr_unit = 4
beats:
200 N
210 N
190 N
150 V
250 N
205 N
195 N
100 A
200 N
220 N
"""
NN_BEATS = [1, 2, 5, 6, 9]


def examples():
    text = README.read_text()
    python = text[text.index("\n## Python\n"):]
    python = python[: python.index("\n## ", 1)]
    return re.findall(r"```python\n(.*?)```", python, re.S)


def run(code, **names):
    names = dict(names)
    exec(compile(code, str(README), "exec"), names)
    return names


def test_the_summary_example_gives_mean_nn_sdnn_and_rmssd(mkhrv, monkeypatch, capsys):
    path = mkhrv.make(BEATS)
    monkeypatch.chdir(README.parent)
    code = examples()[0].replace('"samples/rec01-day.hrv"', repr(str(path)), 1)
    # Not one NN pair long enough for a spectrum: LF/HF is empty, which :.2f cannot print.
    code = code.replace(", LF/HF {s['lf_hf']:.2f}", "")
    names = run(code)
    s = names["s"]
    assert s["mean_nn_ms"] == 816.0
    assert math.isclose(s["sdnn_ms"], math.sqrt(9120 / 4))
    assert math.isclose(s["rmssd_ms"], math.sqrt((80**2 + 40**2) / 2))
    assert s["lf_hf"] is None
    assert np.flatnonzero(names["rec"].nn).tolist() == NN_BEATS
    assert names["nn_ms"].tolist() == [840, 760, 820, 780, 880]
    assert len(names["segments"]) == 1
    assert "5 NN: mean 816.0 ms" in capsys.readouterr().out


def test_the_summary_example_runs_on_a_sample(monkeypatch, capsys):
    monkeypatch.chdir(README.parent)
    names = run(examples()[0])
    assert re.fullmatch(
        r"\d+ NN: mean [\d.]+ ms, SDNN [\d.]+ ms, RMSSD [\d.]+ ms, LF/HF [\d.]+\n",
        capsys.readouterr().out,
    )
    assert names["table"]["file"].tolist() == ["samples/rec01-day.hrv", "samples/rec02-night.hrv"]


@pytest.fixture(scope="module")
def cohort(mkhrv_program, tmp_path_factory):
    """200 recordings, each of its own: short synthetic rhythms, a few with their quirks."""
    from conftest import Mkhrv

    maker = Mkhrv(mkhrv_program, tmp_path_factory.mktemp("cohort"))
    paths = []
    for i in range(200):
        description = f"synth_beats = {300 + 37 * i}\nseed = {i + 1}\nve_per_hour = 200\n"
        settings = {}
        if i == 17:  # a calibration that is NaN: counted beats, no NN
            description, settings = "beats:\n200 N\n200 N\n200 N\n", {"ms_per_rr_unit": "nan"}
        paths.append(str(maker.make(description, f"r{i:03}.hrv", **settings)))
    paths.append(str(maker.make("beats:\n", "no_beats.hrv")))
    return paths


# Debian's tornado under Debian's distributed: a deprecation inside them, nothing of ours.
@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
def test_the_dask_recipe_gives_the_summary_table_on_two_worker_processes(cohort, monkeypatch):
    distributed = pytest.importorskip("dask.distributed")
    code = examples()[1].replace('sorted(glob.glob("samples/*.hrv"))', "given_paths")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        names = run(code, given_paths=cohort)
        table = names["table"]
        # The rows came from both workers.
        assert len(client.scheduler_info()["workers"]) == 2
        # Recordings themselves travel: read in a worker, pickled back here, and the other
        # way round (the worker reads nothing: the bytes came with it).
        remote = client.submit(brindor.read, cohort[5], pure=False).result()
        local = brindor.read(cohort[5])
        np.testing.assert_array_equal(remote.rr_ms, local.rr_ms)
        sent = client.scatter(pickle.loads(pickle.dumps(local)))
        assert client.submit(lambda r: r.summary(), sent).result() == local.summary()
    pandas.testing.assert_frame_equal(table, brindor.summary_table(cohort))
    assert table["file"].tolist() == cohort
    assert table["beats"].tolist()[:3] == [300, 337, 374]
    assert pandas.isna(table["mean_nn_ms"][17]) and table["nn"][17] == 0
    assert os.path.basename(table["file"].iloc[-1]) == "no_beats.hrv"
