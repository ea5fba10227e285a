"""The programs of the same build that the module is checked against: hrv2csv, whose
output the module must equal, and mkhrv, which makes the fixture recordings."""

import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD_DIRS = ("python", "dev", "core", "release")


def _program(variable, relative):
    """The program named by the environment variable, or the first one in the build tree."""
    named = os.environ.get(variable)
    candidates = [Path(named)] if named else [ROOT / "build" / d / relative for d in BUILD_DIRS]
    for c in candidates:
        if c.is_file() and os.access(c, os.X_OK):
            return c.resolve()  # tests change the working folder
    pytest.fail(
        f"{relative} not found (set {variable}, or build it: "
        f"cmake --build build/python --target {Path(relative).name})"
    )


class Hrv2csv:
    def __init__(self, path):
        self.path = path

    def run(self, *args):
        return subprocess.run([str(self.path), *map(str, args)], capture_output=True, timeout=120)

    def convert(self, source, target, fmt="csv", full_names=False, patient=True):
        """Converts as `recording.write(target, fmt, ...)` must; returns the run."""
        args = ["-o", target, "--format", fmt]
        if full_names:
            args.append("--full-names")
        if not patient:
            args.append("--no-patient")
        return self.run(*args, source)

    def warnings(self, source):
        """The warning texts hrv2csv prints for `source`, without 'hrv2csv: PATH: '."""
        err = self.run("-o", "-", source).stderr.decode()
        prefix = f"hrv2csv: {source}: "
        return [
            line[len(prefix):]
            for line in err.splitlines()
            if line.startswith(prefix + "warning: ")
        ]


class Mkhrv:
    def __init__(self, path, folder):
        self.path = path
        self.folder = folder

    def make(self, description, name="fixture.hrv", **settings):
        """Writes the recording `description` gives (settings as --set KEY=VALUE) into the
        test's folder; returns its path."""
        out = self.folder / name
        args = [str(self.path), "-o", str(out)]
        for key, value in settings.items():
            args += ["--set", f"{key}={value}"]
        args.append("-")
        subprocess.run(args, input=description.encode(), check=True, timeout=120)
        return out


@pytest.fixture(scope="session")
def hrv2csv():
    return Hrv2csv(_program("HRV2CSV", "cli/hrv2csv"))


@pytest.fixture(scope="session")
def mkhrv_program():
    return _program("MKHRV", "tools/mkhrv")


@pytest.fixture
def mkhrv(mkhrv_program, tmp_path):
    return Mkhrv(mkhrv_program, tmp_path)


@pytest.fixture(scope="session")
def fixture_files(mkhrv_program, tmp_path_factory):
    """Every fixture recording of hrv_cases.FIXTURES, made once: name -> path."""
    from hrv_cases import FIXTURES

    folder = tmp_path_factory.mktemp("fixtures")
    maker = Mkhrv(mkhrv_program, folder)
    return {f.name: maker.make(f.description, f"{f.name}.hrv", **f.settings) for f in FIXTURES}
