#!/usr/bin/env python3
"""The web page in Debian's Chromium, headless, opened from file:// and
driven as a person would: the parameters typed into the form, a spectrum
chosen through the page's file input, the corrected file taken from the
page's download link and compared byte for byte with what the Linux program
writes, for the example and every fixture of the end-to-end table by both
integrations; the program's messages on the page for a decimal comma in the
parameters and for a spectrum without a data line; results marked out of
date as the inputs change; refused parameter files; a run out of memory;
not one network request; and the README's screenshot.

Arguments: the page, the Linux program, the source folder. Writes the
screenshot to holvane-web.png in the working folder."""
import base64
import io
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

page, native, root = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
# How often a wait looks again: Selenium's half a second would add a
# quarter of a second on average to each of the hundred runs.
POLL_S = 0.02
examples, cases = root / "examples", root / "tests" / "e2e" / "cases"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--window-size=1280,2200", "--user-data-dir=" + profile):
        options.add_argument(argument)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium does not start as root without it
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                            options=options)


def linux_run(config_text, spectrum_path, options=()):
    """What the Linux program prints, standard output and error stream as it
    writes them (2>&1), and writes for this parameter file and spectrum:
    (printed, corrected bytes or None)."""
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        (folder / "holvaneconfig.txt").write_text(config_text)
        shutil.copy(spectrum_path, folder / spectrum_path.name)
        done = subprocess.run([str(native), *options, spectrum_path.name], cwd=folder, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        corrected = folder / (spectrum_path.name.split(".txt")[0] + "_cor.txt")
        return done.stdout.decode(), corrected.read_bytes() if corrected.exists() else None


def page_config(driver):
    """The parameter file the page's run reads, as the program writes it of
    the form."""
    return driver.execute_async_script("configText().then(arguments[arguments.length - 1]);")


def type_parameters(driver, config_text):
    """Types each row's number, as the file writes it, into the form."""
    fields = driver.find_elements(By.CSS_SELECTOR, "#rows input")
    check(len(fields) == 10, "ten fields in the form")
    for field, line in zip(fields, config_text.splitlines()):
        field.clear()
        field.send_keys(line.split()[0])


def downloaded(driver, link):
    """The bytes behind one of the page's download links."""
    data = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch(arguments[0]).then(r => r.arrayBuffer()).then(b => {
          let s = ""; for (const c of new Uint8Array(b)) s += String.fromCharCode(c); done(btoa(s)); });
        """, link.get_attribute("href"))
    return base64.b64decode(data)


def load_config(driver, file_bytes):
    """Loads a parameter file's bytes into the form as its button does;
    returns what the page then says of it."""
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fillFrom(new Uint8Array(arguments[0]), true).then(() =>
          done(document.getElementById('config-message').textContent));
        """, list(file_bytes))


def use_method(driver, exact):
    """Chooses the exact integration, or the default, in the page's list of
    methods (each choice's id is its method's name)."""
    choice = driver.find_element(By.ID, "exact" if exact else "trapezoid")
    if not choice.is_selected():
        choice.click()


def correct(driver, spectrum_path, exact=False):
    """Chooses the spectrum, waits for the run; returns the console text, and
    the corrected bytes from the download link (None where there is none)."""
    use_method(driver, exact)
    driver.execute_script("document.getElementById('console').textContent = ''; window.holvaneTimings = null;"
                          " document.getElementById('spectrum').value = '';")  # a multiple input adds to its files
    driver.find_element(By.ID, "spectrum").send_keys(str(spectrum_path))
    WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
        "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"))
    console = driver.find_element(By.ID, "console").get_attribute("textContent")
    link = driver.find_elements(By.CSS_SELECTOR, "#download-line:not([hidden]) a[download]")
    if not link:
        return console, None, None
    return console, downloaded(driver, link[0]), link[0].get_attribute("download")


def same_run(driver, what, config_text, spectrum_path, exact=False):
    """The page's run against the Linux program's on the parameter file the
    page made of the form (typed from config_text, or as it stands where
    that is None); returns what the page showed."""
    if config_text is not None:
        type_parameters(driver, config_text)
    console, corrected, name = correct(driver, spectrum_path, exact)
    printed, expected = linux_run(page_config(driver), spectrum_path,
                                  ["--exact"] if exact else [])
    check(corrected == expected, what + ": the corrected file, byte for byte")
    if expected is not None:
        check(name == spectrum_path.name.split(".txt")[0] + "_cor.txt", what + ": the download's name")
    check(console == printed, what + ": the program's output and notes:\n%r\n%r" % (console, printed))
    return console


