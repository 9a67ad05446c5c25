#!/usr/bin/env python3
"""holvane from Python, on all cores:

- a map of the suppression figure over 10,400 geometries (zenith 10-85
  degrees x distance 1-50 km x shielding 60-180 degrees) in one call,
  against a Python loop of scalar calls, both methods (goals: at most
  0.25 s on 15 cores, at least 6 times faster than the loop);
- 8 Python threads making 32 single-wavelength calls each at 60/90, against
  the same calls one after another, both methods (goal: at least 5 times
  faster on 8 or more cores where a call's integration outweighs Python's
  own work on it), with the same bits;
- holvane.response over the 3648 wavelengths of a CCD spectrum by the
  trapezoid rule against the console program's whole run on the same
  spectrum, at 60/90 and 45/45 (goal: at most 1.1 at 60/90);
- the peak memory of a call on 10^7 wavelengths at 45/45, beyond its
  input and its 80 MB result (goal: at most 200 MB);
- a fit's calls at a kept geometry (the aerosol changed between calls):
  a scalar holvane.response, and one of 120 wavelengths, exactly (goals:
  at most 15 us and 0.2 ms);
- holvane.correct_file on a spectrum of 3·10^6 lines against the console
  program on it: the peak memory of each (goal: at most the program's + 20
  MB beyond the interpreter's own), and the time from SIGINT to
  KeyboardInterrupt during the call (goal: at most 0.5 s).

Medians of repeated runs. Run with the installed module:
python3 bench/python_bench.py build/holvane
"""
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import warnings

import numpy as np

import holvane

program = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/holvane").resolve()
wavelength_nm = 350 + np.arange(3648) * (550.0 / 3647)
configs = {"60/90": "60\n8\n90\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
           "45/45": "45\n8\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n"}
warnings.simplefilter("ignore")  # the maps reach beyond 90 degrees, and the trapezoid rule is off there


