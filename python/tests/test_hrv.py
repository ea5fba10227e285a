"""Recording.nn, summary(), segments() and summary_table(): the HRV library's values, checked
against the simple definitions computed here in NumPy, and their empty values."""

import math
import os
from pathlib import Path

import numpy as np
import pandas
import pytest

import brindor
from hrv_cases import FIXTURES, SAMPLES, cases, path_of

SUMMARY_COLUMNS = [
    "patient_id", "start", "beats", "duration_s",
    "count_N", "count_O", "count_V", "count_U", "count_S", "count_B", "count_K", "count_A",
    "nn", "nn_pct", "mean_nn_ms", "sdnn_ms", "sdann_ms", "sdnn_index_ms", "rmssd_ms", "nn50",
    "pnn50_pct", "hrv_ti", "mean_hr_bpm", "spectral_segments",
    "vlf_ms2", "lf_ms2", "hf_ms2", "total_ms2", "lf_hf", "lf_nu", "hf_nu",
]
SEGMENT_COLUMNS = [
    "segment", "start_s", "nn", "mean_nn_ms", "sdnn_ms", "rmssd_ms", "nn50", "pnn50_pct",
    "spectral", "vlf_ms2", "lf_ms2", "hf_ms2", "total_ms2", "lf_hf",
]
# Every field of the summary that needs an interval: empty without NN.
NEEDS_NN = ["mean_nn_ms", "sdnn_ms", "sdann_ms", "sdnn_index_ms", "rmssd_ms", "nn50",
            "pnn50_pct", "hrv_ti", "mean_hr_bpm", "vlf_ms2", "lf_ms2", "hf_ms2", "total_ms2",
            "lf_hf", "lf_nu", "hf_nu"]

# Hours of a synthetic rhythm with ectopic beats and artifacts: many segments, pairs broken
# by V, S and A beats, and a night.
SYNTHETIC = ("synth_beats = 30000\nseed = 11\nve_per_hour = 40\nsve_per_hour = 60\n"
             "artifacts_per_hour = 20\nstart_time = 23:30\n")


def close(a, b):
    return math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-12)


def numpy_nn(rec):
    """The NN mask by its definition, from the arrays alone."""
    normal = rec.classes == "N"
    nn = np.zeros(len(rec), dtype=bool)
    nn[1:] = normal[1:] & normal[:-1]
    with np.errstate(invalid="ignore"):
        return nn & np.isfinite(rec.rr_ms) & (rec.rr_ms > 0)


def numpy_stats(rr, nn):
    """nn, mean NN, SDNN, RMSSD, NN50, pNN50 of the NN beats `nn` (a mask over `rr`)."""
    x = rr[nn]
    d = np.diff(rr)[nn[1:] & nn[:-1]]
    return {
        "nn": int(nn.sum()),
        "mean_nn_ms": x.mean() if len(x) else None,
        "sdnn_ms": x.std(ddof=1) if len(x) >= 2 else None,
        "rmssd_ms": math.sqrt(np.mean(d**2)) if len(d) else None,
        "nn50": int((np.abs(d) > 50).sum()) if len(d) else None,
        "pnn50_pct": 100 * (np.abs(d) > 50).sum() / len(d) if len(d) else None,
    }


def assert_same(got, expected):
    for key, value in expected.items():
        if value is None or isinstance(value, (int, np.integer)):
            assert got[key] == value, key
        else:
            assert close(got[key], value), (key, got[key], value)


@pytest.fixture(scope="module")
def synthetic(mkhrv_program, tmp_path_factory):
    from conftest import Mkhrv

    return Mkhrv(mkhrv_program, tmp_path_factory.mktemp("hrv")).make(SYNTHETIC, "synth.hrv")


@pytest.fixture(params=[*(p.name for p in SAMPLES), "synthetic", "listed", "max_beats"])
def analysed(request, fixture_files, synthetic):
    name = request.param
    path = (synthetic if name == "synthetic" else fixture_files[name] if name in fixture_files
            else next(p for p in SAMPLES if p.name == name))
    return brindor.read(path, all_beats=True)


