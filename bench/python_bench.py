#!/usr/bin/env python3
"""holvane.response over the 3648 wavelengths of a CCD spectrum against the
console program's whole run on the same spectrum, at zenith 60 / shielding
90 and at 45/45, on all cores: medians of repeated runs, and their ratio
(goal: at most 1.1 at 60/90).

Run with the installed module: python3 bench/python_bench.py build/holvane
"""
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import holvane

program = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/holvane").resolve()
wavelength_nm = 350 + np.arange(3648) * (550.0 / 3647)
configs = {"60/90": "60\n8\n90\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
           "45/45": "45\n8\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n"}


def median_seconds(work, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


with tempfile.TemporaryDirectory() as folder:
    folder = pathlib.Path(folder)
    (folder / "s.txt").write_text("".join("%.17g\t%d\n" % (w, 1000 + i % 97) for i, w in enumerate(wavelength_nm)))
    for name, config in configs.items():
        (folder / "holvaneconfig.txt").write_text(config)
        p = holvane.Parameters.read(folder / "holvaneconfig.txt")
        module = median_seconds(lambda: holvane.response(wavelength_nm, p), 9)
        whole_run = median_seconds(lambda: subprocess.run([str(program), "s.txt"], cwd=folder, check=True,
                                                          stdout=subprocess.DEVNULL), 9)
        print("%s: holvane.response %.1f ms, the program's whole run %.1f ms: %.2f" % (
            name, module * 1e3, whole_run * 1e3, module / whole_run))
