#!/usr/bin/env python3
"""Writes spectrum.txt: 2000 lines whose corrected values, by the exact
integration with holvaneconfig.txt, lie on rounding boundaries of the
printed digits (d.ddd5 times a power of ten, and the largest double), so
that a response one bit off prints another last digit or an infinity.
Made from the responses of the Python module (the Linux program's bits);
the program's output on it is kept beside it, for every build to give the
same bytes.

Run, with the module installed, from this folder:
    python3 make_spectrum.py && holvane --exact spectrum.txt > stdout 2> stderr
"""
import random
import sys

import holvane

random.seed(20270102)
parameters = holvane.Parameters.read("holvaneconfig.txt")
wavelengths = sorted(round(random.uniform(300, 900), 2) for _ in range(2000))
responses = holvane.response(wavelengths, parameters, method="exact")
lines = ["# wavelength [nm]\tmeasured: each corrected value on a boundary of its printed digits"]
for k, (nm, response) in enumerate(zip(wavelengths, responses)):
    if k % 200 == 0:
        # The largest double: the corrected value is it or an infinity.
        measured = sys.float_info.max * response * (1 - (k // 200) * 2 ** -53)
    else:
        boundary = (random.randint(1000, 9999) + 0.5) * 10.0 ** random.randint(-300, 300) / 1000
        measured = boundary * response
    lines.append("%.2f\t%r" % (nm, measured))
with open("spectrum.txt", "w") as out:
    out.write("\n".join(lines) + "\n")
