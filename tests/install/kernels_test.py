#!/usr/bin/env python3
"""The exact integration's wide builds of its innermost loop (AVX2, AVX-512)
define their kernel and nothing else: a shared inline function compiled
there with wide instructions, and kept as a weak copy, could be the copy
the linker gives every other caller, and the program would then fail on a
processor without them. Reads each object file's symbols with nm.

    kernels_test.py <nm> <object>[;<object>...]...
"""
import re
import subprocess
import sys

nm, objects = sys.argv[1], [o for arg in sys.argv[2:] for o in arg.split(";") if o]
wrong = []
wide = 0
for obj in objects:
    width = re.search(r"exact_kernel_(\w+)\.cpp", obj)
    if width and width.group(1) == "Baseline":
        continue  # built as everything else is: its copies are anyone's
    wide += 1
    # Global definitions: an upper-case type other than U (undefined);
    # weak copies are W or V, a Windows object's shared copies T.
    listing = subprocess.run([nm, "-C", obj], capture_output=True, text=True, check=True).stdout
    defined = [m.group(2) for m in re.finditer(r"^[0-9a-fA-F]*\s+([A-TV-Z])\s+(.*)$", listing, re.MULTILINE)]
    expected = ["holvane::exactIntegrandValues%s(" % (width.group(1) if width else "")]
    for symbol in defined:
        if not any(symbol.startswith(e) for e in expected):
            wrong.append("%s: %s" % (obj, symbol))
if wrong:
    sys.exit("the wide kernels' objects define more than their kernel:\n  " + "\n  ".join(wrong))
print("kernels: %d wide objects, each its kernel alone" % wide)
