// The optics of one ray, split into what is fixed for the whole call (the
// parameter set in the model's units, the geometry, the phase functions'
// constants, each wavelength's optical depths), what depends on the
// emission angle alone, and what depends on both. Each formula of T, ksca
// and f is written once, here, in the order of operations that the
// program's reference results were computed with; the single-wavelength
// functions and the integrations of many wavelengths at once are built from
// the same pieces, so all give the same bits.
#pragma once

#include "parameters.h"

#include <cmath>

namespace holvane {

// The optical depths of the whole atmosphere at one wavelength.
struct Depths {
    double R;     // TauR
    double A;     // TauA
    double total; // TauA + TauR
};

Depths depthsAt(const Model& s, double wavelength_um);

// Height at which the ray meets the line of sight; +inf at theta = -z_rad,
// where the two tangents cancel exactly.
inline double rayHeight(const Model& s, double tan_theta)
{
    return s.D / (s.tan_z + tan_theta);
}

// The air mass of both legs, negated: -(1/cos theta + 1/cos z_rad). The
// transmission is exp(legs tau); negating first changes no bit.
inline double legs(const Model& s, double cos_theta)
{
    return -(1 / cos_theta + s.sec_z);
}

// What depends on the emission angle alone, for a ray at theta.
struct RayGeometry {
    double above_R;  // exp(-z/HR): the fraction of the molecular depth above the scattering point
    double above_A;  // exp(-z/HA): the same for the aerosol
    double legs;     // legs(cos theta)
    double rayleigh; // rayleighShape(cos psi)
    double hg;       // the Henyey-Greenstein denominator at cos psi
};

// The library calls are pure, so their order changes no result; in this
// one (measured fastest, bench/) a call that waits for an earlier result
// mostly finds another call's work to overlap with.
inline RayGeometry rayGeometry(const Model& s, double theta)
{
    const double psi = s.psi_0 - theta;
    const double z = rayHeight(s, std::tan(theta));
    const double cos_theta = std::cos(theta);
    const double cos_psi = std::cos(psi);
    const double above_R = std::exp(-z / s.HR); // molecules: exponential profile of height HR
    const double above_A = std::exp(-z / s.HA); // aerosol: exponential profile of height HA
    const double hg = denominator(s.hg, cos_psi);
    return {above_R, above_A, legs(s, cos_theta), rayleighShape(cos_psi), hg};
}

// The exponent of T: legs times the optical depth between the ground and
// the scattering point, the total less the molecular and then the aerosol
// depth above it (depth_R = TauR exp(-z/HR), depth_A = TauA exp(-z/HA)).
inline double transmissionExponent(double legs, double total, double depth_R, double depth_A)
{
    return legs * ((total - depth_R) - depth_A);
}

// ksca from the depths above the scattering point and the phase functions:
// each component's extinction per metre and steradian at the height of
// the point, tau / H exp(-z/H) / (4 pi), times its phase function.
inline double scattering(const Model& s, double depth_R, double depth_A, double rayleigh, double hg)
{
    const double molecular = ((depth_R / s.HR_4pi) * 3 / 4) * rayleigh; // Rayleigh
    const double aerosol = s.hg.numerator * (depth_A / s.HA_4pi) / hg;  // Henyey-Greenstein
    return aerosol + molecular;
}

// f for one wavelength at a ray whose geometry is known: T ksca.
inline double integrandAt(const Model& s, const Depths& d, const RayGeometry& ray)
{
    const double depth_R = d.R * ray.above_R;
    const double depth_A = d.A * ray.above_A;
    return std::exp(transmissionExponent(ray.legs, d.total, depth_R, depth_A))
           * scattering(s, depth_R, depth_A, ray.rayleigh, ray.hg);
}

// integrandAt for one wavelength at m rays, each ray's geometry in the
// arrays: the arithmetic first, over all of them, where the compiler can
// keep several rays in one vector register; then the exponentials. Each
// value has the bits integrandAt gives it.
inline void integrandValues(const Model& s, const Depths& d, const double* above_R, const double* above_A,
                            const double* legs, const double* rayleigh, const double* hg, int m, double* y)
{
    constexpr int AT_ONCE = 256;
    double exponent[AT_ONCE], k[AT_ONCE];
    for (int first = 0; first < m; first += AT_ONCE) {
        const int count = m - first < AT_ONCE ? m - first : AT_ONCE;
        for (int i = 0; i < count; ++i) {
            const double depth_R = d.R * above_R[first + i];
            const double depth_A = d.A * above_A[first + i];
            exponent[i] = transmissionExponent(legs[first + i], d.total, depth_R, depth_A);
            k[i] = scattering(s, depth_R, depth_A, rayleigh[first + i], hg[first + i]);
        }
        for (int i = 0; i < count; ++i)
            y[first + i] = std::exp(exponent[i]) * k[i];
    }
}

// pi/2 as the double nearest it and the rest: the horizontal ray's angle
// to the last bit that the near-horizon rays need.
constexpr double HALF_PI_HI = 1.5707963267948966, HALF_PI_LO = 6.123233995736766e-17;

// What the exact integration needs of a ray at theta = end - to_end (an end
// of the interval, and the node's distance to it as the quadrature forms
// it): rayGeometry's values, and the fraction of each component's depth
// below the scattering point. Near the horizontal ray the integrand peaks
// where 1 - exp(-z/H) is a difference of nearly equal numbers and 1 / cos
// theta magnifies it, so what cancels is formed without cancelling there:
// the angle under the horizontal, delta = pi/2 - theta, from the end's own
// distance to pi/2 (exact for an end within half a radian of it, by
// Sterbenz's lemma) and to_end, and cos theta as sin delta, so that the
// slant factor keeps its digits however flat the ray; the height of the
// scattering point without the difference of two tangents; and the depths
// below the point as -expm1(-z/H).
struct ExactRayGeometry {
    double above_R, above_A; // exp(-z/HR), exp(-z/HA)
    double below_R, below_A; // 1 - exp(-z/HR), 1 - exp(-z/HA)
    double legs, rayleigh, hg;
};

inline ExactRayGeometry exactRayGeometry(const Model& s, double theta, double end, double to_end)
{
    const double end_under_horizontal = (HALF_PI_HI - end) + HALF_PI_LO;
    const bool near_horizontal = std::fabs(end_under_horizontal) < 0.5;
    const double delta = end_under_horizontal + to_end;
    const double cos_theta = near_horizontal ? std::sin(delta) : std::cos(theta);
    // The height D / (tan z_rad + tan theta) as D cos theta cos z_rad /
    // sin(theta + z_rad), so that the two tangents that nearly cancel are
    // never formed. theta + z_rad, the ray's angle to the line of sight's
    // direction, is exact where the interval ends at -z_rad; for a flat ray
    // and a line of sight above the horizontal it lies near pi, and its
    // sine is that of delta + (pi/2 - z_rad), the two angles under the
    // horizontal, each exact.
    const double sight_under_horizontal = (HALF_PI_HI - s.z_rad) + HALF_PI_LO;
    const double sin_to_sight = near_horizontal && s.z_rad >= 0 ? std::sin(delta + sight_under_horizontal)
                                                                : std::sin((end + s.z_rad) - to_end);
    const double z = s.D * (cos_theta * s.cos_z) / sin_to_sight;
    const double cos_psi = std::cos(s.psi_0 - theta);
    // Molecules and aerosol: exponential profiles of heights HR and HA.
    return {std::exp(-z / s.HR), std::exp(-z / s.HA), -std::expm1(-z / s.HR), -std::expm1(-z / s.HA),
            legs(s, cos_theta),  rayleighShape(cos_psi), denominator(s.hg, cos_psi)};
}

// f for one wavelength at m nodes of the exact integration, each node's
// geometry in the arrays: T with the layer's optical depth as the sum of
// each component's depth below the scattering point, TauR (1 - exp(-z/HR))
// + TauA (1 - exp(-z/HA)), the same quantity as transmissionExponent's
// difference, which the default integration keeps for its bits.
inline void exactIntegrandValues(const Model& s, const Depths& d, const double* above_R, const double* above_A,
                                 const double* below_R, const double* below_A, const double* legs,
                                 const double* rayleigh, const double* hg, int m, double* y)
{
    constexpr int AT_ONCE = 256;
    double exponent[AT_ONCE], k[AT_ONCE];
    for (int first = 0; first < m; first += AT_ONCE) {
        const int count = m - first < AT_ONCE ? m - first : AT_ONCE;
        for (int i = 0; i < count; ++i) {
            exponent[i] = legs[first + i] * (d.R * below_R[first + i] + d.A * below_A[first + i]);
            k[i] = scattering(s, d.R * above_R[first + i], d.A * above_A[first + i], rayleigh[first + i],
                              hg[first + i]);
        }
        for (int i = 0; i < count; ++i)
            y[first + i] = std::exp(exponent[i]) * k[i];
    }
}

} // namespace holvane
