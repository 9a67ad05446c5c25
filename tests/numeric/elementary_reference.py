#!/usr/bin/env python3
"""Writes elementary_cases.txt: the functions of numeric/portable.h at
arguments over the domain the model uses, each value to 50 digits with
mpmath and kept as the nearest double and the rest (two hexadecimal
doubles, the exact value to about 32 digits), for the test to measure each
result's error in units of the last place.

Lines: the function, its arguments (hexadecimal doubles; sin and cos take
a rest in radians and a count of quarter turns, the angle being quarters
pi/2 + rest), the value's nearest double and the rest.

Run (needs mpmath; the test reads the file it writes, not this script):
    python3 tests/numeric/elementary_reference.py > tests/numeric/elementary_cases.txt
"""
import math
import random

from mpmath import mp, mpf

mp.dps = 50


def exact(name, args):
    if name == "exp":
        return mp.exp(mpf(args[0]))
    if name == "expm1":
        return mp.expm1(mpf(args[0]))
    if name == "pow":
        return mpf(args[0]) ** mpf(args[1])
    # Enough digits for the angle's integer part as well as the value's 50.
    with mp.workdps(50 + max(0, int(mp.log10(abs(mpf(args[0])) + 1)))):
        angle = int(args[1]) * mp.pi / 2 + mpf(args[0])
        return +(mp.sin(angle) if name == "sin" else mp.cos(angle))


def log_uniform(low, high):
    return math.exp(random.uniform(math.log(low), math.log(high)))


def cases():
    random.seed(20270102)
    half_ln2 = math.log(2) / 2
    for _ in range(400):
        yield "exp", [random.uniform(-745, 709.7)]
    for _ in range(300):
        yield "exp", [random.uniform(-0.36, 0.36)]
    for x in (half_ln2, -half_ln2, 709.78, -708.4, -745.1, 1e-300, -1e-20, 0.5, 1):
        yield "exp", [x]
    for _ in range(300):
        yield "expm1", [random.uniform(-50, 50)]
    for _ in range(300):
        yield "expm1", [random.choice([-1, 1]) * log_uniform(1e-12, 0.36)]
    for x in (half_ln2, -half_ln2, math.nextafter(half_ln2, 0), -40, 1e-300, 5e-324):
        yield "expm1", [x]
    # The optical depths: wavelengths from 10 nm to 10 um as their ratios
    # to a reference, raised to the Rayleigh fit's -4.09 and to Angstrom
    # exponents; the Henyey-Greenstein denominator's base to the 1.5.
    for _ in range(300):
        yield "pow", [log_uniform(0.01, 10), -4.09]
    for _ in range(300):
        yield "pow", [log_uniform(0.01, 30), random.uniform(-10, 10)]
    for _ in range(300):
        yield "pow", [log_uniform(1e-6, 4), 1.5]
    for x, y in ((0.5, -4.09), (2, 0.5), (1e-300, 1.5), (7.0, -1)):
        yield "pow", [x, y]
    for name in ("sin", "cos"):
        for _ in range(300):
            yield name, [random.uniform(-4, 4), random.randint(-4, 4)]
        for _ in range(200):
            yield name, [random.choice([-1, 1]) * log_uniform(1e-17, 0.8), random.randint(-2, 2)]
        for r in (math.pi / 4, -math.pi / 4, 1e-300, math.pi / 2, math.pi):
            yield name, [r, 0]
    # pow where |y ln x| is 100 to 745, near its overflow and underflow (an
    # Angstrom exponent of 30, which the model's domain allows, reaches
    # them): there the correction of the exponent's rounding is some 1e-13
    # of e^r, and must multiply e^r whole. Drawn apart from the cases above,
    # which stay as they were.
    wide = random.Random(20270103)
    for _ in range(300):
        x = math.exp(wide.choice([-1, 1]) * wide.uniform(0.05, 14))
        t = wide.choice([-1, 1]) * wide.uniform(100, 708)
        yield "pow", [x, t / math.log(x)]
    # pow into the subnormal doubles, |y ln x| from 708.4 to 745, where the
    # result keeps fewer bits and its last place is the subnormals' spacing.
    deep = random.Random(20270105)
    for _ in range(100):
        x = math.exp(deep.choice([-1, 1]) * deep.uniform(0.05, 14))
        t = -deep.uniform(708.4, 745)
        yield "pow", [x, t / math.log(x)]
    # sin and cos of 2^19 rad and beyond, where the reduction by pi/2 needs
    # the bits of 2/pi far after the point: over the whole range of
    # doubles, and the doubles nearest a multiple of pi/2 below 2^1024
    # (6381956970095103 2^797, within 2^-61 of it) and near 2^55.
    large = random.Random(20270104)
    for name in ("sin", "cos"):
        for _ in range(150):
            x = large.choice([-1, 1]) * large.uniform(1, 2) * 2.0 ** large.uniform(19, 1023)
            yield name, [x, large.randint(-4, 4)]
        for x in (2.0 ** 19, -2.0 ** 19, 2.0 ** 55, -36028797018963968.0 * 1.1, 6381956970095103 * 2.0 ** 797,
                  -6381956970095103 * 2.0 ** 797, 5319372648326541 * 2.0 ** 64, 1.7976931348623157e308):
            yield name, [x, 0]


def main():
    print("# numeric/portable.h's functions to 50 digits (tests/numeric/elementary_reference.py):")
    print("# the function, its arguments, the value's nearest double and the rest.")
    for name, args in cases():
        value = exact(name, args)
        nearest = float(value)
        rest = float(value - mpf(nearest))
        shown = [float(a).hex() if name not in ("sin", "cos") or i == 0 else str(int(a)) for i, a in enumerate(args)]
        print(name, " ".join(shown), nearest.hex(), rest.hex())


if __name__ == "__main__":
    main()
