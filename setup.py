"""Builds holvane._core with the project's CMake build: the program's own
sources and compiler flags, so that the module's responses have the
program's bits. The version is the CMake project's."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        import pybind11

        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.check_call([
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF", "-DHOLVANE_PYTHON=ON",
            "-DPython_EXECUTABLE=" + sys.executable, "-Dpybind11_DIR=" + pybind11.get_cmake_dir(),
        ])
        # As many compilers at once as this process has cores (or as
        # CMAKE_BUILD_PARALLEL_LEVEL says): a bare --parallel starts one per
        # source file at once.
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
        subprocess.check_call(["cmake", "--build", str(build), "--target", "_core", "--parallel", jobs])
        built = next(build.glob("_core.*"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


version = re.search(r"project\(holvane VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)

setup(
    version=version,
    ext_modules=[Extension("holvane._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Apart from the program's build/ folder.
    options={"build": {"build_base": "build-python"}},
)
