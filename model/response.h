// The scattered-light response at the current wavelength lambda_um.
#pragma once

// Integrand over the emission zenith angle theta:
//   psi = (pi - z_rad) - theta      scattering angle
//   z   = D / (tan theta + tan z_rad)
//   f   = T(theta) ksca(psi, z)
// Exactly 0 at theta = -z_rad, where the ray runs parallel to the line of
// sight (z = +inf).
double f(double theta);

// The response by which a measured value is divided:
//   I = integral of f from max(-z_rad, -z_max) to z_max   (trapezoid rule,
//       steps from 0.05 rad halving per pass, relative tolerance 1e-4)
//   R = (1 / Q_0) ((I / cos z_rad) / D)
// 0 for a shielding angle of 0.
double calcResult();

// calcResult at n wavelengths [um] at once, on one grid: everything that
// depends only on the emission angle is computed once per grid point for
// all of them. responses[j] is, bit for bit, what calcResult returns with
// lambda_um = wavelengths_um[j]. Leaves lambda_um at the last wavelength.
void calcResults(const double* wavelengths_um, int n, double* responses);
