// The scattered-light response by which a measured value is divided.
//
// The program integrates through calcResults (the refining trapezoid rule,
// its default) or exactResults (tanh-sinh quadrature), all wavelengths of a
// run together. f and calcResult are the single-wavelength forms, at
// lambda_um, that the tests and the benchmark compare them with and count
// and time the integration through.
#pragma once

#include "ray.h"

// The response integral's first step parameter [rad] (steps start at half
// of it and halve on every pass) and the relative tolerance at which two
// passes agree.
constexpr double RESPONSE_STEP = 0.1;
constexpr double RESPONSE_TOLERANCE = 0.0001;

// The agreement between two levels of the tanh-sinh rule, relative to the
// integral, at which the exact integration stops: the rule converges double
// exponentially (a level's error is about the square of the last one's), so
// the integral's own error is then far below 1e-10.
constexpr double EXACT_TOLERANCE = 1e-8;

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
double normalised(const Snapshot& s, double I);

// The responses at n wavelengths [um] at once, by the refining trapezoid
// rule: responses[j] is, bit for bit, what calcResult returns with
// lambda_um = wavelengths_um[j] and the parameter set of s, for any number
// of threads. The wavelengths are shared among that many threads (0: as
// many as the hardware runs; fewer where there is little work), each
// integrating its batches of wavelengths on one grid, where everything that
// depends only on the emission angle is computed once per grid point for
// the whole batch. With met, met[j] says whether wavelength j's integration
// met its tolerance (see AdaptiveIntegrals).
void calcResults(const Snapshot& s, const double* wavelengths_um, int n, double* responses,
                 bool* met = nullptr, int threads = 0);

// The same at the parameter set as it stands.
void calcResults(const double* wavelengths_um, int n, double* responses, bool* met = nullptr,
                 int threads = 0);

// The responses at n wavelengths [um] by tanh-sinh quadrature of the same
// f, normalised alike, to a relative error of 1e-10 or less: the integral
// is split at pi/2, where the tangent of the emission angle changes sign
// (a shielding angle above 90 degrees), and at theta = pi - z_rad, where
// the ray runs parallel to the line of sight again (a zenith angle beyond
// 90 degrees). With estimates, estimates[j] is the quadrature's own
// estimate of the relative error (a not-a-number where the response is
// none, 0 where it is exactly 0). Threads as calcResults; each response
// has the bits of its wavelength integrated alone.
void exactResults(const Snapshot& s, const double* wavelengths_um, int n, double* responses,
                  double* estimates = nullptr, int threads = 0);

// Both integrations at once, on the same threads and batches: each output
// that is given is filled as calcResults (trapezoid, and with it met) and
// exactResults (exact, estimates) fill it.
struct Integrations {
    double* trapezoid;
    bool* met;
    double* exact;
    double* estimates;
};
void integrateResponses(const Snapshot& s, const double* wavelengths_um, int n, const Integrations& out,
                        int threads = 0);
