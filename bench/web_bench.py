#!/usr/bin/env python3
"""The web page in headless Chromium against the console program on one
core: whole runs on the 3648-line CCD spectrum at 60/90 and at 45/45, by the
default integration and exactly; the bundled example corrected and plotted;
a 25-million-line file (172 MB; 350 MB corrected), its time and the
tab's peak memory (of the largest renderer process, the tab's, where the
page and its worker run, sampled every 50 ms); and a 10-million-line
spectrum of distinct wavelengths, each integrated. Goals: a page's run at most
2 times the program's on one core; the exact run at 60/90 under 50 ms; the
example corrected and plotted within 100 ms of choosing the file; the tab's
peak memory on the large file at most 2 times the file's size.

Also --exact on 10^6 and 10^7 distinct wavelengths, page against program
on one core (goal: at most 1.6 times); with --exact-only, that alone.

Run with Debian's Python (python3-selenium) after the web and default
builds: /usr/bin/python3 bench/web_bench.py build-web/web/holvane.html build/holvane [--exact-only]
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

page, native = (pathlib.Path(a).resolve() for a in sys.argv[1:3])
exact_only = "--exact-only" in sys.argv[3:]
root = pathlib.Path(__file__).resolve().parents[1]
configs = {"60/90": "60\n8\n90\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
           "45/45": "45\n8\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n"}
RUNS = 5


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + profile):
        options.add_argument(argument)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                            options=options)


def fill_form(driver, config, exact):
    """Types each row's number into the form and chooses the integration."""
    fields = driver.find_elements(By.CSS_SELECTOR, "#rows input")
    for field, line in zip(fields, config.splitlines()):
        field.clear()
        field.send_keys(line.split()[0])
    # The page's list of methods: each choice's id is its method's name.
    choice = driver.find_element(By.ID, "exact" if exact else "trapezoid")
    if not choice.is_selected():
        choice.click()


def page_run(driver, config, spectrum, exact):
    """The median over RUNS of the program's run inside the page, and of the
    time from choosing the file to the plots drawn [ms]."""
    fill_form(driver, config, exact)
    runs, plotted = [], []
    for _ in range(RUNS):
        driver.execute_script("window.holvaneTimings = null; document.getElementById('spectrum').value = '';")
        driver.find_element(By.ID, "spectrum").send_keys(str(spectrum))
        WebDriverWait(driver, 120).until(lambda d: d.execute_script(
            "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"))
        t = driver.execute_script("return window.holvaneTimings")
        runs.append(t["runMs"])
        plotted.append(t["plottedMs"])
    return statistics.median(runs), statistics.median(plotted)