def median_seconds(work, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


print("cores: %d" % len(os.sched_getaffinity(0)))

# A fit of the aerosol at a fixed line of sight: each call another depth
# and exponent, the same geometry, whose nodes the module keeps.
fit_sets = [holvane.Parameters(zenith_deg=60, shielding_deg=90, aerosol_depth=0.2 + 1e-5 * k,
                               angstrom_exponent=1 + 1e-5 * k) for k in range(20000)]
fit_nm = np.linspace(400, 800, 120)
for name, wavelengths, calls in (("a scalar response", 550.0, 20000), ("120 wavelengths", fit_nm, 2000)):
    def fit():
        for p in fit_sets[:calls]:
            holvane.response(wavelengths, p)
    print("a fit at a kept geometry, %s: %.1f us a call (goal: %s)"
          % (name, median_seconds(fit, 5) / calls * 1e6, "15 us" if calls == 20000 else "200 us"))

zenith = np.arange(10, 86, 5.0)
distance = np.linspace(1, 50, 26)
shielding = np.arange(60, 181, 5.0)
grid = holvane.Parameters(zenith_deg=zenith[:, None, None], distance_km=distance[None, :, None],
                          shielding_deg=shielding[None, None, :])
for method in ("exact", "trapezoid"):
    one_call = median_seconds(lambda: holvane.suppression(grid, method=method), 5)
    figures = holvane.suppression(grid, method=method)

    def loop():
        return [holvane.suppression(holvane.Parameters(zenith_deg=z, distance_km=d, shielding_deg=s), method=method)
                for z in zenith for d in distance for s in shielding]

    start = time.perf_counter()
    looped = loop()
    in_a_loop = time.perf_counter() - start
    assert [x.tobytes() for x in figures.reshape(-1)] == [np.float64(x).tobytes() for x in looped]
    print("map of %d parameter sets, %s: one call %.3f s, a Python loop %.3f s: %.1f times faster"
          " (goals on 15 cores: <= 0.25 s, >= 6)" % (figures.size, method, one_call, in_a_loop, in_a_loop / one_call))

wide = holvane.Parameters(zenith_deg=60, shielding_deg=90)
calls = [float(w) for w in np.linspace(350, 900, 32)]
for method in ("exact", "trapezoid"):
    expected = [holvane.response(w, wide, method=method) for w in calls]

    def serially():
        for _ in range(8):
            for w in calls:
                holvane.response(w, wide, method=method)

    def in_threads():
        failures = []

        def work():
            if [holvane.response(w, wide, method=method) for w in calls] != expected:
                failures.append(1)

        threads = [threading.Thread(target=work) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert not failures

    one_after_another = median_seconds(serially, 3)
    at_once = median_seconds(in_threads, 3)
    print("8 threads x 32 single-wavelength calls at 60/90, %s: %.3f s one after another, %.3f s in threads:"
          " %.1f times faster (goal on 8 or more cores: >= 5)"
          % (method, one_after_another, at_once, one_after_another / at_once))

with tempfile.TemporaryDirectory() as folder:
    folder = pathlib.Path(folder)
    (folder / "s.txt").write_text("".join("%.17g\t%d\n" % (w, 1000 + i % 97) for i, w in enumerate(wavelength_nm)))
    for name, config in configs.items():
        (folder / "holvaneconfig.txt").write_text(config)
        p = holvane.Parameters.read(folder / "holvaneconfig.txt")
        module = median_seconds(lambda: holvane.response(wavelength_nm, p, method="trapezoid"), 9)
        whole_run = median_seconds(lambda: subprocess.run([str(program), "s.txt"], cwd=folder, check=True,
                                                          stdout=subprocess.DEVNULL,
                                                          stderr=subprocess.DEVNULL), 9)
        print("%s: holvane.response %.1f ms, the program's whole run %.1f ms: %.2f (goal at 60/90: <= 1.1)" % (
            name, module * 1e3, whole_run * 1e3, module / whole_run))

# The peak memory of a long call, in a process of its own, against the
# same process without the call.
peak = {}
for label, call in (("baseline", "pass"),
                    ("call", "holvane.response(w, holvane.Parameters(zenith_deg=45, shielding_deg=45))")):
    code = ("import resource, numpy as np, holvane\n"
            "w = np.linspace(400, 800, 10**7)\n" + call + "\n"
            "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)")
    peak[label] = int(subprocess.run([sys.executable, "-c", code], check=True, capture_output=True,
                                     text=True).stdout.split()[-1])
beyond = (peak["call"] - peak["baseline"]) / 1024 - 80
print("10^7 wavelengths at 45/45: %.0f MB beyond the input and the 80 MB result (goal: <= 200 MB),"
      " the process's peak %.0f MB" % (beyond, peak["call"] / 1024))

# correct_file on 3·10^6 lines: its peak memory against the program's, and
# how soon Ctrl-C ends it.
with tempfile.TemporaryDirectory() as folder:
    folder = pathlib.Path(folder)
    grid = np.tile(350 + np.arange(3000) * (550.0 / 2999), 1000)
    np.savetxt(folder / "s.txt", np.column_stack([grid, 1000 + np.arange(grid.size) % 97]), fmt="%.6f\t%d")
    (folder / "holvaneconfig.txt").write_text(configs["45/45"])
    code = ("import resource, sys, holvane\n"
            "p = holvane.Parameters.read('holvaneconfig.txt')\n"
            "if sys.argv[1] == 'call':\n"
            "    holvane.correct_file('s.txt', p, method='trapezoid')\n"
            "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)")
    python_peak = {label: int(subprocess.run([sys.executable, "-c", code, label], cwd=folder, check=True,
                                             capture_output=True, text=True).stdout.split()[-1])
                   for label in ("baseline", "call")}
    # The program's own peak, as its parent sees it.
    measure = ("import resource, subprocess, sys\n"
               "subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,"
               " stdin=subprocess.DEVNULL)\n"
               "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    program_kb = int(subprocess.run([sys.executable, "-c", measure, str(program), "s.txt"], cwd=folder, check=True,
                                    capture_output=True, text=True).stdout.split()[-1])
    print("correct_file on 3*10^6 lines: %.0f MB beyond the interpreter, the program's peak %.0f MB"
          " (goal: <= the program's + 20 MB)" % ((python_peak["call"] - python_peak["baseline"]) / 1024,
                                                  program_kb / 1024))
    script = ("import holvane, sys, time\n"
              "p = holvane.Parameters.read('holvaneconfig.txt')\n"
              "print('started', flush=True)\n"
              "try:\n"
              "    holvane.correct_file('s.txt', p, method='trapezoid')\n"
              "except KeyboardInterrupt:\n"
              "    print(time.monotonic(), flush=True)\n")
    delays = []
    for _ in range(5):
        child = subprocess.Popen([sys.executable, "-c", script], cwd=folder, stdout=subprocess.PIPE, text=True)
        child.stdout.readline()
        time.sleep(0.1)  # well inside the call, which now takes some tenths of a second
        sent = time.monotonic()
        child.send_signal(2)
        out, _ = child.communicate()
        if out.strip():
            delays.append(float(out) - sent)
    print("correct_file on 3*10^6 lines: KeyboardInterrupt %.3f s after SIGINT, median of %d"
          " (goal: <= 0.5 s)" % (statistics.median(delays) if delays else float("nan"), len(delays)))
