"""The installed holvane module against the console program: the program to
compare with is $HOLVANE_EXE, or build/holvane of the default build."""
import os
import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
CASES = ROOT / "tests" / "e2e" / "cases"


@pytest.fixture(scope="session")
def program():
    exe = pathlib.Path(os.environ.get("HOLVANE_EXE", ROOT / "build" / "holvane"))
    if not exe.exists():
        pytest.fail(f"no console program at {exe}: build it, or name it in HOLVANE_EXE")
    return exe


@pytest.fixture
def run(program, tmp_path):
    """Runs the program in a folder of its own (run.folder) on this
    parameter file and spectrum, with these options before the spectrum's
    name; returns (standard output, the corrected file's lines, the error
    stream)."""
    def run(config: str, spectrum: str, options=()):
        (tmp_path / "holvaneconfig.txt").write_text(config)
        (tmp_path / "s.txt").write_text(spectrum)
        done = subprocess.run([str(program), *options, "s.txt"], cwd=tmp_path, capture_output=True, text=True,
                              check=True, stdin=subprocess.DEVNULL)
        return done.stdout, (tmp_path / "s_cor.txt").read_text().splitlines(), done.stderr
    run.folder = tmp_path
    return run


@pytest.fixture
def example(tmp_path):
    """The bundled example, copied into a folder of its own."""
    for name in ("holvaneconfig.txt", "night-sky.txt"):
        shutil.copy(EXAMPLES / name, tmp_path)
    return tmp_path
