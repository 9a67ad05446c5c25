#!/usr/bin/env python3
"""The counts that the texts state are the program's own: where the README,
the manual, the Windows README, the help, Python's docstrings or the page
say how many rows a parameter file has, or how many comment lines head a
corrected file, the number is what the program does. The program gives
the counts itself (a run on the bundled parameter file: its echo and its
corrected file's header block), so that a new parameter row fails this test
until every text says so.

    counts_test.py <holvane> <source root>
"""
import pathlib
import re
import subprocess
import sys
import tempfile

program, root = str(pathlib.Path(sys.argv[1]).resolve()), pathlib.Path(sys.argv[2])

WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven",
         "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"]

with tempfile.TemporaryDirectory() as work:
    work = pathlib.Path(work)
    (work / "holvaneconfig.txt").write_bytes((root / "examples" / "holvaneconfig.txt").read_bytes())
    (work / "s.txt").write_text("550 1\n")
    run = subprocess.run([program, "s.txt"], cwd=work, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if run.returncode != 0:
        sys.exit("the program failed on the bundled parameter file: %s" % run.stderr)
    header = [line for line in (work / "s_cor.txt").read_text().splitlines() if line.startswith("#")]
    header_lines = len(header)
    block = header[header.index("# Parameters:") + 1:-1]
    rows = len([line for line in block if not line.startswith("# Integration:")])
    echoed = run.stdout.split("Reading the parameters...\n", 1)[1].splitlines()[:rows]
    if [line.split(":")[0] for line in echoed] != [line[2:].split(":")[0] for line in block[:rows]]:
        sys.exit("the echo and the header block name other rows:\n%s\n%s" % (echoed, block))

# Where a text counts: "<count> (of the) rows/lines/values/parameters/numbers";
# "<count> comment lines" is the header block's. Counts far from the rows'
# (a data line's "two numbers") are about something else.
COUNT = r"\b(?:(%s)\s+(?:\w+\s+){0,2}?|(\d+)\s+)" % "|".join(WORDS)
texts = ["README.md", "doc/holvane.1", "doc/README-windows.txt", "python/holvane/__init__.py", "web/page.html",
         "web/page.js", "console/command_line.cpp"]
wrong = []
checked = 0
for name in texts:
    text = " ".join((root / name).read_text(encoding="utf-8").split())
    for found in re.finditer(COUNT + r"(comment lines|rows|lines|values|parameters|numbers)\b", text, re.IGNORECASE):
        word, what = (found.group(1) or found.group(2)).lower(), found.group(3).lower()
        count = int(word) if word.isdigit() else WORDS.index(word)
        expected = header_lines if what == "comment lines" else rows
        if abs(count - rows) > 3 and what != "comment lines":
            continue
        checked += 1
        if count != expected:
            wrong.append("%s: \"%s\" where the program has %d" % (name, found.group(0), expected))
if wrong:
    sys.exit("counts that are not the program's:\n  " + "\n  ".join(wrong))
if checked < 5:
    sys.exit("found only %d counts to check" % checked)
print("counts: %d in the texts, %d rows and %d header lines" % (checked, rows, header_lines))
