#!/usr/bin/env python3
"""The spread of the suppression figure R(450 nm) / R(600 nm) for uncertain
aerosol: 20,000 random draws of the optical depth (0.25 +- 0.05), the
Angstrom exponent (1.3 +- 0.3) and the asymmetry coefficient (0.6 to 0.8),
broadcast as arrays of parameter sets and integrated in one call, at 60
degrees, lamps shielded at 90, 8 km away.

Run: python3 uncertainty.py [picture.png]   (prints the spread; writes the
histogram to uncertainty.png, or the file named)
"""
import sys

import matplotlib.pyplot as plt
import numpy as np

import holvane

draws = 20000
random = np.random.default_rng(20261224)
p = holvane.Parameters(zenith_deg=60, distance_km=8, shielding_deg=90,
                       aerosol_depth=np.clip(random.normal(0.25, 0.05, draws), 0, None),
                       reference_wavelength_um=0.55, angstrom_exponent=random.normal(1.3, 0.3, draws),
                       asymmetry=random.uniform(0.6, 0.8, draws), aerosol_height_km=1.5, scale=1)
figure = holvane.suppression(p)
low, median, high = np.percentile(figure, [5, 50, 95])
print(f"suppression figure over {draws} draws: median {median:.4f}, 90% between {low:.4f} and {high:.4f},"
      f" mean {figure.mean():.4f} +- {figure.std():.4f}")

fig, ax = plt.subplots(figsize=(7, 4), constrained_layout=True)
ax.hist(figure, bins=80, color="#1a5fb4")
ax.axvline(median, color="#c64600", label=f"median {median:.4f}")
ax.set_xlabel("R(450 nm) / R(600 nm)")
ax.set_ylabel("draws")
ax.set_title("The suppression figure for uncertain aerosol")
ax.legend()
picture = sys.argv[1] if len(sys.argv) > 1 else "uncertainty.png"
fig.savefig(picture, dpi=100)
print(f"wrote {picture}")