def native_run(folder, config, exact):
    (folder / "holvaneconfig.txt").write_text(config)
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run(["taskset", "-c", str(min(os.sched_getaffinity(0))), str(native),
                        *(["--exact"] if exact else []), "s.txt"], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append((time.perf_counter() - start) * 1e3)
    return statistics.median(times)


def memory_bytes(kind):
    """The memory of Chromium's processes, each with its share of the pages
    it shares (proportional set size) [bytes]: of the largest of a kind
    ("renderer": the tab's, where the page and its worker run), or of all
    of them together (None)."""
    each = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            command = pathlib.Path("/proc", pid, "cmdline").read_bytes()
            if b"chromium" not in command.split(b"\0")[0].split(b" ")[0]:
                continue
            if kind and ("--type=" + kind).encode() not in command:
                continue
            for line in pathlib.Path("/proc", pid, "smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    each.append(int(line.split()[1]) * 1024)
        except OSError:
            pass
    return max(each, default=0) if kind else sum(each)


def large_file(driver, folder):
    """The 25-million-line file through the page: (run [s], whole time from
    choosing it to the plots drawn [s], the tab's peak [bytes], all of
    Chromium's peak [bytes], the file's size) and the program's time on one
    core [s]."""
    spectrum = folder / "large.txt"
    block = "".join("%d %d\n" % (300 + i % 700, 1 + i % 89) for i in range(700 * 89))
    lines = block.splitlines(True)
    whole, rest = divmod(25_000_000, len(lines))
    with open(spectrum, "w") as out:
        for _ in range(whole):
            out.write(block)
        out.write("".join(lines[:rest]))
    (folder / "holvaneconfig.txt").write_text((root / "examples" / "holvaneconfig.txt").read_text())
    start = time.perf_counter()
    subprocess.run(["taskset", "-c", str(min(os.sched_getaffinity(0))), str(native), "large.txt"], cwd=folder,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    native_s = time.perf_counter() - start
    (folder / "large_cor.txt").unlink()
    peaks = {"renderer": 0, None: 0}
    sampling = True

    def sample():
        while sampling:
            for kind in peaks:
                peaks[kind] = max(peaks[kind], memory_bytes(kind))
            time.sleep(0.05)

    fill_form(driver, (root / "examples" / "holvaneconfig.txt").read_text(), False)
    before = memory_bytes("renderer")
    sampler = threading.Thread(target=sample)
    sampler.start()
    try:
        driver.execute_script("window.holvaneTimings = null; document.getElementById('spectrum').value = '';")
        driver.find_element(By.ID, "spectrum").send_keys(str(spectrum))
        WebDriverWait(driver, 1200, poll_frequency=1).until(lambda d: d.execute_script(
            "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"))
    finally:
        sampling = False
        sampler.join()
    t = driver.execute_script("return window.holvaneTimings")
    return (t["runMs"] / 1e3, t["plottedMs"] / 1e3, before, peaks["renderer"], peaks[None],
            spectrum.stat().st_size, native_s)


def distinct_file(driver, folder, lines=10_000_000, exact=False):
    """A spectrum of that many distinct wavelengths through the page (each
    integrated, by the default integration or exactly, with the example's
    parameter file): the page's run and the program's on one core [s]."""
    spectrum = folder / "distinct.txt"
    step = 0.6 / lines
    with open(spectrum, "w") as out:
        for first in range(0, lines, 100_000):
            out.write("".join("%.*f %d\n" % (9, 300 + i * step * 1000, 1 + i % 89)
                              for i in range(first, min(lines, first + 100_000))))
    config = (root / "examples" / "holvaneconfig.txt").read_text()
    (folder / "holvaneconfig.txt").write_text(config)
    start = time.perf_counter()
    subprocess.run(["taskset", "-c", str(min(os.sched_getaffinity(0))), str(native),
                    *(["--exact"] if exact else []), "distinct.txt"], cwd=folder,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    native_s = time.perf_counter() - start
    (folder / "distinct_cor.txt").unlink()
    fill_form(driver, config, exact)
    driver.execute_script("window.holvaneTimings = null; document.getElementById('spectrum').value = '';")
    driver.find_element(By.ID, "spectrum").send_keys(str(spectrum))
    WebDriverWait(driver, 1800).until(lambda d: d.execute_script(
        "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"))
    run_s = driver.execute_script("return window.holvaneTimings")["runMs"] / 1e3
    spectrum.unlink()
    return run_s, native_s


def exact_distinct(driver, folder):
    for lines in (1_000_000, 10_000_000):
        run_s, native_s = distinct_file(driver, folder, lines, exact=True)
        print("%s lines of distinct wavelengths, --exact: the page's run %.2f s; native, one core %.2f s;"
              " page/native %.2f (goal: 1.6)" % (format(lines, ","), run_s, native_s, run_s / native_s))


with tempfile.TemporaryDirectory() as profile, tempfile.TemporaryDirectory() as folder:
    folder = pathlib.Path(folder)
    spectrum = folder / "s.txt"
    spectrum.write_text("".join("%.17g\t%d\n" % (350 + i * (550.0 / 3647), 1000 + i % 97) for i in range(3648)))
    driver = browser(profile)
    try:
        driver.get(page.as_uri())
        WebDriverWait(driver, 60).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        if exact_only:
            exact_distinct(driver, folder)
            sys.exit(0)
        print("3648 lines            page's run   native, one core   page/native   chosen to plotted")
        for name, config in configs.items():
            for exact in (False, True):
                run_ms, plotted_ms = page_run(driver, config, spectrum, exact)
                native_ms = native_run(folder, config, exact)
                print("%s %-9s %10.1f ms %15.1f ms %12.2f %15.1f ms" % (
                    name, "--exact" if exact else "default", run_ms, native_ms, run_ms / native_ms, plotted_ms))
        run_ms, plotted_ms = page_run(driver, (root / "examples" / "holvaneconfig.txt").read_text(),
                                      root / "examples" / "night-sky.txt", False)
        print("the example: run %.1f ms, corrected and plotted %.1f ms after the choice (goal: 100 ms)"
              % (run_ms, plotted_ms))
        run_s, whole_s, before, tab, chromium, size, native_s = large_file(driver, folder)
        print("25,000,000 lines (%.0f MB): the page's run %.1f s, chosen to plotted %.1f s; native, one core %.1f s;"
              " page/native %.2f" % (size / 1e6, run_s, whole_s, native_s, run_s / native_s))
        print("  the tab's peak memory %.0f MB (%.2f of the file's size; goal: 2; %.0f MB before the run);"
              " all of Chromium's %.0f MB" % (tab / 1e6, tab / size, before / 1e6, chromium / 1e6))
        run_s, native_s = distinct_file(driver, folder)
        print("10,000,000 lines of distinct wavelengths: the page's run %.1f s; native, one core %.1f s;"
              " page/native %.2f" % (run_s, native_s, run_s / native_s))
        exact_distinct(driver, folder)
        print("goals: page/native <= 2; --exact at 60/90 under 50 ms")
    finally:
        driver.quit()
