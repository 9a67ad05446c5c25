#include "response.h"
#include "ray.h"
#include "../numeric/integrate.h"

#include <vector>

namespace {

// Rays beyond -z_rad run away from the line of sight and never meet it.
double lowerLimit()
{
    return z_rad > z_max ? -z_max : -z_rad;
}

double normalised(double I)
{
    return (1 / Q_0) * ((I / std::cos(z_rad)) / D);
}

// The chunk of emission angles the integrator has prepared: everything that
// does not depend on the wavelength, once for all wavelengths.
double above_R[CHUNK_POINTS], above_A[CHUNK_POINTS], legs_of[CHUNK_POINTS],
    rayleigh[CHUNK_POINTS], hg[CHUNK_POINTS];

// The optical depths of each wavelength being integrated.
std::vector<Depths> wavelength_depths;

void prepareChunk(const double* theta, int m)
{
    for (int i = 0; i < m; ++i) {
        const RayGeometry ray = rayGeometry(theta[i]);
        above_R[i] = ray.above_R;
        above_A[i] = ray.above_A;
        legs_of[i] = ray.legs;
        rayleigh[i] = ray.rayleigh;
        hg[i] = ray.hg;
    }
}

void evaluateChunk(int j, int m, double* y)
{
    const Depths d = wavelength_depths[j];
    // The arithmetic first, over the whole chunk, where the compiler can
    // keep several points in one vector register; then the exponentials.
    double exponent[CHUNK_POINTS], k[CHUNK_POINTS];
    for (int i = 0; i < m; ++i) {
        const double depth_R = d.R * above_R[i];
        const double depth_A = d.A * above_A[i];
        exponent[i] = transmissionExponent(legs_of[i], d.total, depth_R, depth_A);
        k[i] = scattering(depth_R, depth_A, rayleigh[i], hg[i]);
    }
    for (int i = 0; i < m; ++i)
        y[i] = std::exp(exponent[i]) * k[i];
}

} // namespace

double f(double theta)
{
    fixOptics();
    return rayIntegrand(theta);
}

// The integrator takes a plain function; this one relies on calcResult
// having fixed the optics for the wavelength in force.
double fixedIntegrand(double theta)
{
    return rayIntegrand(theta);
}

double calcResult()
{
    fixOptics();
    return normalised(AdaptiveIntegral(lowerLimit(), z_max, fixedIntegrand, 0, 0.1, 0.0001));
}

void calcResults(const double* wavelengths_um, int n, double* responses)
{
    wavelength_depths.resize(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        lambda_um = wavelengths_um[j];
        wavelength_depths[j] = depthsHere();
    }
    fixOptics();
    AdaptiveIntegrals(lowerLimit(), z_max, n, prepareChunk, evaluateChunk, 0.1, 0.0001, responses);
    for (int j = 0; j < n; ++j)
        responses[j] = normalised(responses[j]);
}
