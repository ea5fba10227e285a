"""What read() gives, against what hrv2csv makes of the same file: the beats, the header
and patient fields, and the warnings, on every sample and every fixture."""

import math
from pathlib import Path

import numpy as np
import pytest

import brindor
from hrv_cases import (
    FIXTURES,
    LISTED_CLASSES,
    LISTED_INITIALS,
    LISTED_INTERVALS,
    WRITABLE,
    cases,
    path_of,
)
from texts import info_fields, interval_text


@pytest.mark.parametrize("case", cases(FIXTURES))
def test_columns_are_the_stored_beats_and_their_exact_products(case, fixture_files):
    rec = brindor.read(path_of(case, fixture_files))
    n = len(rec)
    columns = {
        "rr_ms": np.float64,
        "time_s": np.float64,
        "classes": np.dtype("<U1"),
        "raw_intervals": np.uint16,
        "raw_classes": np.uint8,
    }
    for name, dtype in columns.items():
        column = getattr(rec, name)
        assert column.dtype == dtype, name
        assert column.shape == (n,), name

    # The calibration is a float; every product with a 9-bit interval, and every running sum
    # of them times it, is exact in a double, so NumPy must give the very same values.
    unit = rec.header["ms_per_rr_unit"]
    raw = rec.raw_intervals.astype(np.int64)
    with np.errstate(invalid="ignore"):
        expected_ms = raw.astype(np.float64) * unit
        expected_s = np.cumsum(raw).astype(np.float64) * unit / 1000.0
    np.testing.assert_array_equal(rec.rr_ms, expected_ms)
    np.testing.assert_array_equal(rec.time_s, expected_s)

    assert rec.raw_intervals.max(initial=0) <= 511
    initials = list(rec.class_names)
    assert rec.classes.tolist() == [initials[c] for c in rec.raw_classes]


@pytest.mark.parametrize("case", cases(WRITABLE))
def test_columns_match_the_series_hrv2csv_writes(case, fixture_files, hrv2csv):
    path = path_of(case, fixture_files)
    rec = brindor.read(path)
    run = hrv2csv.run("-o", "-", "--format", "time-rr", "--full-names", path)
    assert run.returncode == 0, run.stderr
    rows = [line.split("\t") for line in run.stdout.decode().splitlines()]
    assert len(rows) == len(rec)
    if not rows:
        return
    times, intervals, names = zip(*rows)

    # An interval's value depends on its stored 9 bits alone: one text for each.
    ms_of = dict(zip(rec.raw_intervals.tolist(), rec.rr_ms.tolist()))
    text_of = {raw: interval_text(ms) for raw, ms in ms_of.items()}
    assert list(intervals) == [text_of[raw] for raw in rec.raw_intervals.tolist()]
    assert list(names) == [rec.class_names[c] for c in rec.classes.tolist()]
    # The text has 7 decimals of a second; time_s is the exact sum in a double.
    written = np.array([float(t) for t in times])
    assert np.allclose(rec.time_s, written, rtol=1e-15, atol=5.01e-8, equal_nan=True)


@pytest.mark.parametrize("case", cases(FIXTURES))
def test_header_and_patient_fields_are_those_hrv2csv_shows(case, fixture_files, hrv2csv):
    path = path_of(case, fixture_files)
    rec = brindor.read(path)
    run = hrv2csv.run("--info", path)
    assert run.returncode == 0, run.stderr
    fields = info_fields(run.stdout)

    assert [name for name, _ in fields] == list(rec.header) + list(rec.patient)
    for name, shown in fields[: len(rec.header)]:
        value = rec.header[name]
        if type(value) is str:
            assert value == shown.decode("utf-8"), name
        elif type(value) is int:
            assert value == int(shown), name
        elif shown == b"NAN":
            assert math.isnan(value), name
        elif shown == b"INF":
            assert math.isinf(value), name
        else:
            # Shown with 15 significant digits: enough to give back the stored float.
            assert np.float32(value) == np.float32(float(shown)), name
    # hrv2csv decodes the texts with its own decoder, Python with its codec: the same
    # characters.
    for name, shown in fields[len(rec.header) :]:
        assert rec.patient[name] == shown.decode("utf-8"), name
        assert rec.patient_bytes[name].decode("cp932", "replace") == rec.patient[name], name


@pytest.mark.parametrize("case", cases(FIXTURES))
def test_warnings_are_those_hrv2csv_prints(case, fixture_files, hrv2csv):
    path = path_of(case, fixture_files)
    assert brindor.read(path).warnings == hrv2csv.warnings(path)


