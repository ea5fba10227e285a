"""A Recording pickles as its path, its file's bytes and whether every beat was read: it is
the same recording again in another process, read from those bytes without any file."""

import pickle
import shutil

import numpy as np
import pytest

import brindor

COLUMNS = ("rr_ms", "time_s", "classes", "raw_intervals", "raw_classes", "nn")


def assert_same_recording(got, expected):
    assert got.path == expected.path
    assert len(got) == len(expected)
    for name in COLUMNS:
        np.testing.assert_array_equal(getattr(got, name), getattr(expected, name))
    assert got.header.keys() == expected.header.keys()
    for key, value in expected.header.items():
        # A NaN calibration is a NaN again (as a float it equals nothing).
        assert got.header[key] == value or (value != value and got.header[key] != got.header[key])
    assert got.patient_bytes == expected.patient_bytes
    assert got.warnings == expected.warnings


@pytest.mark.parametrize(
    "name, all_beats",
    [("listed", False), ("cut_in_beats", False), ("signalling_nan", False), ("empty", False),
     ("patient_past_end", False), ("over_max_beats", False), ("over_max_beats", True)],
)
def test_a_pickled_recording_comes_back_without_its_file(fixture_files, tmp_path, name,
                                                         all_beats):
    path = tmp_path / "moved.hrv"
    shutil.copyfile(fixture_files[name], path)
    rec = brindor.read(path, all_beats=all_beats)
    data = pickle.dumps(rec)
    assert path.read_bytes() in data  # the file itself, not a digest of it
    path.unlink()  # unpickling touches no file

    back = pickle.loads(data)
    assert isinstance(back, brindor.Recording)
    assert_same_recording(back, rec)
    if name == "over_max_beats" and not all_beats:
        with pytest.raises(ValueError):
            back.summary()
    else:
        assert back.summary() == rec.summary()
        assert back.segments().equals(rec.segments())
    # And again: the bytes travel on.
    assert_same_recording(pickle.loads(pickle.dumps(back)), rec)


def test_an_unpickled_recording_writes_what_the_original_writes(fixture_files, tmp_path):
    rec = brindor.read(fixture_files["over_max_beats"], all_beats=True)
    back = pickle.loads(pickle.dumps(rec))
    for fmt in brindor.FORMATS:
        rec.write(tmp_path / f"original.{fmt}", fmt)
        back.write(tmp_path / f"unpickled.{fmt}", fmt)
        original = (tmp_path / f"original.{fmt}").read_bytes()
        assert (tmp_path / f"unpickled.{fmt}").read_bytes() == original


def test_an_unpickled_recording_never_writes_over_the_file_its_path_names(fixture_files,
                                                                          tmp_path):
    path = tmp_path / "rec.hrv"
    shutil.copyfile(fixture_files["listed"], path)
    back = pickle.loads(pickle.dumps(brindor.read(path)))
    link = tmp_path / "link.hrv"
    link.symlink_to(path)
    for target in (path, link):
        with pytest.raises(FileExistsError):
            back.write(target)
    assert path.read_bytes() == fixture_files["listed"].read_bytes()
