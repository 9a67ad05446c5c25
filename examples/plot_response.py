#!/usr/bin/env python3
"""The response against wavelength for three aerosol optical depths, and the
example spectrum before and after correction, in one picture.

Run it in this folder: python3 plot_response.py [picture.png]
"""
import sys

import matplotlib.pyplot as plt
import numpy as np

import holvane

p = holvane.Parameters.read("holvaneconfig.txt")
wavelength_nm, measured = holvane.read_spectrum("night-sky.txt")

fig, (left, right) = plt.subplots(1, 2, figsize=(12, 4.5))
grid_nm = np.linspace(350, 900, 400)
for depth in (0.1, 0.25, 0.6):
    left.plot(grid_nm, holvane.response(grid_nm, p.replace(aerosol_depth=depth)),
              label=f"aerosol optical depth {depth}")
left.set_xlabel("wavelength [nm]")
left.set_ylabel("response [m$^{-2}$ sr$^{-1}$]")
left.set_title(f"zenith {p.zenith_deg:g}°, shielding {p.shielding_deg:g}°, {p.distance_km:g} km")
left.legend()

corrected = holvane.correct(wavelength_nm, measured, p)
right.plot(wavelength_nm, measured / measured.max(), label="measured")
right.plot(wavelength_nm, corrected / corrected.max(), label="corrected")
right.set_xlabel("wavelength [nm]")
right.set_ylabel("each scaled to its maximum")
right.set_title(f"night-sky.txt; suppression 450/600 nm: {holvane.suppression(p):.3f}")
right.legend()

fig.tight_layout()
picture = sys.argv[1] if len(sys.argv) > 1 else "plot_response.png"
fig.savefig(picture, dpi=100)
print(f"wrote {picture}")