def test_listed_beats_and_texts_are_read_as_described(fixture_files):
    rec = brindor.read(fixture_files["listed"])
    # The marker record between beats is no beat; the unused bits 9-12 are not interval.
    assert rec.raw_intervals.tolist() == LISTED_INTERVALS
    assert rec.raw_classes.tolist() == LISTED_CLASSES
    assert rec.classes.tolist() == LISTED_INITIALS
    assert rec.rr_ms.tolist() == [i * 7.8125 for i in LISTED_INTERVALS]
    assert rec.time_s[-1] == sum(LISTED_INTERVALS) * 7.8125 / 1000
    assert rec.warnings == []

    assert rec.header["creator_name"] == "tests"
    assert rec.header["modifier_name"] == "テスト"
    assert rec.header["heading_size"] == 124
    assert rec.header["ms_per_rr_unit"] == 7.8125
    assert rec.patient["p_name"] == "日本 表"
    assert rec.patient["doc"] == "line one\nline two"
    assert rec.patient["city"] == "bad \ufffd byte"
    assert rec.patient["id"] == "abc"  # up to the NUL, as the CSV writes it
    assert rec.patient["age"] == "62"
    assert rec.patient["report"] == ""
    assert rec.patient_bytes["p_name"] == "日本 表".encode("cp932")
    assert rec.patient_bytes["city"] == b"bad \x81 byte"


@pytest.mark.parametrize(
    "name, expected_ms",
    [
        # A NaN calibration is a value the CSV writes (+NAN); so is an infinity times a
        # nonzero interval. A signalling NaN, and an infinity times 0, are the invalid
        # operation: NaN here, and no file from any writer.
        ("nan", [math.nan] * 10),
        ("signalling_nan", [math.nan] * 10),
        ("inf_and_zero_interval", [math.inf] * 3 + [math.nan] + [math.inf] * 6),
        ("minus_inf", [-math.inf] * 4),
        ("minus_zero", [0.0] * 10),
    ],
)
def test_calibrations_that_are_not_numbers(name, expected_ms, fixture_files):
    rec = brindor.read(fixture_files[name])
    np.testing.assert_array_equal(rec.rr_ms, expected_ms)


def test_a_recording_of_more_than_max_beats_keeps_the_first_and_warns(fixture_files, hrv2csv):
    rec = brindor.read(fixture_files["over_max_beats"])
    assert len(rec) == brindor.MAX_BEATS == 200000
    # The lengths from every beat, as hrv2csv --all-beats times them.
    every = hrv2csv.run("--all-beats", "--format", "time-rr", "-o", "-",
                        fixture_files["over_max_beats"])
    assert every.returncode == 0
    last_s = float(every.stdout.splitlines()[-1].split(b"\t")[0])

    def clock(seconds):
        s = round(seconds)
        return f"{s // 3600}:{s // 60 % 60:02}:{s % 60:02}"

    assert rec.warnings == [
        f"warning: 200003 beats ({clock(last_s)}); only the first 200000 "
        f"({clock(rec.time_s[-1])}) were converted; --all-beats converts every beat"
    ]

    exactly = brindor.read(fixture_files["max_beats"])
    assert len(exactly) == 200000
    assert exactly.warnings == []


def test_an_empty_file_is_a_recording_without_beats(fixture_files):
    rec = brindor.read(fixture_files["empty"])
    assert len(rec) == 0
    assert rec.rr_ms.shape == rec.classes.shape == rec.raw_classes.shape == (0,)
    assert rec.warnings == [
        "warning: does not look like an R-R data file; converted all the same",
        "warning: empty file; converted as a recording without beats",
    ]
    assert set(rec.patient.values()) == {""}
    assert rec.header["ms_per_rr_unit"] == 0.0


def test_the_columns_cannot_be_changed_in_place(fixture_files):
    # They are the recording that write() writes: a change must go to a copy.
    rec = brindor.read(fixture_files["listed"])
    for name in ("rr_ms", "time_s", "classes", "raw_intervals", "raw_classes"):
        column = getattr(rec, name)
        with pytest.raises(ValueError):
            column[0] = column[1]
        with pytest.raises(ValueError):
            column.setflags(write=True)
        assert getattr(rec, name) is column  # built once, not per access


def test_path_arguments_of_every_kind_read_the_same_file(fixture_files):
    path = fixture_files["listed"]
    expected = brindor.read(str(path))
    for arg in (path, bytes(path), str(path)):
        rec = brindor.read(arg)
        assert rec.path == (bytes(path) if isinstance(arg, bytes) else str(path))
        np.testing.assert_array_equal(rec.raw_intervals, expected.raw_intervals)


@pytest.mark.parametrize("name", ["日本語の記録 ☃.hrv", "Ärzte\tliste.hrv"])
def test_non_ascii_paths(name, fixture_files, tmp_path):
    path = tmp_path / name
    path.write_bytes(fixture_files["listed"].read_bytes())
    for arg in (path, str(path), bytes(path)):
        assert brindor.read(arg).raw_intervals.tolist() == LISTED_INTERVALS


def test_a_name_that_is_no_utf8_is_read_by_its_bytes(fixture_files, tmp_path):
    path = bytes(tmp_path) + b"/\xff\xfe-\x93\xfa.hrv"
    with open(path, "wb") as f:
        f.write(fixture_files["listed"].read_bytes())
    for arg in (path, Path(path.decode("utf-8", "surrogateescape"))):
        assert brindor.read(arg).raw_intervals.tolist() == LISTED_INTERVALS
