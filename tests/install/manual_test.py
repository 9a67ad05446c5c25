#!/usr/bin/env python3
"""The manual page formats without a warning, and its DIAGNOSTICS section
names every message the program can print, so that a new message without
documentation fails this test."""
import glob
import re
import subprocess
import sys

page, source_dirs = sys.argv[1], sys.argv[2:]

warnings = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True)
if warnings.returncode != 0 or warnings.stderr:
    sys.exit("groff warns:\n" + warnings.stderr)

rendered = subprocess.run(["groff", "-man", "-Tascii", "-rHY=0", "-P-cbou", page],
                          capture_output=True, text=True, check=True).stdout
diagnostics = rendered[rendered.index("\nDIAGNOSTICS\n"):rendered.index("\nEXAMPLES\n")]
diagnostics = " ".join(diagnostics.split())

# The text of every printf to the console, of every fprintf to the error
# stream and of every formatText (the messages made as text first): adjacent
# string literals joined, split into lines. A line that starts with a
# conversion is an echo row of a parameter or a data line, or the rest of a
# note begun elsewhere, not a message of its own.
messages = set()
for source in [f for folder in source_dirs for f in glob.glob(folder + "/*.cpp")]:
    text = open(source).read()
    for call in re.finditer(r'(?<![a-z_])(?:printf\(|fprintf\(\s*stderr\s*,|formatText\(|writeText\(\s*std(?:out|err)\s*,)\s*((?:"(?:[^"\\]|\\.)*"\s*)+)', text):
        literal = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', call.group(1))).replace('\\"', '"')
        for line in literal.split("\\n"):
            if line and not line.startswith("%"):
                messages.add(line)
if len(messages) < 8:
    sys.exit("found only these messages in the sources: %s" % sorted(messages))

missing = []
for message in sorted(messages):
    pattern = r".+?".join(re.escape(re.sub(r"\s+", " ", part)) for part in re.split(r"%[-+ #0-9.]*l?[a-z]", message))
    if not re.search(pattern, diagnostics):
        missing.append(message)
if missing:
    sys.exit("not in DIAGNOSTICS: %s" % missing)
print("manual: %d messages documented" % len(messages))
