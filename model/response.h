// The scattered-light response by which a measured value is divided, and
// the methods that integrate it.
//
// The program integrates all wavelengths of a block together, by
// integrateResponses (or its forms for one method, calcResults and
// exactResults). f and calcResult are the single-wavelength forms that the
// tests and the benchmark compare them with and count and time the
// integration through.
#pragma once

#include "ray.h"
#include "../numeric/result.h"

#include <string>

namespace holvane {

// The response integral's first step parameter [rad] (steps start at half
// of it and halve on every pass) and the relative tolerance at which two
// passes agree.
constexpr double RESPONSE_STEP = 0.1;
constexpr double RESPONSE_TOLERANCE = 0.0001;

// The agreement between two levels of the tanh-sinh rule, relative to the
// integral, at which the exact integration stops. The rule converges double
// exponentially (a level's error is about the square of the last one's),
// so the integral's own error is then below EXACT_BOUND: at most 1.5e-11
// against an independent quadrature over 2000 random parameter files
// (bench/accuracy_survey.cpp), wherever the quadrature's own estimate is
// within EXACT_ESTIMATE_LIMIT; above it, the program says so.
constexpr double EXACT_TOLERANCE = 1e-10;
constexpr double EXACT_BOUND = 1e-10;
constexpr double EXACT_ESTIMATE_LIMIT = 1e-8;

// The same rule as a default run's check uses it, stopped where two levels
// agree to 1e-8: far finer than the 1e-3 at which the check speaks, at half
// the cost.
constexpr double CHECK_EXACT_TOLERANCE = 1e-8;

// Integrand over the emission zenith angle theta at the wavelength
// lambda_um:
//   psi = (pi - z_rad) - theta      scattering angle
//   z   = D / (tan theta + tan z_rad)
//   f   = T(theta) ksca(psi, z)
// Exactly 0 at theta = -z_rad, where the ray runs parallel to the line of
// sight (z = +inf).
double f(const Model& m, double lambda_um, double theta);

// The response at lambda_um:
//   I = integral of f from max(-z_rad, -z_max) to z_max   (trapezoid rule,
//       steps from 0.05 rad halving per pass, relative tolerance 1e-4)
//   R = (1 / Q_0) ((I / cos z_rad) / D)
// 0 for a shielding angle of 0; a not-a-number for a shielding angle
// without end.
double calcResult(const Model& m, double lambda_um);

// The response from the integral I of f: (1 / Q_0) ((I / cos z_rad) / D).
double normalised(const Model& m, double I);

// The same with the exact integration's cos z, from the zenith angle's
// quarters (Model::cos_sight).
double exactNormalised(const Model& m, double I);

// How the responses of a run are integrated.
enum class Method {
    trapezoid, // the refining trapezoid rule, as the reference results were
    exact,     // tanh-sinh quadrature, to a relative error of EXACT_BOUND
};

// One wavelength's integration by one method.
struct Integral {
    double response = NAN; // normalised
    Status status = Status::no_interval; // how its integration ended (numeric/result.h)
    long neval = 0;        // the integrand's evaluations
    double estimate = NAN; // exact: the quadrature's estimate of its relative
                           // error (a not-a-number where the response is none,
                           // 0 where it is exactly 0); trapezoid: none
};

// The responses of a batch of n wavelengths [um] by one method, each with
// its status, neval and estimate as Integral says.
using BatchIntegrator = void (*)(const Model& m, const double* wavelengths_um, int n, Integral* out);

// The methods: what they are called, what the corrected file's header says
// of them, how they integrate a batch, how a run checks them, and what
// --help and the page say of them. A new method is its integrator and its
// row: the option, Python's method= and the page's list follow from it.
struct MethodRow {
    Method method;
    const char* name;      // Python's method="...", the page's, and the option's "--<name>"
    const char* called;    // what the notes call it: "the <called> integration gives ..."
    bool is_default;       // the console program's and the page's without an option
    const char* described; // for the header block, or null where it says nothing
    bool bounded;          // whether it keeps to an error bound (a fixed rule has none)
    double bound;          // that relative error, for the header block and --help
    BatchIntegrator integrate;
    bool checked;          // each response is checked against the exact integration, and said where it
                           // differs, has no number where that has one, or stopped short of its tolerance
    bool estimates;        // its own error estimate is said where it is above EXACT_ESTIMATE_LIMIT
    bool keeps_nodes;      // its nodes' geometry is kept between batches, so small batches cost it nothing
    const char* help;      // its lines in --help, after its option ("%g": its bound)
    const char* label;     // its name in the page's list
};
constexpr int METHOD_COUNT = 2;
extern const MethodRow METHODS[METHOD_COUNT];

const MethodRow& methodRow(Method method);

// The exact integration as a default run's check uses it (to
// CHECK_EXACT_TOLERANCE): a row of no name, for integrateResponses.
extern const MethodRow EXACT_CHECK;

// The row of this name, or null.
const MethodRow* methodNamed(const std::string& name);

// The header block's line on the method, or "" where it has none:
// "# Integration: exact, by tanh-sinh quadrature (relative error 1e-10 or less)\n",
// without the bound where the method has none.
std::string headerLine(Method method);

// The responses at n wavelengths [um] by each of count methods at once, on
// the same threads and batches: results[k][j] is wavelength j's by the
// method of the row methods[k]. The wavelengths are shared among that many threads (at least
// one; fewer where there is little work), each integrating its batches of
// wavelengths together, where everything that depends only on the
// emission angle is computed once per grid point or node for the whole
// batch. Each response has, bit for bit, the value of its wavelength
// integrated alone, for any batch and any number of threads.
void integrateResponses(const Model& m, const double* wavelengths_um, int n, const MethodRow* const* methods,
                        int count, Integral* const* results, int threads = 1);

// The responses at n wavelengths [um] by the refining trapezoid rule:
// responses[j] is, bit for bit, calcResult(m, wavelengths_um[j]). With met,
// met[j] says whether wavelength j's integration met its tolerance (see
// AdaptiveIntegrals).
void calcResults(const Model& m, const double* wavelengths_um, int n, double* responses, bool* met = nullptr,
                 int threads = 1);

// The responses at n wavelengths [um] by tanh-sinh quadrature of the same
// f, normalised alike, to a relative error of EXACT_BOUND or less: the
// integral is split at pi/2, where the tangent of the emission angle
// changes sign (a shielding angle above 90 degrees), and at theta =
// pi - z_rad, where the ray runs parallel to the line of sight again (a
// zenith angle beyond 90 degrees). With estimates, estimates[j] is the
// quadrature's own estimate of the relative error (see Integral).
void exactResults(const Model& m, const double* wavelengths_um, int n, double* responses,
                  double* estimates = nullptr, int threads = 1);

} // namespace holvane
