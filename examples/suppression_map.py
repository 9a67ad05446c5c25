#!/usr/bin/env python3
"""Maps of the suppression figure R(450 nm) / R(600 nm) over the geometry:
zenith angle 10-85 degrees x distance 1-50 km x shielding angle 60-180
degrees, 10,400 parameter sets integrated in one call on all cores. Each
panel is one shielding angle; beyond 90 degrees the model gives no figure
(the rays below the horizon), which the call says once, as a warning.

Run: python3 suppression_map.py [picture.png]
"""
import sys
import warnings

import matplotlib.pyplot as plt
import numpy as np

import holvane

zenith_deg = np.arange(10, 86, 5.0)           # 16
distance_km = np.linspace(1, 50, 26)          # 26
shielding_deg = np.arange(60, 181, 5.0)       # 25
p = holvane.Parameters(zenith_deg=zenith_deg[:, None, None], distance_km=distance_km[None, :, None],
                       shielding_deg=shielding_deg[None, None, :], aerosol_depth=0.25,
                       reference_wavelength_um=0.55, angstrom_exponent=1.3, asymmetry=0.7,
                       aerosol_height_km=1.5, molecular_height_km=8, scale=1)
with warnings.catch_warnings():
    warnings.simplefilter("ignore", RuntimeWarning)  # no figure beyond 90 degrees: expected here
    figure = holvane.suppression(p, method="exact")  # shape (16, 26, 25)

shown = [60, 75, 90]
fig, axes = plt.subplots(1, len(shown), figsize=(13, 4.2), sharey=True, constrained_layout=True)
for ax, shielding in zip(axes, shown):
    k = int(np.flatnonzero(shielding_deg == shielding)[0])
    mesh = ax.pcolormesh(distance_km, zenith_deg, figure[:, :, k], shading="nearest", cmap="viridis")
    ax.set_title(f"shielding angle {shielding} deg")
    ax.set_xlabel("distance to the town [km]")
    fig.colorbar(mesh, ax=ax, label="R(450 nm) / R(600 nm)")
axes[0].set_ylabel("zenith angle of the line of sight [deg]")
picture = sys.argv[1] if len(sys.argv) > 1 else "suppression_map.png"
fig.savefig(picture, dpi=100)
print(f"wrote {picture}")
