#!/usr/bin/env python3
"""The end-to-end fixtures made again from the program: each folder of
tests/e2e/cases run as the Fixtures test runs it, its
expected standard output, error stream, exit status and corrected file
written from what the program does. So a change that moves many of them
(a parameter row, an output column) costs one command and a reviewed
`git diff`, not an edit of each by hand.

    python3 tests/e2e/fixtures.py build/holvane          # rewrite them
    python3 tests/e2e/fixtures.py --check build/holvane  # write nothing; fail on any difference

Each folder holds holvaneconfig.txt and spectrum.txt, and where it has
them earlier_cor.txt (an earlier corrected file the run finds) and args
(the arguments, one a line, in place of "spectrum.txt"). It gets stdout;
stderr where the error stream is not empty; status where the exit status
is not 0; spectrum_cor.txt where the run left a corrected file other than
the earlier one. Nothing else in a folder is touched: the NOTE says what
it guards, and is the reviewer's. (boundary/ is not among them: its
spectrum is made from the program's responses by its make_spectrum.py.)"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent


def expected(case: pathlib.Path, program: pathlib.Path) -> dict:
    """What the program gives for the case: its files by name, None for a
    file the case must not have."""
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        for name in ("holvaneconfig.txt", "spectrum.txt"):
            shutil.copyfile(case / name, work / name)
        earlier = case / "earlier_cor.txt"
        if earlier.exists():
            shutil.copyfile(earlier, work / "spectrum_cor.txt")
        args = (case / "args").read_text().splitlines() if (case / "args").exists() else ["spectrum.txt"]
        done = subprocess.run([str(program), *args], cwd=work, capture_output=True, stdin=subprocess.DEVNULL,
                              env={**os.environ, "LC_ALL": "C"})
        corrected = work / "spectrum_cor.txt"
        written = corrected.read_bytes() if corrected.exists() else None
        if written is not None and earlier.exists() and written == earlier.read_bytes():
            written = None  # the earlier file kept, as the case's own
        return {
            "stdout": done.stdout,
            "stderr": done.stderr or None,
            "status": None if done.returncode == 0 else b"%d\n" % done.returncode,
            "spectrum_cor.txt": written,
        }


def main() -> int:
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    if len(args) != 1:
        sys.exit(__doc__)
    program = pathlib.Path(args[0]).resolve()
    folders = sorted((HERE / "cases").iterdir())
    differ = []
    for case in folders:
        for name, content in expected(case, program).items():
            path = case / name
            now = path.read_bytes() if path.exists() else None
            if now == content:
                continue
            differ.append("%s/%s" % (case.name, name))
            if check:
                continue
            if content is None:
                path.unlink()
            else:
                path.write_bytes(content)
    what = "differ from the program's" if check else "written again"
    for name in differ:
        print("fixtures: %s %s" % (name, what))
    print("fixtures: %d folders, %d files %s" % (len(folders), len(differ), what))
    return 1 if check and differ else 0


if __name__ == "__main__":
    sys.exit(main())
