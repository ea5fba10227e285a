"""write() and to_csv(): the bytes hrv2csv writes for every format and option, and its
guarantees: a failed write leaves no file and the old one as it was, and the file that was
read is never written."""

import errno
import os
import socket
import threading
from pathlib import Path

import pytest

import brindor
from hrv_cases import NOT_WRITABLE, WRITABLE, cases, path_of

OPTIONS = [
    pytest.param(fmt, full_names, patient, id=f"{fmt}-full_names={full_names}-patient={patient}")
    for fmt in brindor.FORMATS
    for full_names in (False, True)
    for patient in (True, False)
]


@pytest.mark.parametrize("fmt, full_names, patient", OPTIONS)
@pytest.mark.parametrize("case", cases(WRITABLE))
def test_write_gives_the_bytes_of_hrv2csv(case, fmt, full_names, patient, fixture_files,
                                          hrv2csv, tmp_path):
    source = path_of(case, fixture_files)
    ours = tmp_path / "ours"
    theirs = tmp_path / "theirs"
    brindor.read(source).write(ours, fmt, full_names=full_names, patient=patient)
    run = hrv2csv.convert(source, theirs, fmt, full_names, patient)
    assert run.returncode == 0, run.stderr
    assert ours.read_bytes() == theirs.read_bytes()


@pytest.mark.parametrize("full_names", [False, True])
@pytest.mark.parametrize("patient", [True, False])
def test_to_csv_is_write_as_csv(full_names, patient, fixture_files, tmp_path):
    rec = brindor.read(fixture_files["listed"])
    rec.to_csv(tmp_path / "keywords.csv", full_names=full_names, patient=patient)
    rec.to_csv(tmp_path / "positional.csv", full_names, patient)
    rec.write(tmp_path / "write.csv", "csv", full_names=full_names, patient=patient)
    expected = (tmp_path / "write.csv").read_bytes()
    assert (tmp_path / "keywords.csv").read_bytes() == expected
    assert (tmp_path / "positional.csv").read_bytes() == expected


def test_an_existing_file_is_replaced_whole(fixture_files, hrv2csv, tmp_path):
    source = fixture_files["listed"]
    target = tmp_path / "out.csv"
    target.write_bytes(b"x" * 100_000)  # longer than the output
    brindor.read(source).to_csv(target)
    hrv2csv.convert(source, tmp_path / "theirs.csv")
    assert target.read_bytes() == (tmp_path / "theirs.csv").read_bytes()


@pytest.mark.parametrize("fmt", brindor.FORMATS)
@pytest.mark.parametrize("case", NOT_WRITABLE, ids=str)
def test_an_invalid_operation_raises_and_leaves_no_file(case, fmt, fixture_files, hrv2csv,
                                                        tmp_path):
    rec = brindor.read(fixture_files[case.name])
    target = tmp_path / "out"
    with pytest.raises(ValueError, match="^invalid floating-point operation$"):
        rec.write(target, fmt)
    assert list(tmp_path.iterdir()) == []  # neither the target nor a temporary

    target.write_bytes(b"old")
    with pytest.raises(ValueError, match="^invalid floating-point operation$"):
        rec.write(target, fmt, full_names=True, patient=False)
    if fmt == "csv":
        with pytest.raises(ValueError, match="^invalid floating-point operation$"):
            rec.to_csv(target)
    assert target.read_bytes() == b"old"
    assert list(tmp_path.iterdir()) == [target]

    # hrv2csv refuses the same recordings.
    assert hrv2csv.convert(fixture_files[case.name], tmp_path / "theirs", fmt).returncode == 1
    assert not (tmp_path / "theirs").exists()


def _same_path(folder, source):
    return source


def _other_spelling(folder, source):
    return folder / "." / ".." / folder.name / source.name


def _hard_link(folder, source):
    link = folder / "link.csv"
    os.link(source, link)
    return link


def _symbolic_link(folder, source):
    link = folder / "symlink.csv"
    link.symlink_to(source.name)
    return link


def _renamed(folder, source):
    # The recording is its file, not its name: moved away, it is still refused.
    moved = folder / "moved.csv"
    source.rename(moved)
    return moved


def _as_bytes(folder, source):
    return bytes(source)


@pytest.mark.parametrize(
    "name_it",
    [_same_path, _other_spelling, _hard_link, _symbolic_link, _renamed, _as_bytes],
    ids=lambda f: f.__name__.strip("_"),
)
def test_the_file_that_was_read_is_never_written(name_it, fixture_files, tmp_path):
    source = tmp_path / "rec.hrv"
    original = fixture_files["listed"].read_bytes()
    source.write_bytes(original)
    rec = brindor.read(source)
    target = name_it(tmp_path, source)
    before = sorted(os.listdir(tmp_path))

    for fmt in brindor.FORMATS:
        with pytest.raises(FileExistsError) as raised:
            rec.write(target, fmt)
        error = raised.value
        assert error.errno == errno.EEXIST
        assert error.strerror == "would overwrite its input"
        assert error.filename == os.fspath(target)
        assert error.filename2 == str(source)
    with pytest.raises(FileExistsError):
        rec.to_csv(target)

    # No name was added or replaced, and the recording's file is as it was by every name.
    assert sorted(os.listdir(tmp_path)) == before
    for name in before:
        path = tmp_path / name
        if path.is_file():
            assert path.read_bytes() == original