def test_the_summary_is_what_numpy_computes_from_the_arrays(analysed):
    rec = analysed
    s = rec.summary()
    assert list(s) == SUMMARY_COLUMNS
    nn = numpy_nn(rec)
    np.testing.assert_array_equal(rec.nn, nn)
    assert rec.nn.dtype == np.bool_
    assert_same(s, numpy_stats(rec.rr_ms, nn))
    counts = np.bincount(rec.raw_classes, minlength=8)
    assert [s[f"count_{c}"] for c in "NOVUSBKA"] == counts.tolist()
    assert s["beats"] == len(rec)
    assert s["duration_s"] == rec.time_s[-1]
    assert close(s["nn_pct"], 100 * nn.sum() / len(rec))
    if nn.any():
        bins = np.floor(rec.rr_ms[nn] * 128 / 1000).astype(int)
        assert close(s["hrv_ti"], nn.sum() / np.bincount(bins).max())
        assert close(s["mean_hr_bpm"], 60000 / rec.rr_ms[nn].mean())
    else:
        assert s["hrv_ti"] is None and s["mean_hr_bpm"] is None
    for key, value in s.items():
        assert value is None or type(value) is (str if key in ("patient_id", "start") else
                                                float if isinstance(value, float) else int)


@pytest.mark.parametrize("case", cases(FIXTURES))
def test_the_nn_mask_on_every_calibration_and_cut(case, fixture_files):
    """NaN, infinite, zero, negative and extreme calibrations, cut files, the table's end."""
    rec = brindor.read(path_of(case, fixture_files), all_beats=True)
    np.testing.assert_array_equal(rec.nn, numpy_nn(rec))
    assert rec.summary()["nn"] == rec.nn.sum()
    table = brindor.read(path_of(case, fixture_files))
    np.testing.assert_array_equal(table.nn, rec.nn[: len(table)])


@pytest.mark.parametrize("unit, nn", [
    ("4", [False, True, True, False, False, False]),
    *((u, [False] * 6) for u in ("nan", "snan", "inf", "-4", "0", "0x80000000")),
])
def test_no_beat_is_nn_without_a_calibration(mkhrv, unit, nn):
    # Beat 3 has an interval of 0, beat 4 is a V, beat 5 follows it.
    path = mkhrv.make("beats:\n200 N\n200 N\n200 N\n0 N\n200 V\n200 N\n",
                      ms_per_rr_unit=unit)
    rec = brindor.read(path)
    assert rec.nn.tolist() == nn
    assert rec.summary()["nn"] == sum(nn)


def test_the_segments_are_what_numpy_computes_from_the_arrays(analysed):
    rec = analysed
    table = rec.segments()
    assert list(table.columns) == SEGMENT_COLUMNS
    segment = np.floor(rec.time_s / 300)
    assert table["segment"].tolist() == list(range(int(segment[-1]) + 1))
    assert table["start_s"].tolist() == [300.0 * k for k in table["segment"]]
    nn = numpy_nn(rec)
    for row in table.itertuples():
        inside = segment == row.segment
        expected = numpy_stats(rec.rr_ms, nn & inside)
        got = {k: (None if pandas.isna(v) else v) for k, v in row._asdict().items()}
        assert_same(got, expected)
        x = rec.rr_ms[nn & inside]
        assert row.spectral == (len(x) >= 2 and x.sum() >= 240000)
        assert pandas.isna(row.lf_ms2) != row.spectral
    s = rec.summary()
    assert table["nn"].sum() == s["nn"]
    assert s["spectral_segments"] == table["spectral"].sum()
    with_two = table[table["nn"] >= 2]
    if len(with_two) >= 2:
        assert close(s["sdann_ms"], with_two["mean_nn_ms"].std(ddof=1))
        assert close(s["sdnn_index_ms"], with_two["sdnn_ms"].mean())
    if s["spectral_segments"]:
        spectral = table[table["spectral"]]
        for band in ("vlf_ms2", "lf_ms2", "hf_ms2", "total_ms2"):
            assert close(s[band], spectral[band].mean())


def test_a_recording_and_the_analysis_of_its_file_agree(analysed):
    """Recording.summary() analyses the beats read; summary_table() the file as
    hrv2csv --summary does: the same library, the same doubles."""
    expected = analysed.summary()
    row = brindor.summary_table([analysed.path]).iloc[0]
    assert row["file"] == analysed.path
    for key, value in expected.items():
        assert (pandas.isna(row[key]) if value is None else row[key] == value), key


def test_the_dtypes_of_the_tables(synthetic):
    table = brindor.read(synthetic).segments()
    assert {c: str(t) for c, t in table.dtypes.items()} == {
        **{c: "float64" for c in SEGMENT_COLUMNS},
        "segment": "Int64", "nn": "Int64", "nn50": "Int64", "spectral": "bool",
    }
    summary = brindor.summary_table([synthetic])
    counts = {"beats", "nn", "nn50", "spectral_segments", *(f"count_{c}" for c in "NOVUSBKA")}
    assert {c: str(t) for c, t in summary.dtypes.items()} == {
        "file": "object", "patient_id": "object", "start": "object",
        **{c: "Int64" if c in counts else "float64" for c in SUMMARY_COLUMNS[2:]},
    }


