"""read() failures: an OSError subclass with errno and filename for each way a path can
fail, never a crash, a hang or another file read."""

import errno
import os
import socket
import threading
from pathlib import Path

import pytest

import brindor


def _missing(folder):
    return folder / "missing.hrv"


def _folder(folder):
    (folder / "folder.hrv").mkdir()
    return folder / "folder.hrv"


def _through_a_file(folder):
    (folder / "file").write_bytes(b"")
    return folder / "file" / "x.hrv"


def _dangling_link(folder):
    (folder / "dangling.hrv").symlink_to("nowhere.hrv")
    return folder / "dangling.hrv"


def _link_loop(folder):
    (folder / "a.hrv").symlink_to("b.hrv")
    (folder / "b.hrv").symlink_to("a.hrv")
    return folder / "a.hrv"


def _long_name(folder):
    return folder / ("x" * 300)


def _fifo(folder):
    os.mkfifo(folder / "fifo.hrv")
    return folder / "fifo.hrv"


def _socket(folder):
    s = socket.socket(socket.AF_UNIX)
    s.bind(str(folder / "socket.hrv"))
    return folder / "socket.hrv"


def _device(folder):
    return Path("/dev/null")


FAILURES = [
    (_missing, FileNotFoundError, errno.ENOENT),
    (_folder, IsADirectoryError, errno.EISDIR),
    (_through_a_file, NotADirectoryError, errno.ENOTDIR),
    (_dangling_link, FileNotFoundError, errno.ENOENT),
    (_link_loop, OSError, errno.ELOOP),
    (_long_name, OSError, errno.ENAMETOOLONG),
    (_fifo, brindor.NotRegularFileError, errno.EINVAL),
    (_socket, brindor.NotRegularFileError, errno.EINVAL),
    (_device, brindor.NotRegularFileError, errno.EINVAL),
]


@pytest.mark.parametrize(
    "make, error, number", [pytest.param(*f, id=f[0].__name__.strip("_")) for f in FAILURES]
)
def test_each_failure_raises_its_os_error(make, error, number, tmp_path):
    path = make(tmp_path)
    outcome = []

    def read():
        try:
            brindor.read(path)
        except BaseException as e:  # noqa: B036 - handed to the test thread
            outcome.append(e)

    # A FIFO without a writer would block an open() for reading forever.
    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    reader.join(timeout=30)
    assert not reader.is_alive(), "read() blocked"
    [raised] = outcome
    assert type(raised) is error
    assert isinstance(raised, OSError)
    assert raised.errno == number
    assert raised.filename == str(path)
    assert raised.strerror


@pytest.mark.parametrize("kind", [str, os.fsencode, Path])
def test_the_filename_is_the_path_as_given(kind, tmp_path):
    path = kind(tmp_path / "missing.hrv")
    with pytest.raises(FileNotFoundError) as raised:
        brindor.read(path)
    assert raised.value.filename == os.fspath(path)


@pytest.mark.parametrize("kind", [str, os.fsencode])
def test_a_nul_in_the_path_is_refused_rather_than_cutting_the_name(kind, fixture_files, tmp_path,
                                                                   monkeypatch):
    # The system takes a name up to its NUL: x.hrv would be read for "x.hrv\0.txt", and
    # y.csv written for "y.csv\0.txt".
    monkeypatch.chdir(tmp_path)
    (tmp_path / "x.hrv").write_bytes(fixture_files["listed"].read_bytes())
    with pytest.raises(ValueError, match="embedded null"):
        brindor.read(kind("x.hrv\0.txt"))
    rec = brindor.read(fixture_files["listed"])
    with pytest.raises(ValueError, match="embedded null"):
        rec.write(kind("y.csv\0.txt"))
    assert sorted(os.listdir(tmp_path)) == ["x.hrv"]


@pytest.mark.parametrize("arg", [None, 3, 1.5, ["x.hrv"]])
def test_what_is_no_path_is_a_type_error(arg):
    with pytest.raises(TypeError):
        brindor.read(arg)
