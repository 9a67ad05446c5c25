#!/usr/bin/env python3
"""Fits the aerosol optical depth to a measured suppression figure: here a
figure made with an optical depth of 0.33 at 60 degrees, lamps shielded at
90, 8 km away, fitted back by scipy's least_squares from a guess of 0.2,
with the exact method, whose figure is smooth in every parameter (the
trapezoid rule's jumps from pass to pass, and a fit on it ends elsewhere).

Run: python3 fit_aerosol.py      (prints the fit; writes nothing)
"""
from scipy.optimize import least_squares

import holvane

site = holvane.Parameters(zenith_deg=60, distance_km=8, shielding_deg=90, reference_wavelength_um=0.55,
                          angstrom_exponent=1.3, asymmetry=0.7, aerosol_height_km=1.5, scale=1)
measured = holvane.suppression(site.replace(aerosol_depth=0.33))


def residual(x):
    return [holvane.suppression(site.replace(aerosol_depth=x[0])) - measured]


fit = least_squares(residual, x0=[0.2], bounds=([0.0], [2.0]), xtol=1e-14, ftol=1e-14, gtol=1e-14)
print(f"measured suppression figure {measured:.6f}; fitted aerosol optical depth {fit.x[0]:.10f}"
      f" (made with 0.33) after {fit.nfev} evaluations")
