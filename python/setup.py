"""Builds brindor's extension module with CMake, from the project's own sources.

The module is the reader and writers of hrv2csv itself, so it is compiled from the project
root (one folder up) with RR_BUILD_PYTHON, never from a copy of them:

    /usr/bin/python3 -m venv --system-site-packages .venv
    .venv/bin/pip install --no-build-isolation --no-index ./python

Environment:
    BRINDOR_BUILD_DIR   CMake's build folder (default: build/python in the project root)
    BRINDOR_CMAKE_ARGS  more arguments for CMake's configure step, e.g. -DRR_WERROR=ON
    CMAKE_BUILD_PARALLEL_LEVEL  how many compilers run at once
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version():
    cmake_lists = ROOT / "CMakeLists.txt"
    if not cmake_lists.is_file():
        sys.exit(
            f"brindor is built from the project's sources, but {cmake_lists} is missing: "
            "install from the python/ folder of a whole checkout"
        )
    match = re.search(r"project\(brindor\b[^)]*\bVERSION\s+([0-9.]+)", cmake_lists.read_text())
    if not match:
        sys.exit(f"no project version in {cmake_lists}")
    return match.group(1)


class CMakeBuild(build_ext):
    """Configures the project with the module on, builds the module's target, and puts
    the module where setuptools packs it."""

    def build_extension(self, ext):
        build_dir = Path(os.environ.get("BRINDOR_BUILD_DIR") or ROOT / "build" / "python")
        configure = [
            "cmake",
            "-S", str(ROOT),
            "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            # -O2, as Python builds its own extensions.
            "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG",
            "-DRR_BUILD_PYTHON=ON",
            "-DRR_BUILD_UI=OFF",
            "-DRR_BUILD_TESTS=OFF",
            # The interpreter that runs this build is the one the module is for.
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja") and not (build_dir / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        configure += shlex.split(os.environ.get("BRINDOR_CMAKE_ARGS", ""))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_brindor"], check=True)

        built = build_dir / "python" / ("_brindor" + sysconfig.get_config_var("EXT_SUFFIX"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    name="brindor",
    version=project_version(),
    description="R-R data files (.hrv) of Holter recordings as NumPy arrays",
    packages=["brindor"],
    package_data={"brindor": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("brindor._brindor", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"pandas": ["pandas"]},
    zip_safe=False,
)
