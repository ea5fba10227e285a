"""to_dataframe(): the columns as a pandas table, or a clear ImportError without pandas."""

import sys

import numpy as np
import pytest

import brindor


def test_the_table_holds_the_columns(fixture_files):
    pandas = pytest.importorskip("pandas")
    rec = brindor.read(fixture_files["listed"])
    table = rec.to_dataframe()
    assert isinstance(table, pandas.DataFrame)
    assert list(table.columns) == ["time_s", "rr_ms", "cls"]
    assert len(table) == len(rec)
    np.testing.assert_array_equal(table["time_s"].to_numpy(), rec.time_s)
    np.testing.assert_array_equal(table["rr_ms"].to_numpy(), rec.rr_ms)
    assert table["cls"].tolist() == rec.classes.tolist()

    # The table is the script's own: changing it leaves the recording as read.
    table.loc[0, "rr_ms"] = -1.0
    assert rec.rr_ms[0] == 100 * 7.8125


def test_an_empty_recording_gives_an_empty_table(fixture_files):
    pytest.importorskip("pandas")
    table = brindor.read(fixture_files["empty"]).to_dataframe()
    assert list(table.columns) == ["time_s", "rr_ms", "cls"]
    assert len(table) == 0


def test_without_pandas_the_error_says_what_is_missing(fixture_files, monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)  # import pandas now fails
    rec = brindor.read(fixture_files["listed"])
    with pytest.raises(ImportError, match="to_dataframe.*needs pandas") as raised:
        rec.to_dataframe()
    assert isinstance(raised.value.__cause__, ImportError)
