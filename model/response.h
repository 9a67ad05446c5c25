// The scattered-light response by which a measured value is divided.
//
// The program integrates through calcResults, all wavelengths of a run
// together. f, calcResult and fixedIntegrand are the single-wavelength
// forms, at lambda_um, that the tests and the benchmark compare it with
// and count and time the integration through.
#pragma once

// The response integral's first step parameter [rad] (steps start at half
// of it and halve on every pass) and the relative tolerance at which two
// passes agree.
constexpr double RESPONSE_STEP = 0.1;
constexpr double RESPONSE_TOLERANCE = 0.0001;

// Integrand over the emission zenith angle theta:
//   psi = (pi - z_rad) - theta      scattering angle
//   z   = D / (tan theta + tan z_rad)
//   f   = T(theta) ksca(psi, z)
// Exactly 0 at theta = -z_rad, where the ray runs parallel to the line of
// sight (z = +inf).
double f(double theta);

// The response at lambda_um:
//   I = integral of f from max(-z_rad, -z_max) to z_max   (trapezoid rule,
//       steps from 0.05 rad halving per pass, relative tolerance 1e-4)
//   R = (1 / Q_0) ((I / cos z_rad) / D)
// 0 for a shielding angle of 0; a not-a-number for a shielding angle
// without end.
double calcResult();

// The response integral's limits, max(-z_rad, -z_max) and z_max: rays
// beyond -z_rad run away from the line of sight and never meet it.
double lowerLimit();

// The response from the integral I of f: (1 / Q_0) ((I / cos z_rad) / D).
double normalised(double I);

// f with the optics fixed once, at lambda_um, by fixIntegrand(): the
// integrand that calcResult hands to the integrator. Holds its optics at
// file scope, so it is for one thread only.
void fixIntegrand();
double fixedIntegrand(double theta);

// The responses at n wavelengths [um] at once: responses[j] is, bit for
// bit, what calcResult returns with lambda_um = wavelengths_um[j], for
// any number of threads. The wavelengths are shared among that many
// threads (0: as many as the hardware runs; fewer where there is little
// work), each integrating its batches of wavelengths on one grid, where
// everything that depends only on the emission angle is computed once per
// grid point for the whole batch. Reads the parameter set and changes
// nothing in it. With met, met[j] says whether wavelength j's integration
// met its tolerance (see AdaptiveIntegrals).
void calcResults(const double* wavelengths_um, int n, double* responses, bool* met = nullptr,
                 int threads = 0);