with tempfile.TemporaryDirectory() as profile:
    driver = browser(profile)
    try:
        driver.get(page.resolve().as_uri())
        WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        errors = [entry["message"][:200] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
        check(not errors, "no console error at load: %s" % errors)
        # The page's list of methods is the program's: the default chosen,
        # the others the options its usage line names, in its order.
        listed = driver.execute_script(
            "return [...document.querySelectorAll('#methods input')].map((i) => [i.value, i.checked])")
        usage = subprocess.run([str(native), "--help"], capture_output=True, text=True).stdout.splitlines()[0]
        options = re.findall(r"\[--([a-z-]+)\]", usage)
        check([name for name, chosen in listed if not chosen] == options and sum(c for _, c in listed) == 1,
              "the page lists the program's methods %s, not %s" % (options, listed))
        # The plotting library's notice, in the page's source and its About.
        source = page.read_text(encoding="utf-8")
        check("Copyright (c) 2022 Leon Sorokin" in source and "Permission is hereby granted" in source
              and source.index("Permission is hereby granted") < source.index("<script id=\"worker-source\""),
              "uPlot's MIT notice before its script")
        about = driver.find_element(By.ID, "about").text
        check("uPlot" in about and "MIT License" in about, "the About line names uPlot's licence: %r" % about)
        example_config = (examples / "holvaneconfig.txt").read_text()
        same_run(driver, "the example", example_config, examples / "night-sky.txt")
        driver.save_screenshot("holvane-web.png")
        timings = driver.execute_script("return window.holvaneTimings")
        print("the example: run %.1f ms, corrected and plotted %.1f ms after the choice"
              % (timings["runMs"], timings["plottedMs"]))
        # Every fixture of the end-to-end table, by both integrations: its
        # parameter file loaded into the form by the program's own reading
        # (one the program refuses leaves the form as it was), then the run
        # against the program's on the form's file.
        for case in sorted(cases.iterdir()):
            load_config(driver, (case / "holvaneconfig.txt").read_bytes())
            for exact in (False, True):
                same_run(driver, case.name + (" --exact" if exact else ""), None, case / "spectrum.txt", exact)
        # The exact integration's bytes where a response one bit off would
        # print another last digit: every corrected value of this spectrum
        # lies on a rounding boundary of its printed digits.
        boundary = cases.parent / "boundary"
        load_config(driver, (boundary / "holvaneconfig.txt").read_bytes())
        same_run(driver, "values on rounding boundaries --exact", None, boundary / "spectrum.txt", True)

        # The program's own refusals, on the page: a form the program would
        # not read starts no run, whatever asks for one (a choice of files,
        # the exact switch), and the form says why.
        type_parameters(driver, example_config.replace("0.25", "0,25", 1))
        for start in ("choice", "switch"):
            driver.execute_script("window.holvaneTimings = null; document.getElementById('console').textContent = '';")
            if start == "choice":
                driver.execute_script("document.getElementById('spectrum').value = '';")
                driver.find_element(By.ID, "spectrum").send_keys(str(examples / "night-sky.txt"))
            else:
                use_method(driver, not driver.find_element(By.ID, "exact").is_selected())
            time.sleep(1.0)
            state = driver.execute_script("""return {timings: window.holvaneTimings, running: running,
                console: document.getElementById('console').textContent,
                message: document.getElementById('config-message').textContent,
                invalid: document.getElementById('row-' + rows[3].key).getAttribute('aria-invalid')}""")
            check(state["timings"] is None and state["running"] == 0 and not state["console"],
                  "no run while the form holds a decimal comma (the %s): %r" % (start, state))
            check(state["message"].startswith("Aerosol optical depth at reference wavelength [-]:")
                  and "write it as" in state["message"]
                  and state["invalid"] == "true", "the form names the decimal comma's row (the %s): %r" % (start, state))
            # The result shown is out of date, and its line promises no run
            # that will not come.
            stale = driver.execute_script("return document.getElementById('stale').hidden ? '' :"
                                          " document.getElementById('stale').textContent")
            check("mend the marked field" in stale, "no run promised while a field is invalid (the %s): %r"
                  % (start, stale))
        # A fresh page, a spectrum chosen while a field is invalid: no run;
        # the field mended, the run follows by itself.
        driver.get(page.resolve().as_uri())
        WebDriverWait(driver, 60, poll_frequency=POLL_S).until(
            lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        type_parameters(driver, example_config.replace("0.25", "0,25", 1))
        driver.execute_script("window.holvaneTimings = null;")
        driver.find_element(By.ID, "spectrum").send_keys(str(examples / "night-sky.txt"))
        time.sleep(1.0)
        check(driver.execute_script("return window.holvaneTimings") is None, "a fresh page: no run while invalid")
        type_parameters(driver, example_config)
        WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
            "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"))
        check(driver.find_element(By.ID, "figure").text.startswith("Suppression"),
              "a fresh page: the field mended, the run followed")
        use_method(driver, False)
        console = same_run(driver, "a spectrum without a data line", example_config,
                           cases / "one-unreadable-line" / "spectrum.txt")
        check("Unable to find a data line" in console, "the message on a spectrum without a data line")
        # A failure in plain sight: its message where the figure stands, and
        # no figure, no link, no plots.
        shown = driver.execute_script("""return {failure: document.getElementById('failure').hidden ? '' :
            document.getElementById('failure').textContent, figure: document.getElementById('figure').textContent,
            plots: document.getElementById('plots').hidden,
            link: !document.getElementById('download-line').hidden}""")
        check(shown["failure"].startswith("Unable to find a data line") and not shown["figure"] and shown["plots"]
              and not shown["link"], "a failed run's message in place of the figure: %r" % shown)

        # A spectrum changed on disk after it was chosen: the browser will
        # not read it, and the page says so where the figure would stand;
        # chosen again, it is the program's run on the new file.
        with tempfile.TemporaryDirectory() as folder:
            edited = pathlib.Path(folder) / "edited.txt"
            edited.write_text("450 1\n600 2\n")
            correct(driver, edited)
            edited.write_text("450 1\n600 2\n700 3\n")
            os.utime(edited, (1e9, 1e9))
            driver.execute_script("window.holvaneTimings = null; document.getElementById('run').click();")
            WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"))
            failure = driver.find_element(By.ID, "failure").text
            check(failure.startswith("Unable to read the file: edited.txt") and "choose it again" in failure,
                  "a spectrum changed since it was chosen is named, with what to do: %r" % failure)
            same_run(driver, "a spectrum chosen again after it changed", example_config, edited)

        # A field edited after a run: the result is marked out of date at
        # once, and the run that follows is the program's on the new value.
        same_run(driver, "the example again", example_config, examples / "night-sky.txt")
        driver.execute_script("window.holvaneTimings = null;")
        zenith = driver.find_elements(By.CSS_SELECTOR, "#rows input")[0]
        zenith.clear()
        zenith.send_keys("30")
        marked = driver.execute_script("return document.getElementById('result').classList.contains('stale')"
                                       " && !document.getElementById('stale').hidden")
        check(marked, "an edited field marks the result out of date at once")
        WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
            "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"
            " && !document.getElementById('result').classList.contains('stale')"))
        printed, expected = linux_run(page_config(driver), examples / "night-sky.txt")
        check(driver.find_element(By.ID, "console").get_attribute("textContent") == printed
              and "30.000000 [deg]" in printed, "the run after the edit is the program's on the new value")

        # The exact switch ticked during a long run: the trapezoid's result
        # never shows while it is ticked, and the last is the program's
        # --exact run.
        with tempfile.TemporaryDirectory() as folder:
            long_spectrum = pathlib.Path(folder) / "long.txt"
            long_spectrum.write_text("".join("%.6f 1\n" % (300 + i * 0.02) for i in range(30000)))
            type_parameters(driver, (cases / "edge-shielding-90" / "holvaneconfig.txt").read_text())
            driver.execute_script("window.holvaneTimings = null; document.getElementById('spectrum').value = '';")
            driver.find_element(By.ID, "spectrum").send_keys(str(long_spectrum))
            driver.execute_script("setTimeout(() => document.getElementById('exact').click(), 300)")
            wrong = driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                let wrong = 0;
                const poll = setInterval(() => {
                  const box = document.getElementById('exact');
                  const meaning = document.getElementById('figure-meaning').textContent;
                  const result = document.getElementById('result');
                  if (box.checked && !result.classList.contains('stale') && meaning.includes('trapezoid')) wrong++;
                  const t = window.holvaneTimings;
                  if (box.checked && t && t.plottedMs !== undefined && !result.classList.contains('stale')) {
                    clearInterval(poll); done(wrong);
                  }
                }, 20);
                """)
            check(wrong == 0, "no trapezoid result shown while the exact switch is on (%d times)" % wrong)
            points = driver.execute_script("return plots.map((p) => p.chart.data[0].length)")
            check(points and all(1000 <= n <= 8192 for n in points),
                  "30,000 lines plotted as what a screen shows, not %s" % points)
            printed, expected = linux_run(page_config(driver), long_spectrum, ["--exact"])
            check(driver.find_element(By.ID, "console").get_attribute("textContent") == printed,
                  "the run after the switch is the program's --exact run")

            # A decimal comma typed 0.3 s into the same long run (3.7 s by
            # the trapezoid rule on a fast machine): the form names it and
            # the run ends without a result, none shows while the comma
            # stands, and once it is mended the run is the program's on the
            # new value.
            use_method(driver, False)
            driver.execute_script("window.holvaneTimings = null; document.getElementById('spectrum').value = '';")
            driver.find_element(By.ID, "spectrum").send_keys(str(long_spectrum))
            time.sleep(0.3)
            check(driver.execute_script("return running") != 0, "the long run is under way after 0.3 s")
            depth = driver.find_elements(By.CSS_SELECTOR, "#rows input")[3]
            depth.send_keys(Keys.END, Keys.BACKSPACE * 8, "0,3")
            WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                "return !document.getElementById('config-message').hidden && running === 0"))
            check(driver.execute_script("return window.holvaneTimings.plottedMs === undefined"
                                        " && document.getElementById('result').classList.contains('stale')"),
                  "the run under way ended without a result when the decimal comma was typed")
            depth.send_keys(Keys.END, Keys.BACKSPACE * 8, "0.3")
            WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"
                " && !document.getElementById('result').classList.contains('stale')"))
            printed, expected = linux_run(page_config(driver), long_spectrum)
            check(driver.find_element(By.ID, "console").get_attribute("textContent") == printed
                  and "0.300000 [-]" in printed, "the run after the mended comma is the program's on the new value")
        use_method(driver, False)

        # The plots keep every part of a long spectrum: 120,000 lines over
        # 350-950 nm, each peak one line high, thinned to what a screen shows
        # by buckets over the whole range. The plotted wavelengths span the
        # file's, every 100 nm holds a share of the points within 2x of the
        # others', and each peak is plotted at its value.
        with tempfile.TemporaryDirectory() as folder:
            n = 120000
            grid = [350 + 600 * i / (n - 1) for i in range(n)]
            peaks = {round((nm - 350) * (n - 1) / 600): value for nm, value in ((498, 40.0), (589, 90.0), (819, 25.0))}
            uniform = pathlib.Path(folder) / "uniform.txt"
            uniform.write_text("".join("%.5f %g\n" % (w, peaks.get(i, 1.0)) for i, w in enumerate(grid)))
            type_parameters(driver, (cases / "reference" / "holvaneconfig.txt").read_text())
            correct(driver, uniform, exact=True)
            x, y = driver.execute_script("return [plots[0].chart.data[0], plots[0].chart.data[1]]")
            check(x and abs(x[0] - 350) < 0.01 and abs(x[-1] - 950) < 0.01,
                  "the plotted wavelengths span the file's: %s to %s" % (x[:1], x[-1:]))
            shares = [sum(1 for w in x if 350 + 100 * k <= w < 350 + 100 * (k + 1)) for k in range(6)]
            check(min(shares) > 0 and max(shares) <= 2 * min(shares), "points per 100 nm within 2x: %s" % shares)
            plotted = dict(zip(x, y))
            for i, value in peaks.items():
                at = float("%.5f" % grid[i])
                check(at in plotted and abs(plotted[at] - value) <= 1e-12 * value,
                      "the peak at %s nm plotted at its value %s: %s" % (at, value, plotted.get(at)))
            caption = driver.find_element(By.ID, "plots-caption")
            check(caption.is_displayed() and "120,000 data lines" in caption.text and "largest" in caption.text,
                  "the caption says how the plot is thinned: %r" % caption.text)
            # The thinning's shapes, none of them on a bucket's edge: tied
            # maxima on two neighbouring lines, a trough one line deep, a
            # peak, and a file whose first line is not its smallest
            # wavelength (its second half first).
            index = lambda nm: round((nm - 350) * (n - 1) / 600)
            shapes = {index(500.1): 50.0, index(500.1) + 1: 50.0, index(700.1): 0.01, index(880.37): 30.0}
            lines = ["%.5f %g\n" % (w, shapes.get(i, 1.0)) for i, w in enumerate(grid)]
            shaped = pathlib.Path(folder) / "shapes.txt"
            shaped.write_text("".join(lines[n // 2:] + lines[:n // 2]))
            correct(driver, shaped, exact=True)
            x, y = driver.execute_script("return [plots[0].chart.data[0], plots[0].chart.data[1]]")
            plotted = dict(zip(x, y))
            check(abs(x[0] - 350) < 0.01 and abs(x[-1] - 950) < 0.01 and x == sorted(x),
                  "a file that begins in its middle is plotted over its whole range, in order: %s to %s" % (x[0], x[-1]))
            values = [v for v in y if v is not None]
            # (Each relative to its value near 550 nm, which is 1.)
            check(abs(min(values) - 0.01) < 1e-12 and abs(max(values) - 50) < 1e-9,
                  "the one-line trough and the tied maxima are the plot's least and largest: %s %s"
                  % (min(values), max(values)))
            for i in (index(700.1), index(880.37)):
                at = float("%.5f" % grid[i])
                check(at in plotted, "the line at %s nm is plotted" % at)
            tied = [float("%.5f" % grid[i]) for i in (index(500.1), index(500.1) + 1)]
            check(any(t in plotted for t in tied), "one of the tied maxima is plotted: %s" % tied)

        # The default integration at shielding 90 degrees, where its
        # refinement can stop at another pass than on Linux (the browser's
        # libm differs from glibc in last bits): wherever the page's file
        # differs from the program's by more than the check's 1e-3, the
        # check's note covers the line; elsewhere they differ by less.
        with tempfile.TemporaryDirectory() as folder:
            n = 20000
            grid_file = pathlib.Path(folder) / "grid.txt"
            grid_file.write_text("".join("%.4f 1e9\n" % (350 + 600 * i / (n - 1)) for i in range(n)))
            type_parameters(driver, "37.5\n8\n90\n0.25\n0.55\n1.3\n0.7\n1.5\n8\n1\n")
            console, ours, _ = correct(driver, grid_file)
            printed, theirs = linux_run(page_config(driver), grid_file)
            ranges = [(float(a or one), float(b or one)) for a, b, one in
                      re.findall(r"(?:wavelengths from ([0-9.]+) to ([0-9.]+)|response at ([0-9.]+)) nm differs? ",
                                 console)]
            differing = [(a.split(b"\t"), b.split(b"\t")) for a, b in zip(ours.splitlines(), theirs.splitlines())
                         if a != b]
            uncovered = [(p[0], p[1], q[1]) for p, q in differing
                         if abs(float(p[1]) - float(q[1])) > 1e-3 * abs(float(q[1]))
                         and not any(lo <= float(p[0]) <= hi for lo, hi in ranges)]
            check(ours is not None and len(ours.splitlines()) == len(theirs.splitlines()) and not uncovered,
                  "the default at 37.5/90: %d lines differ, none by more than 1e-3 outside the check's note: %s"
                  % (len(differing), uncovered[:5]))

        # The browser reads numbers as the program does on Linux: the numbers
        # table as wavelengths, which the corrected file writes back in their
        # shortest form, and data lines that are none.
        numbers = ["2399.565652", "6586.568804", "53674.828664097", "54600.54545306", "92636.504234", "+4.5e1",
                   "-3E-1", ".5", "5.", "0x1.8p3", "0X1P-2", "0x1p5000", "0x1p-5000", "0x.8p-40", "0x1", "1e400",
                   "-1e400", "1e-400", "4e-324", "inf", "-Infinity", "NAN(1)", "-nan", "450.10", "1e22"]
        with tempfile.TemporaryDirectory() as folder:
            spectrum = pathlib.Path(folder) / "numbers.txt"
            spectrum.write_text("".join(f"{n} 1\n" for n in numbers) + "550 - 1\n550 1, 5\n")
            console = same_run(driver, "the numbers table as wavelengths", example_config, spectrum, exact=True)
            check("skipped" in console, "lines that are no data, skipped as the program skips them")
            # A run after a longer one plots its own lines alone.
            three = pathlib.Path(folder) / "three.txt"
            three.write_text("450 1\n550 1\n600 1\n")
            same_run(driver, "three lines after many", example_config, three, exact=True)
            points = driver.execute_script("return plots.map((p) => p.chart.data[0].length)")
            check(points and all(n == 3 for n in points), "three points in every plot, not %s" % points)
        # Several spectra at once: each corrected file as the Linux program
        # writes it for them all in one run (each as alone), the first as
        # the one link, the others beside it, and one .zip of them all.
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            example = (examples / "night-sky.txt").read_text()
            night = {"a.txt": example, "b.txt": example.replace("\t", " "), "c.txt": "450 1\n600 2\n"}
            for name, text in night.items():
                (folder / name).write_text(text)
            type_parameters(driver, example_config)
            if driver.find_element(By.ID, "exact").is_selected():
                use_method(driver, False)
                WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                    "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"))
            driver.execute_script("document.getElementById('console').textContent = ''; window.holvaneTimings = null;"
                                  " document.getElementById('spectrum').value = '';")
            driver.find_element(By.ID, "spectrum").send_keys("\n".join(str(folder / n) for n in night))
            WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"))
            with tempfile.TemporaryDirectory() as native_folder:
                native_folder = pathlib.Path(native_folder)
                (native_folder / "holvaneconfig.txt").write_text(page_config(driver))
                for name, text in night.items():
                    (native_folder / name).write_text(text)
                done = subprocess.run([str(native), *night], cwd=native_folder, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
                expected = {n.replace(".txt", "_cor.txt"): (native_folder / n.replace(".txt", "_cor.txt")).read_bytes()
                            for n in night}
            console = driver.find_element(By.ID, "console").get_attribute("textContent")
            check(console == done.stdout.decode(), "several spectra: the program's output")
            links = driver.find_elements(By.CSS_SELECTOR, "#download-line a[download], #more-downloads a[download]")
            fetched = {}
            for a in links:
                fetched[a.get_attribute("download")] = downloaded(driver, a)
            check(links and links[0].get_attribute("download") == "a_cor.txt", "the first corrected file as the one link")
            check({k: v for k, v in fetched.items() if k.endswith("_cor.txt")} == expected,
                  "several spectra: each corrected file, byte for byte")
            archive = zipfile.ZipFile(io.BytesIO(fetched.get("holvane-corrected.zip", b"")))
            check(archive.testzip() is None and {i.filename: archive.read(i) for i in archive.infolist()} == expected,
                  "several spectra: one .zip of them all")

        # Several spectra, one of which fails and one of which has skipped
        # lines: beside the figure, the failure with its reason under it and
        # every note, each naming its spectrum, as the program's report has
        # them.
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            night = {"good.txt": "350 1\n", "bad.txt": "350,5 1\n", "skips.txt": "350 1\nwavelength value\n"}
            for name, text in night.items():
                (folder / name).write_text(text)
            type_parameters(driver, "60\n8\n90\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n")
            use_method(driver, False)
            driver.execute_script("window.holvaneTimings = null; document.getElementById('spectrum').value = '';")
            driver.find_element(By.ID, "spectrum").send_keys("\n".join(str(folder / n) for n in night))
            WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"))
            shown = driver.execute_script("""return {figure: document.getElementById('figure').textContent,
                notes: [...document.querySelectorAll('#notes li')].map((li) => [li.className, li.textContent])};""")
            check(shown["figure"].startswith("Suppression 450nm/600nm: "), "several with a failure: the figure")
            notes = shown["notes"]
            expected = [
                ["accuracy", "holvane: good.txt: the response at 350 nm differs from the exact one by 4.6e-03: holvane"
                 " --exact gives the exact responses, and the same digits on every system"],
                ["failure", "Unable to find a data line in the file: bad.txt"],
                ["file", "holvane: skipped line 2 of skips.txt, which is neither data nor a comment"],
                ["accuracy", "holvane: skips.txt: the response at 350 nm differs from the exact one by 4.6e-03:"
                 " holvane --exact gives the exact responses, and the same digits on every system"],
            ]
            check(all(e in notes for e in expected), "several with a failure: every note and failure beside the"
                  " figure, named: %r" % notes)
            reason = notes.index(expected[1]) + 1 if expected[1] in notes else 0
            check(reason and notes[reason][0] == "reason" and "decimal comma" in notes[reason][1],
                  "several with a failure: the failure's reason under its message: %r" % notes)
            # The run's own count beside the figure, the plotted spectrum
            # named, a note drawn as a note and a failure as an error, and
            # what the check found said under the figure.
            report = driver.execute_script("""const colour = (sel) => getComputedStyle(document.querySelector(sel)).color;
                return {summary: document.getElementById('run-summary').hidden ? '' :
                    document.getElementById('run-summary').textContent,
                  plotted: document.getElementById('plotted-spectrum').selectedOptions[0].textContent,
                  meaning: document.getElementById('figure-meaning').textContent,
                  note: colour('#notes li.accuracy'), failure: colour('#notes li.failure')}""")
            check(report["summary"] == "1 of 3 spectra failed: bad.txt", "the run's count beside the figure: %r" % report)
            check("good.txt" in report["plotted"], "the plotted spectrum named: %r" % report)
            # Another of the run's spectra chosen: its own lines plotted.
            driver.execute_script("""const choice = document.getElementById('plotted-spectrum');
                choice.value = '2'; choice.dispatchEvent(new Event('change'));""")
            WebDriverWait(driver, 30, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                "return shownResult && shownResult.k === 2"))
            chosen = driver.execute_script("return [shownResult.k, plots[0].chart.data[0]]")
            check(chosen[0] == 2 and chosen[1] == [350], "the third spectrum chosen, its line plotted: %r" % chosen)
            check(report["note"] != report["failure"], "a note and a failure told apart: %r" % report)
            check("found differences above 1e-3" in report["meaning"], "what the check found, under the figure: %r"
                  % report)

        # One of two spectra corrected, the first failing: the corrected one
        # offered for download, the failed one neither offered for the plots
        # nor plotted.
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            night = {"bad.txt": "350,5 1\n", "good.txt": "350 1\n"}
            for name, text in night.items():
                (folder / name).write_text(text)
            driver.execute_script("window.holvaneTimings = null; document.getElementById('spectrum').value = '';")
            driver.find_element(By.ID, "spectrum").send_keys("\n".join(str(folder / n) for n in night))
            WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"))
            state = driver.execute_script("""return {
                link: [...document.querySelectorAll('#download-line:not([hidden]) a[download]')]
                    .map((a) => a.getAttribute('download')),
                options: [...document.getElementById('plotted-spectrum').options].map((o) => o.textContent),
                plots: !document.getElementById('plots').hidden, points: plots[0].chart.data[0]}""")
            check(state["link"] == ["good_cor.txt"], "one of two corrected: its file offered: %r" % state)
            check(state["options"] == ["good.txt"] and state["plots"] and state["points"] == [350],
                  "one of two corrected: only it offered and plotted: %r" % state)

        # A field's message names its unit as the form's label does.
        fields = driver.find_elements(By.CSS_SELECTOR, "#rows input")
        fields[4].clear()
        fields[4].send_keys("0,5x")
        WebDriverWait(driver, 10, poll_frequency=POLL_S).until(lambda d: not d.find_element(By.ID, "config-message")
                                                               .get_attribute("hidden"))
        message = driver.find_element(By.ID, "config-message").text
        check("[\u00b5m]" in message and "mkm" not in message, "row 5's message in the label's unit: %r" % message)
        type_parameters(driver, example_config)

        # Where there is no data, every plot's lines break and the caption
        # names the stretch: two ranges of a spectrum, 300-310 and 900-1000 nm.
        with tempfile.TemporaryDirectory() as folder:
            two = pathlib.Path(folder) / "two.txt"
            two.write_text("".join("%.1f 1\n" % (300 + i * 0.1) for i in range(101))
                           + "".join("%.1f 2\n" % (900 + i * 0.5) for i in range(201)))
            type_parameters(driver, example_config)
            correct(driver, two)
            gaps = driver.execute_script("""return {caption: document.getElementById('plots-caption').textContent,
                breaks: plots.map((p) => p.chart.data[1].filter((v) => v === null).length),
                meaning: document.getElementById('figure-meaning').textContent}""")
            check("No data from 310 to 900 nm" in gaps["caption"] and all(n >= 1 for n in gaps["breaks"]),
                  "a stretch without data breaks every plot's lines and is named: %r" % gaps)
            # The caption's count of points leaves the break markers out.
            drawn = driver.execute_script("return plots[0].chart.data[1].filter((v) => v !== null).length")
            check("drawn as {:,} points".format(drawn) in gaps["caption"],
                  "the points counted without the breaks (%d): %r" % (drawn, gaps))
            check("found no difference above 1e-3" in gaps["meaning"], "a quiet check said as such: %r" % gaps)
            # Responses of 0 everywhere (a shielding angle of 0): the plots of
            # the corrected values are empty, and say why.
            type_parameters(driver, (cases / "not-positive-shielding-0" / "holvaneconfig.txt").read_text())
            correct(driver, two)
            empty = driver.execute_script("""return {caption: document.getElementById('plots-caption').textContent,
                axis: plots.map((p) => p.chart.axes[1]._size)}""")
            check("No corrected value is a finite number" in empty["caption"], "empty plots say why: %r" % empty)
            check(all(size is None or size >= 40 for size in empty["axis"]), "an empty plot's ticks whole: %r" % empty)
            type_parameters(driver, example_config)
        # A stretch without data named with the digits its ends have.
        with tempfile.TemporaryDirectory() as folder:
            fine = pathlib.Path(folder) / "fine.txt"
            fine.write_text("612.2 1\n612.25 1\n687.655 1\n687.7 1\n")
            correct(driver, fine)
            caption = driver.find_element(By.ID, "plots-caption").text
            check("No data from 612.25 to 687.655 nm" in caption, "a stretch's ends as the data have them: %r" % caption)
        # A check that found numbers on one side only (the default's nan where
        # the exact one has numbers, 60/8/120 on 100-1000 nm) says so.
        with tempfile.TemporaryDirectory() as folder:
            wide = pathlib.Path(folder) / "wide.txt"
            wide.write_text("".join("%d 1\n" % (100 + 5 * i) for i in range(181)))
            type_parameters(driver, "60\n8\n120\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n")
            correct(driver, wide)
            meaning = driver.find_element(By.ID, "figure-meaning").text
            check("no difference" not in meaning and "one integration gives and the other does not" in meaning,
                  "a one-sided check said as such: %r" % meaning)
            type_parameters(driver, example_config)
        correct(driver, examples / "night-sky.txt")  # the chosen files outlive the folder above

        # Every text of the page at a contrast of 4.5:1 or more against what
        # lies behind it, at 1280 px and at a phone's 420 px, the result
        # fresh and out of date; at 420 px no legend entry wraps.
        contrast = """
            const rgb = (c) => (c.match(/[\\d.]+/g) || []).map(Number);
            const lum = ([r, g, b]) => [r, g, b].map((v) => { v /= 255;
                return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
                .reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
            const behind = (el) => { for (; el; el = el.parentElement) { const c = rgb(getComputedStyle(el).backgroundColor);
                if (c.length < 4 || c[3] > 0) return c.slice(0, 3); } return [255, 255, 255]; };
            const worst = [];
            for (const el of document.querySelectorAll('body *')) {
              if (el.offsetParent === null || ![...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim()))
                continue;
              const style = getComputedStyle(el);
              let alpha = 1;
              for (let e = el; e; e = e.parentElement) alpha *= Number(getComputedStyle(e).opacity);
              const fg = rgb(style.color).slice(0, 3), bg = behind(el);
              const seen = fg.map((v, i) => alpha * v + (1 - alpha) * bg[i]);
              const [a, b] = [lum(seen), lum(bg)].sort((x, y) => y - x);
              const ratio = (a + 0.05) / (b + 0.05);
              if (ratio < 4.5) worst.push([el.id || el.tagName, el.textContent.trim().slice(0, 30), ratio.toFixed(2)]);
            }
            return worst;"""
        for width in (1280, 420):
            driver.set_window_size(width, 2200)
            correct(driver, examples / "night-sky.txt")
            check(driver.execute_script(contrast) == [], "every text at 4.5:1 or more at %d px: %r"
                  % (width, driver.execute_script(contrast)))
            field = driver.find_elements(By.CSS_SELECTOR, "#rows input")[9]
            field.send_keys(Keys.END, Keys.BACKSPACE * 8, "2")
            time.sleep(0.1)
            check(driver.execute_script("return document.getElementById('result').classList.contains('stale')"),
                  "the result out of date after an edit")
            check(driver.execute_script(contrast) == [], "every text at 4.5:1 or more out of date at %d px: %r"
                  % (width, driver.execute_script(contrast)))
            WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                "return !document.getElementById('result').classList.contains('stale')"))
            type_parameters(driver, example_config)
        # At a phone's 420 px and 360 px, no legend entry runs past its plot's
        # box, and each keeps its colour beside the start of its label.
        for width in (420, 360):
            driver.set_window_size(width, 2200)
            correct(driver, examples / "night-sky.txt")
            cut = driver.execute_script("""return [...document.querySelectorAll('.u-legend .u-series th')]
                .filter((th) => th.offsetParent !== null).map((th) => {
                  const box = th.closest('.plot').getBoundingClientRect(), label = th.querySelector('.u-label');
                  const marker = th.querySelector('.u-marker').getBoundingClientRect();
                  const first = label.getClientRects()[0];
                  return [label.textContent, label.getBoundingClientRect().right <= box.right + 0.5,
                          marker.right <= first.left + 8 && marker.bottom >= first.top && marker.top <= first.bottom];
                }).filter(([, inside, beside]) => !inside || !beside)""")
            check(cut == [], "at %d px every legend entry inside its box, its colour beside it: %r" % (width, cut))
        driver.set_window_size(1280, 2200)
        correct(driver, examples / "night-sky.txt")

        # A parameter file the program refuses leaves the form as it was and
        # says so; the next run uses the form. A spectrum named like the
        # parameter file is still the spectrum.
        type_parameters(driver, example_config)
        before = page_config(driver)
        for refused in (example_config.encode("utf-16"), "\n".join(example_config.splitlines()[:9]).encode() + b"\n"):
            message = load_config(driver, refused)
            check(message.startswith("The file was refused") and page_config(driver) == before,
                  "a refused parameter file leaves the form as it was: %r" % message)
            # The file's row was wrong, not the form's: no field is marked,
            # and once a run succeeds the refusal goes.
            marked = driver.execute_script(
                "return rows.filter((r, i) => field(i).getAttribute('aria-invalid') === 'true').length")
            check(marked == 0, "after a refused file no field of the form is marked invalid (%d are)" % marked)
            driver.execute_script("window.holvaneTimings = null; document.getElementById('run').click();")
            WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"))
            WebDriverWait(driver, 10, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                "return document.getElementById('config-message').hidden"))
        with tempfile.TemporaryDirectory() as folder:
            named = pathlib.Path(folder) / "holvaneconfig.txt"
            named.write_text("450 1\n600 2\n")
            driver.execute_script("window.holvaneTimings = null; document.getElementById('spectrum').value = '';")
            driver.find_element(By.ID, "spectrum").send_keys(str(named))
            WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"))
            link = driver.find_element(By.ID, "download")
            data = downloaded(driver, link)
            other = pathlib.Path(folder) / "other.txt"
            other.write_text(named.read_text())
            _, expected = linux_run(before, other, ["--exact"] if driver.find_element(By.ID, "exact").is_selected() else [])
            check(link.get_attribute("download") == "holvaneconfig_cor.txt" and data == expected,
                  "a spectrum named holvaneconfig.txt is corrected as a spectrum, with the form's parameters")

        # A parameter file's row with blanks before its number and a remark
        # after it fills its field with the number alone.
        value = driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fillFrom(arguments[0]).then(() => done(field(0).value));
            """, "  45 deg\n8\n90\n0.3\n0.55\n1.3\n0.7\n1.5\n8\n1\n")
        check(value == "45", "a row '  45 deg' fills its field with 45, not %r" % value)

        # Thinning a file whose first line is not its smallest wavelength
        # (600.0, then 350-950 nm every 0.1 nm): every stretch keeps its
        # extremes, those below the first line's wavelength too.
        with tempfile.TemporaryDirectory() as folder:
            unsorted = pathlib.Path(folder) / "unsorted.txt"
            spikes = {3517: 1000.0, 4203: 900.0, 5999: 800.0, 7001: 700.0, 9488: 600.0}
            unsorted.write_text("600.0 1\n" + "".join("%.1f %g\n" % (k / 10, spikes.get(k, 1.0 + (k % 7) / 100))
                                                      for k in range(3500, 9501)))
            use_method(driver, False)
            correct(driver, unsorted)
            kept = driver.execute_script("return [plots[0].chart.data[0].length, shownResult.measured.length]")
            values = set(driver.execute_script("return [...shownResult.measured]"))
            check(kept[1] < 6002 and all(v in values for v in spikes.values()),
                  "every stretch's extremes kept, below the first line too: %d points, %r"
                  % (kept[1], sorted(v for v in spikes.values() if v not in values)))
        # Exactly the first 16 spectra can be plotted, and the line that says
        # so shows only where a run has more.
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            names = ["s%02d.txt" % k for k in range(17)]
            for k, name in enumerate(names):
                (folder / name).write_text("%d 1\n" % (400 + k))
            for count in (17, 16):
                driver.execute_script("window.holvaneTimings = null; document.getElementById('spectrum').value = '';")
                driver.find_element(By.ID, "spectrum").send_keys("\n".join(str(folder / n) for n in names[:count]))
                WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                    "return window.holvaneTimings && window.holvaneTimings.plottedMs !== undefined"))
                offered = driver.execute_script("""return [document.getElementById('plotted-spectrum').options.length,
                    document.getElementById('plots-name-more').textContent]""")
                check(offered[0] == 16 and (("the first 16 can be plotted" in offered[1]) == (count > 16)),
                      "%d spectra: 16 offered for the plots, the line only where there are more: %r" % (count, offered))

        # Stop ends a long run at once: it says so where the result would
        # stand, offers nothing, and no result of it comes later.
        with tempfile.TemporaryDirectory() as folder:
            long_run = pathlib.Path(folder) / "long.txt"
            long_run.write_text("".join("%.7f 1000\n" % (350 + i * 0.0005) for i in range(600000)))
            use_method(driver, False)
            driver.execute_script("window.holvaneTimings = null; document.getElementById('spectrum').value = '';")
            driver.find_element(By.ID, "spectrum").send_keys(str(long_run))
            WebDriverWait(driver, 30, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                "return running !== 0 && !document.getElementById('stop').hidden"))
            driver.find_element(By.ID, "stop").click()
            time.sleep(2.0)
            stopped = driver.execute_script("""return {running: running, plotted: window.holvaneTimings
                && window.holvaneTimings.plottedMs !== undefined,
                failure: document.getElementById('failure').hidden ? '' : document.getElementById('failure').textContent,
                stop: !document.getElementById('stop').hidden, progress: !document.getElementById('progress').hidden,
                link: !document.getElementById('download-line').hidden}""")
            check(stopped["running"] == 0 and not stopped["plotted"] and "stopped before it ended" in stopped["failure"]
                  and not stopped["stop"] and not stopped["progress"] and not stopped["link"],
                  "Stop ends the run and offers nothing of it: %r" % stopped)
        same_run(driver, "the example after a stopped run", example_config, examples / "night-sky.txt")

        # A run that takes more memory than the worker may have (here a
        # spectrum of one 48 MB line, under a limit of 32 MiB set through
        # the page's address): its cause and how far it read where the
        # figure would stand, and the next run is the program's.
        driver.get(page.resolve().as_uri() + "?memory-mb=32")
        WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        with tempfile.TemporaryDirectory() as folder:
            one_line = pathlib.Path(folder) / "one-line.txt"
            one_line.write_bytes(b"4" * 48_000_000)
            driver.find_element(By.ID, "spectrum").send_keys(str(one_line))
            WebDriverWait(driver, 60, poll_frequency=POLL_S).until(lambda d: d.execute_script(
                "return !document.getElementById('failure').hidden"))
            shown = driver.execute_script("""return {failure: document.getElementById('failure').textContent,
                figure: document.getElementById('figure').textContent,
                console: document.getElementById('console').textContent,
                link: !document.getElementById('download-line').hidden}""")
            check("Aborted" not in shown["console"], "the runtime's own words kept off the console: %r" % shown)
            check("out of memory" in shown["failure"] and "of 45.8 MiB of spectra" in shown["failure"]
                  and "32.0 MiB it may take" in shown["failure"] and " MB" not in shown["failure"]
                  and "ready for the next run" in shown["failure"] and not shown["figure"] and not shown["link"],
                  "a run out of memory says so, with the size it failed at: %r" % shown)
        same_run(driver, "the example after a run out of memory", example_config, examples / "night-sky.txt")

        # Not one request beyond the page itself and its own blobs.
        for entry in driver.get_log("performance"):
            if '"Network.requestWillBeSent"' in entry["message"]:
                url = entry["message"].split('"url":"', 1)[1].split('"', 1)[0]
                check(not url.startswith(("http:", "https:", "ws:", "wss:", "ftp:")), "no network request: " + url)
        # One file input, the spectrum's, for any test to drive.
        check(len(driver.find_elements(By.CSS_SELECTOR, "input[type=file]")) == 1, "one file input")
        # Every field and control has a label to read and to reach by keyboard.
        for element in driver.find_elements(By.CSS_SELECTOR, "input"):
            labelled = driver.execute_script("return arguments[0].labels.length > 0 || !!arguments[0].getAttribute('aria-label')",
                                             element)
            check(labelled, "a label for input " + (element.get_attribute("id") or "?"))
    finally:
        driver.quit()

if failures:
    sys.exit("%d failures" % len(failures))
print("page: the example, the fixture table, refusals and failures as the Linux program has them, offline")
