#!/usr/bin/env python3
"""Writes night-sky.txt: a synthetic spectrum of the night sky towards a town,
as a ground-based spectrometer sees it, in holvane's spectrum file format.

The town is lit by high-pressure sodium lamps (the broad, self-reversed
sodium D band around 589 nm with its wings and the weaker sodium lines) and
by white LED lamps (the narrow blue emission of the chip near 450 nm and the
broad yellow phosphor band). Natural airglow adds the oxygen lines at 557.7
and 630.0 nm, and a faint continuum lies under everything. The values are in
counts, with a little reproducible noise.

Run it from this folder: python3 make_example.py
"""
import math

FIRST_NM, LAST_NM, STEP_NM = 350.0, 900.0, 1.0


def gauss(x, centre, fwhm):
    s = fwhm / 2.3548
    return math.exp(-0.5 * ((x - centre) / s) ** 2)


def lorentz(x, centre, fwhm):
    return 1.0 / (1.0 + ((x - centre) / (fwhm / 2)) ** 2)


def sodium_lamps(x):
    # Pressure-broadened D band, with the self-absorbed core at 589.3 nm.
    band = lorentz(x, 591.0, 36.0) * (1 - 0.75 * gauss(x, 589.3, 3.0))
    lines = (0.25 * gauss(x, 568.8, 2.0) + 0.12 * gauss(x, 498.3, 2.0)
             + 0.08 * gauss(x, 466.5, 2.0) + 0.30 * gauss(x, 819.0, 3.0)
             + 0.08 * gauss(x, 615.4, 2.0))
    return 900.0 * (band + lines)


def led_lamps(x):
    chip = gauss(x, 450.0, 22.0)
    phosphor = gauss(x, 570.0, 120.0)
    return 380.0 * (chip + 0.55 * phosphor)


def airglow(x):
    return 60.0 * gauss(x, 557.7, 1.2) + 25.0 * gauss(x, 630.0, 1.2)


def continuum(x):
    return 40.0 + 0.02 * (x - 350.0)


def noise():
    # A fixed linear congruential sequence, so the file is the same on
    # every machine: values uniform in [-1, 1).
    state = 20261222
    while True:
        state = (1103515245 * state + 12345) % 2 ** 31
        yield 2.0 * state / 2 ** 31 - 1.0


def main():
    rnd = noise()
    with open("night-sky.txt", "w", newline="\n") as out:
        out.write("# Night sky towards a town 8 km away, zenith angle 60 deg\n")
        out.write("# Town lighting: high-pressure sodium and white LED lamps; airglow O I 557.7, 630.0 nm\n")
        out.write("# Synthetic spectrum made by make_example.py\n")
        out.write("# wavelength [nm]\tsignal [counts]\n")
        n = int(round((LAST_NM - FIRST_NM) / STEP_NM))
        for i in range(n + 1):
            x = FIRST_NM + i * STEP_NM
            signal = sodium_lamps(x) + led_lamps(x) + airglow(x) + continuum(x)
            signal *= 1 + 0.01 * next(rnd)
            out.write(f"{x:.1f}\t{signal:.2f}\n")


if __name__ == "__main__":
    main()