@pytest.mark.parametrize(
    "target, error, number",
    [
        ("missing/out.csv", FileNotFoundError, errno.ENOENT),
        ("file/out.csv", NotADirectoryError, errno.ENOTDIR),
        ("folder", IsADirectoryError, errno.EISDIR),
        ("x" * 300, OSError, errno.ENAMETOOLONG),
    ],
)
def test_a_target_that_cannot_be_written_raises_its_os_error(target, error, number,
                                                              fixture_files, tmp_path,
                                                              monkeypatch):
    rec = brindor.read(fixture_files["listed"])
    (tmp_path / "file").write_bytes(b"a file")
    (tmp_path / "folder").mkdir()
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error) as raised:
        rec.write(target)
    assert raised.value.errno == number
    assert raised.value.filename == target
    assert sorted(os.listdir(tmp_path)) == ["file", "folder"]


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="no /dev/full")
def test_a_device_is_refused_before_it_is_written(fixture_files):
    # Written, /dev/full would fail with ENOSPC: refused first, as read() refuses devices.
    with pytest.raises(brindor.NotRegularFileError) as raised:
        brindor.read(fixture_files["listed"]).write("/dev/full")
    assert raised.value.errno == errno.EINVAL
    assert raised.value.filename == "/dev/full"


def test_an_unknown_format_is_refused_before_anything_is_written(fixture_files, tmp_path):
    rec = brindor.read(fixture_files["listed"])
    with pytest.raises(ValueError, match="unknown format 'tsv': one of 'csv', 'rr', 'time-rr'"):
        rec.write(tmp_path / "out", "tsv")
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("name", ["出力 ☃.csv", b"\xff\xfe-out.csv"])
def test_non_ascii_targets(name, fixture_files, hrv2csv, tmp_path):
    rec = brindor.read(fixture_files["listed"])
    target = os.path.join(bytes(tmp_path) if isinstance(name, bytes) else str(tmp_path), name)
    rec.write(target, "time-rr")
    hrv2csv.convert(fixture_files["listed"], tmp_path / "theirs", "time-rr")
    with open(target, "rb") as f:
        assert f.read() == (tmp_path / "theirs").read_bytes()


def _fifo(folder):
    os.mkfifo(folder / "out.csv")
    return folder / "out.csv"


def _socket(folder):
    s = socket.socket(socket.AF_UNIX)
    s.bind(str(folder / "out.csv"))
    return folder / "out.csv"


def _link_to_a_fifo(folder):
    os.mkfifo(folder / "fifo")
    (folder / "out.csv").symlink_to("fifo")
    return folder / "out.csv"


def _device(folder):
    return Path("/dev/null")


@pytest.mark.parametrize("make", [_fifo, _socket, _link_to_a_fifo, _device],
                         ids=lambda m: m.__name__.strip("_"))
def test_a_target_that_is_not_a_regular_file_is_refused_without_waiting(make, fixture_files,
                                                                       tmp_path):
    rec = brindor.read(fixture_files["listed"])
    target = make(tmp_path)
    outcome = []

    def write():
        try:
            rec.write(target)
        except BaseException as e:  # noqa: B036 - handed to the test thread
            outcome.append(e)

    # A FIFO without a reader would block an open() for writing forever.
    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    writer.join(timeout=30)
    assert not writer.is_alive(), "write() blocked"
    [raised] = outcome
    assert type(raised) is brindor.NotRegularFileError
    assert raised.errno == errno.EINVAL
    assert raised.filename == str(target)


@pytest.mark.parametrize("mode, umask, expected", [(0o600, 0o022, 0o600), (0o640, 0o022, 0o640),
                                                   (0o644, 0o077, 0o600), (0o664, 0o022, 0o644)])
def test_a_new_output_is_no_more_readable_than_the_recording(mode, umask, expected,
                                                             fixture_files, tmp_path):
    source = tmp_path / "p.hrv"
    source.write_bytes(open(fixture_files["listed"], "rb").read())
    source.chmod(mode)
    rec = brindor.read(source)
    (tmp_path / "kept.csv").write_bytes(b"old")
    (tmp_path / "kept.csv").chmod(0o644)
    old = os.umask(umask)
    try:
        rec.write(tmp_path / "p.csv")
        rec.write(tmp_path / "kept.csv")
    finally:
        os.umask(old)
    assert (tmp_path / "p.csv").stat().st_mode & 0o7777 == expected
    assert (tmp_path / "kept.csv").stat().st_mode & 0o7777 == 0o644  # a replaced file keeps its own
