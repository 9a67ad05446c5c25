#!/usr/bin/env python3
"""Writes horizon_cases.txt: responses of the scattered-light model for lines
of sight near the horizon (|zenith| from 85 to 89.999999 degrees, shielding
90) and for shielding angles on both sides of 90 degrees (85 to 120, rays
beyond the horizontal among them), evaluated to 20 digits or more with mpmath,
for the exact integration to be held against, with the bound it keeps to
there: 1e-11 on the horizon at shielding 90, 1e-10 elsewhere.

The model is evaluated on the program's inputs: the two angles at the
degrees the parameter file writes, exactly (the exact integration takes
them from their digits), the other numbers read as the nearest doubles,
kilometres times 1000,
the wavelength [um] as nm / 1000, 4 pi as the program's double. Everything
after that is exact mathematics at 40 digits: the optical depths, the
height of the scattering point, the
transmission of both legs with the layer's depth TauR (1 - e^(-z/HR)) +
TauA (1 - e^(-z/HA)), the Rayleigh and Henyey-Greenstein phase functions,
and the integral over the emission angle, split at pi/2 and pi - z, by the
trapezoid rule after the double-exponential change of variable, each node's distance to its end
kept to 40 digits (the integrand peaks within a ten-thousandth of a
radian of the horizontal ray). Each value is computed with two steps, and
kept only where both agree to 20 digits.

Run (needs mpmath; the test reads the file it writes, not this script):
    python3 tests/accuracy/horizon_reference.py > tests/accuracy/horizon_cases.txt
"""
import multiprocessing
import random

import mpmath
from mpmath import mp, mpf

mp.dps = 40

FOUR_PI = 12.566370614359172


def model(rows):
    """The parameter set in the model's units: the angles exactly in
    radians, the lengths in metres."""
    z_deg, d_km, z_max_deg, tau_a0, lambda_0, alpha, asy, ha_km, hr_km, q_0 = [float(r) for r in rows]
    return dict(z_deg=z_deg, z_rad=mpf(rows[0]) * mp.pi / 180, D=d_km * 1000, z_max_deg=z_max_deg,
                z_max=mpf(rows[2]) * mp.pi / 180, TAU_A0=tau_a0, LAMBDA_0=lambda_0, ALPHA=alpha,
                ASY=asy, HA=ha_km * 1000, HR=hr_km * 1000, Q_0=q_0)


def response(m, nm, step):
    lambda_um = mpf(nm / 1000)
    tau_r = mpf("0.00879") * lambda_um ** mpf("-4.09")
    tau_a = mpf(m["TAU_A0"]) * (lambda_um / mpf(m["LAMBDA_0"])) ** (-mpf(m["ALPHA"]))
    z_rad = mpf(m["z_rad"])
    D, HA, HR, g = mpf(m["D"]), mpf(m["HA"]), mpf(m["HR"]), mpf(m["ASY"])
    tan_z, sec_z = mp.tan(z_rad), 1 / mp.cos(z_rad)
    psi_0 = mp.pi - z_rad

    def f(theta):
        if tan_z + mp.tan(theta) == 0:
            return mpf(0)  # the ray along the line of sight: no point to scatter at
        z = D / (tan_z + mp.tan(theta))
        below = tau_r * -mp.expm1(-z / HR) + tau_a * -mp.expm1(-z / HA)
        exponent = -(1 / mp.cos(theta) + sec_z) * below
        cos_psi = mp.cos(psi_0 - theta)
        molecular = (tau_r / (HR * mpf(FOUR_PI))) * 3 / 4 * (cos_psi * cos_psi + 1)
        aerosol = (1 - g * g) * (tau_a / (HA * mpf(FOUR_PI))) / (g * g + 1 - cos_psi * (g + g)) ** mpf("1.5")
        # Each component's share as one exponential of the transmission's
        # exponent and -z/H together: below the ground both grow without
        # bound, the first negative. A share below e^-100000 is far below
        # any double's last digit; one above e^100000 is beyond any double,
        # and the case is no reference.
        total = 0
        for coefficient, rise in ((molecular, -z / HR), (aerosol, -z / HA)):
            e = exponent + rise
            if e > 100000:
                raise OverflowError("a share beyond any double")
            if e > -100000:
                total += coefficient * mp.exp(e)
        return total

    a = -m["z_max"] if m["z_deg"] > m["z_max_deg"] else -z_rad
    b = m["z_max"]
    if not a < b:
        return mpf(0)
    ends = sorted([a, b] + [split for split in (mp.pi / 2, psi_0) if a < split < b])
    integral = sum(piece(f, ends[p], ends[p + 1], step) for p in range(len(ends) - 1))
    return (1 / mpf(m["Q_0"])) * ((integral / mp.cos(z_rad)) / D)


def piece(f, a, b, step):
    """The integral of f over [a, b]. The integrand falls by hundreds of
    orders of magnitude within a hundredth of a radian of the horizontal
    ray: so the integral is taken by the trapezoid rule in t, where theta =
    (a + b)/2 + (b - a)/2 tanh(pi/2 sinh t) and each end's distance, (b -
    a) / (1 + e^(+-2s)), keeps its digits; the integrand then decays
    double-exponentially at both ends, and the rule converges faster than
    any power of the step: its value at two steps agreeing to 20 digits is
    the integral."""
    total = 0
    for k in range(-int(6 / step), int(6 / step) + 1):
        t = k * step
        s = mp.pi / 2 * mp.sinh(t)
        to_b, from_a = (b - a) / (1 + mp.exp(2 * s)), (b - a) / (1 + mp.exp(-2 * s))
        theta = b - to_b if t > 0 else a + from_a
        weight = (b - a) / 2 * (mp.pi / 2 * mp.cosh(t)) / mp.cosh(s) ** 2
        if to_b > 0 and from_a > 0 and weight > 0:
            total += f(theta) * weight
    return total * step