SPECTRAL = ["vlf_ms2", "lf_ms2", "hf_ms2", "total_ms2", "lf_hf", "lf_nu", "hf_nu"]
PAIRS = ["rmssd_ms", "nn50", "pnn50_pct"]

# What each recording lacks, and so leaves empty (None); every other value is there.
EMPTY_CASES = [
    # No beat: only the texts, the counts and nn.
    ("no_beats", "beats:\n", {}, {"beats": 0, "nn": 0},
     ["nn_pct", "duration_s", "spectral_segments", *NEEDS_NN], 0),
    # A calibration that is NaN: every beat counted, none NN, no time.
    ("nan", "beats:\n200 N\n200 N\n200 N\n", {"ms_per_rr_unit": "nan"},
     {"beats": 3, "count_N": 3, "nn": 0, "nn_pct": 0.0},
     ["duration_s", "spectral_segments", *NEEDS_NN], 0),
    # One NN interval: a mean but no SD, no pair, no spectrum.
    ("one_nn", "ms_per_rr_unit = 4\nbeats:\n200 N\n200 N\n", {},
     {"nn": 1, "mean_nn_ms": 800.0, "mean_hr_bpm": 75.0, "hrv_ti": 1.0, "spectral_segments": 0,
      "duration_s": 1.6},
     ["sdnn_ms", "sdann_ms", "sdnn_index_ms", *PAIRS, *SPECTRAL], 1),
    # |d| of exactly 50 ms is no NN50; a V beat removes its interval and the next one.
    ("fifty", "ms_per_rr_unit = 5\nbeats:\n200 N\n200 N\n210 N\n250 V\n200 N\n200 N\n", {},
     {"nn": 3, "nn50": 0, "pnn50_pct": 0.0, "rmssd_ms": 50.0, "count_V": 1},
     ["sdann_ms", *SPECTRAL], 1),
]


@pytest.mark.parametrize("name, description, settings, known, empty, rows",
                         EMPTY_CASES, ids=[c[0] for c in EMPTY_CASES])
def test_empty_values_are_none_and_nan(mkhrv, name, description, settings, known, empty, rows):
    path = mkhrv.make(description, **settings)
    rec = brindor.read(path)
    s = rec.summary()
    for key, value in known.items():
        assert s[key] == value, key
    assert [k for k, v in s.items() if v is None] == [k for k in SUMMARY_COLUMNS if k in empty]
    table = rec.segments()
    assert list(table.columns) == SEGMENT_COLUMNS
    assert len(table) == rows
    if rows:
        assert pandas.isna(table["sdnn_ms"][0]) == (s["sdnn_ms"] is None)
        assert (table["nn50"][0] is pandas.NA) == (s["nn50"] is None)
        assert pandas.isna(table["lf_hf"][0]) and not table["spectral"][0]
    row = brindor.summary_table([path]).iloc[0]
    for key, value in s.items():
        assert (pandas.isna(row[key]) if value is None else row[key] == value), key


def test_the_texts_are_the_patient_fields_decoded_from_cp932(mkhrv):
    cases = [
        # testdt, st_tim, start
        ("2024/01/02", "10:11", "2024/01/02 10:11"),
        ("", "10:11", " 10:11"),
        ("2024/01/02", "", "2024/01/02 "),
        ("", "", ""),
        (r"\x93\xfa", r"bad \x81", "\u65e5 bad \ufffd"),
    ]
    for testdt, st_tim, start in cases:
        path = mkhrv.make(f"testdt = {testdt}\nst_tim = {st_tim}\n"
                          r"id = \x83\x65 \x81" "\nbeats:\n100 N\n")
        s = brindor.read(path).summary()
        assert s["start"] == start
        assert s["patient_id"] == b"\x83\x65 \x81".decode("cp932", "replace")
        assert brindor.summary_table([path])["start"][0] == start


def test_without_all_beats_a_recording_whose_tail_was_left_out_is_not_analysed(fixture_files):
    path = fixture_files["over_max_beats"]
    rec = brindor.read(path)
    assert len(rec) == brindor.MAX_BEATS
    with pytest.raises(ValueError, match="all_beats=True"):
        rec.summary()
    with pytest.raises(ValueError, match="all_beats=True"):
        rec.segments()
    # Exactly MAX_BEATS beats leave nothing out: analysed without all_beats.
    whole = brindor.read(fixture_files["max_beats"])
    assert whole.summary() == brindor.read(fixture_files["max_beats"], all_beats=True).summary()


