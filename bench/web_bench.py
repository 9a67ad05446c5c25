#!/usr/bin/env python3
"""The web page in headless Chromium against the console program on one
core: whole runs on the 3648-line CCD spectrum at 60/90 and at 45/45, by the
default integration and exactly, and the bundled example corrected and
plotted. Goals: a page's run at most 2 times the program's on one core; the
exact run at 60/90 under 50 ms; the example corrected and plotted within
100 ms of choosing the file.

Run with Debian's Python (python3-selenium) after the web and default
builds: /usr/bin/python3 bench/web_bench.py build-web/web/holvane.html build/holvane
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

page, native = (pathlib.Path(a).resolve() for a in sys.argv[1:3])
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


def page_run(driver, config, spectrum, exact):
    """The median over RUNS of the program's run inside the page, and of the
    time from choosing the file to the plots drawn [ms]."""
    fields = driver.find_elements(By.CSS_SELECTOR, "#rows input")
    for field, line in zip(fields, config.splitlines()):
        field.clear()
        field.send_keys(line.split()[0])
    if driver.find_element(By.ID, "exact").is_selected() != exact:
        driver.find_element(By.ID, "exact").click()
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


with tempfile.TemporaryDirectory() as profile, tempfile.TemporaryDirectory() as folder:
    folder = pathlib.Path(folder)
    spectrum = folder / "s.txt"
    spectrum.write_text("".join("%.17g\t%d\n" % (350 + i * (550.0 / 3647), 1000 + i % 97) for i in range(3648)))
    driver = browser(profile)
    try:
        driver.get(page.as_uri())
        WebDriverWait(driver, 60).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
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
        print("goals: page/native <= 2; --exact at 60/90 under 50 ms")
    finally:
        driver.quit()