def cases():
    """Named lines of sight, then seeded samples of the strata: the horizon
    at shielding 90, and shielding angles about 90 (bound 1e-10)."""
    named = [
        ("-88.5764 20.571 90 2.3551 0.7193 1.7552 0.0271 2.0906 8.7044 291800", 331),
        ("-89.99 20.571 90 2.3551 0.7193 1.7552 0.0271 2.0906 8.7044 291800", 331),
        ("-89.999 20.571 90 2.3551 0.7193 1.7552 0.0271 2.0906 8.7044 291800", 331),
        ("-89.9781 29.016 90 2.9499 0.6451 1.1814 0.6964 0.3698 9.1892 1", 350),
        ("89.9886 8.1643 90 1.4742 0.7511 0.4211 -0.4533 0.2992 8.829 1", 350),
    ]
    named += [
        ("-89.9993 40 90 0.4 0.5 1 0.9 2 8 1", 350.25),
        ("-89.99991 7 90 0.4 0.5 1 0.9 2 8 1", 333),
        ("-89.992 8 90 0.4 0.5 1 0.9 2 8 1", 345),
        ("-89.99999 12 90 0.4 0.5 1 0.9 2 8 1", 405.5),
        ("89.9999 8 90 0.4 0.5 1 0.9 2 8 1", 450),
        ("89.99999 8 90 0.4 0.5 1 0.9 2 8 1", 450),
        ("88 8 95 0.4 0.5 1 0.9 2 8 1", 550),
    ]
    for rows, nm in named:
        yield rows, nm, "1e-11" if rows.split()[2] == "90" else "1e-10"
    random.seed(20261226)

    def rest(draw=random):
        return "%.4g %.4f %.4f %.4f %.4f %.4f %.4f 1" % (
            draw.uniform(0.1, 30), draw.uniform(0, 3), draw.uniform(0.3, 1),
            draw.uniform(-0.5, 2.5), draw.uniform(-0.7, 0.9), draw.uniform(0.2, 5), draw.uniform(7, 10))

    for _ in range(30):
        zenith = random.choice([-1, 1]) * random.uniform(85, 89.999)
        d, others = rest().split(" ", 1)
        yield "%.4f %s 90 %s" % (zenith, d, others), random.choice([331, 350, 450, 600, 800]), "1e-11"
    for _ in range(8):
        zenith = random.choice([-1, 1]) * (90 - 10 ** random.uniform(-5, -3))
        d, others = rest().split(" ", 1)
        yield "%.7f %s 90 %s" % (zenith, d, others), random.choice([331, 350, 450, 600, 800]), "1e-11"
    for shielding in (85, 89.9, 90.1, 95, 120):
        for _ in range(4):
            d, others = rest().split(" ", 1)
            yield ("%.4f %s %g %s" % (random.uniform(-80, 89.9), d, shielding, others),
                   random.choice([331, 350, 450, 600, 800]), "1e-10")

    # Drawn apart from the cases above, which stay as they were.
    extra = random.Random(20270104)
    # Lines of sight within 3e-5 degrees of the horizon, over distances
    # from 1 to 30 km, at shielding 90; the two that once missed the bound
    # among them.
    for zenith in ("89.99997", "89.99998", "89.999978", "89.99999", "89.999995", "89.999998", "89.999999"):
        for d in ("1.209", "8", "22.467"):
            for sign in ("", "-"):
                nm = extra.choice([331, 450, 655.723, 858.57])
                yield "%s%s %s 90 0.4 0.5 1 0.9 2 8 1" % (sign, zenith, d), nm, "1e-11"
    # Angles as written, where the double nearest the degrees is 7e-15 off
    # them and 1 / cos z magnifies that near the horizon.
    for zenith in ("89.9999", "89.99999", "89.999999", "-89.9999", "-89.99999", "-89.999999"):
        d, others = rest(extra).split(" ", 1)
        yield "%s %s 90 %s" % (zenith, d, others), extra.choice([331, 450, 600]), "1e-11"


def line(case):
    rows, nm, bound = case
    m = model(rows.split())
    try:
        first, second = response(m, nm, mpf("0.01")), response(m, nm, mpf("0.007"))
    except OverflowError:
        return None
    if first != 0 and abs(first - second) > abs(first) * mpf(10) ** -20:
        raise SystemExit("%s at %g nm: the two evaluations differ: %s %s" % (rows, nm, first, second))
    return "%s %g %s %s" % (rows, nm, mpmath.nstr(first, 30, min_fixed=1, max_fixed=0), bound)


def main():
    print("# Responses near the horizon to 20 digits or more (tests/accuracy/horizon_reference.py):")
    print("# the ten rows of the parameter file, the wavelength [nm], the response, its bound.")
    with multiprocessing.Pool() as pool:
        for text in pool.map(line, list(cases()), chunksize=1):
            if text is not None:
                print(text)


if __name__ == "__main__":
    main()