def test_every_beat_past_the_table(fixture_files, hrv2csv, tmp_path):
    path = fixture_files["over_max_beats"]
    table = brindor.read(path)
    rec = brindor.read(path, all_beats=True)
    assert len(rec) == 200003
    assert rec.warnings == []
    assert "200000" in table.warnings[-1]
    for name in ("rr_ms", "time_s", "classes", "raw_intervals", "raw_classes", "nn"):
        column = getattr(rec, name)
        assert len(column) == 200003
        np.testing.assert_array_equal(column[:200000], getattr(table, name))
    unit = rec.header["ms_per_rr_unit"]
    assert rec.time_s[-1] == int(rec.raw_intervals.astype(np.int64).sum()) * unit / 1000
    assert len(rec.to_dataframe()) == 200003
    assert rec.summary()["beats"] == 200003
    assert rec.summary()["nn"] == rec.nn.sum()
    for fmt in brindor.FORMATS:
        rec.write(tmp_path / f"module.{fmt}", fmt)
        run = hrv2csv.run("--all-beats", "--format", fmt, "-o", tmp_path / f"cli.{fmt}", path)
        assert run.returncode == 0, run.stderr
        assert (tmp_path / f"module.{fmt}").read_bytes() == (tmp_path / f"cli.{fmt}").read_bytes()


def test_summary_table_keeps_the_order_of_the_paths(fixture_files, synthetic, tmp_path):
    paths = [synthetic, str(SAMPLES[0]), os.fsencode(fixture_files["listed"]),
             fixture_files["empty"], synthetic, SAMPLES[-1]]
    for workers in (None, 1, 3):
        table = brindor.summary_table(iter(paths), workers=workers)
        assert list(table.columns) == ["file", *SUMMARY_COLUMNS]
        assert table["file"].tolist() == [os.fspath(p) for p in paths]
        assert list(table.index) == list(range(len(paths)))
        for i, p in enumerate(paths):
            expected = brindor.read(p, all_beats=True).summary()
            for key, value in expected.items():
                got = table[key][i]
                assert (pandas.isna(got) if value is None else got == value), (p, key)
    empty = brindor.summary_table([])
    assert list(empty.columns) == ["file", *SUMMARY_COLUMNS] and len(empty) == 0


def test_summary_table_raises_for_a_file_it_cannot_read(fixture_files, tmp_path):
    missing = tmp_path / "missing.hrv"
    with pytest.raises(FileNotFoundError) as e:
        brindor.summary_table([fixture_files["listed"], missing])
    assert e.value.filename == os.fspath(missing)
    with pytest.raises(IsADirectoryError):
        brindor.summary_table([tmp_path])
    with pytest.raises(ValueError):
        brindor.summary_table([fixture_files["listed"]], workers=0)


def test_the_three_front_ends_agree(fixture_files, synthetic, hrv2csv, tmp_path):
    """hrv2csv --summary/--segments writes, to 4 decimals, the doubles that Python gives for
    the same files (the window's tables are the same writer's bytes: see its tests)."""
    import csv
    import io

    paths = [str(synthetic), str(fixture_files["listed"]), *map(str, SAMPLES)]
    run = hrv2csv.run("--summary", tmp_path / "s.csv", "--segments", tmp_path / "g.csv", *paths)
    assert run.returncode == 0, run.stderr
    rows = list(csv.DictReader(io.StringIO((tmp_path / "s.csv").read_text(encoding="utf-8"))))
    segments = list(csv.DictReader(io.StringIO((tmp_path / "g.csv").read_text(encoding="utf-8"))))
    table = brindor.summary_table(paths)
    assert [r["file"] for r in rows] == paths == list(table["file"])

    def same(text, value):
        if value is None or (isinstance(value, float) and math.isnan(value)) or value is pandas.NA:
            return text == ""
        if isinstance(value, (bool, np.bool_)):
            return text == str(int(value))
        if isinstance(value, (int, np.integer)):
            return text == str(value)
        if isinstance(value, str):
            return text == value
        return text == f"{value:.4f}" or (text == "0.0000" and f"{value:.4f}" == "-0.0000")

    for path, row in zip(paths, rows):
        rec = brindor.read(path, all_beats=True)
        for key, value in rec.summary().items():
            assert same(row[key], value), (path, key, row[key], value)
        mine = [r for r in segments if r["file"] == path]
        frame = rec.segments()
        assert len(mine) == len(frame)
        for r, (_, g) in zip(mine, frame.iterrows()):
            for key in frame.columns:
                value = g[key]
                value = None if pandas.isna(value) else value
                assert same(r[key], value), (path, key, r[key], value)
