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
#include "../numeric/portable.h"

#include <cmath>

namespace holvane {

// The optical depths of the whole atmosphere at one wavelength.
struct Depths {
    double R;     // TauR
    double A;     // TauA
    double total; // TauA + TauR
};

Depths depthsAt(const Model& s, double wavelength_um);

// The same depths by the portable pow, for the exact integration.
Depths portableDepthsAt(const Model& s, double wavelength_um);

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

// Each component's share of ksca from its depth above the scattering
// point and its phase function: its extinction per metre and steradian at
// the height of the point, tau / H exp(-z/H) / (4 pi), times its phase
// function.
struct ScatteringShares {
    double molecular, aerosol;
};

inline ScatteringShares scatteringShares(const Model& s, double depth_R, double depth_A, double rayleigh, double hg)
{
    return {((depth_R / s.HR_4pi) * 3 / 4) * rayleigh,     // Rayleigh
            s.hg.numerator * (depth_A / s.HA_4pi) / hg}; // Henyey-Greenstein
}

// ksca: both components' shares.
inline double scattering(const Model& s, double depth_R, double depth_A, double rayleigh, double hg)
{
    const ScatteringShares k = scatteringShares(s, depth_R, depth_A, rayleigh, hg);
    return k.aerosol + k.molecular;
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

// What the exact integration needs of a ray at the angle end - to_end (an
// end of the piece being integrated, and the node's distance to it as the
// quadrature forms it). The angles are taken as quarter turns and rests
// (Quarters), so a ray near the horizontal and a line of sight near the
// horizon keep their angles under it to the last bit: the slant factor
// 1 / cos theta, the height and the normalisation all magnify that angle's
// rounding, and nothing of the angles is rounded beyond the rest in
// radians. The height D / (tan z + tan theta) is formed as D cos theta
// cos z / sin(theta + z), without the two tangents that cancel where the
// ray runs along the line of sight; theta + z is exact at the ends where it
// is 0 or pi (-z, and pi - z where the ray runs parallel to the line of
// sight again), its rest there being the ends' rests added. The depths
// below the point are -expm1(-z/H). All of it by the portable functions.
struct ExactRayGeometry {
    double rise_R, rise_A;   // -z/HR, -z/HA, positive below the ground
    double above_R, above_A; // exp(-z/HR), exp(-z/HA)
    double below_R, below_A; // 1 - exp(-z/HR), 1 - exp(-z/HA)
    double legs, rayleigh;
    double cos_psi;          // of the scattering angle, for the phase of the aerosol (exactPhaseDenominator)
};

// Henyey-Greenstein's denominator, (1 + g^2 - 2 g cos psi)^1.5, by the
// portable pow: apart from the geometry, as the asymmetry is the
// aerosol's, not the geometry's.
inline double exactPhaseDenominator(const HenyeyGreenstein& hg, double cos_psi)
{
    return portable::pow(hg.base - cos_psi * hg.two_g, 1.5);
}

inline ExactRayGeometry exactRayGeometry(const Model& s, const Quarters& end, double to_end)
{
    const double cos_theta = portable::cos(end.rest - to_end, end.quarters);
    const int to_sight_quarters = end.quarters + s.sight.quarters;
    const double to_sight_rest = (end.rest + s.sight.rest) - to_end;
    const double sin_to_sight = portable::sin(to_sight_rest, to_sight_quarters);
    const double cos_psi = -portable::cos(to_sight_rest, to_sight_quarters); // psi = pi - (theta + z)
    const double z = s.D * (cos_theta * s.cos_sight) / sin_to_sight;
    // The slant factors of both legs, 1 / cos theta + 1 / cos z, cancel
    // where the ray runs parallel to the line of sight again (theta = pi -
    // z, beyond the horizontal): there, at a distance tau from that end,
    // cos theta + cos z = 2 sin(tau/2) sin(z + tau/2), and the sum is that
    // over cos theta cos z, which keeps the sign and digits that multiply
    // the depth below the point, unbounded there.
    const bool from_parallel = end.quarters == 2 - s.sight.quarters && end.rest == -s.sight.rest;
    const double legs =
        from_parallel ? -(2 * portable::sin(0.5 * to_end) * portable::sin(s.sight.rest + 0.5 * to_end, s.sight.quarters))
                            / (cos_theta * s.cos_sight)
                      : -(1 / cos_theta + s.sec_sight);
    // Molecules and aerosol: exponential profiles of heights HR and HA.
    const double rise_R = -z / s.HR, rise_A = -z / s.HA;
    return {rise_R,
            rise_A,
            portable::exp(rise_R),
            portable::exp(rise_A),
            -portable::expm1(rise_R),
            -portable::expm1(rise_A),
            legs,
            rayleighShape(cos_psi),
            cos_psi};
}

// What each node of the exact integration holds for every wavelength.
struct ExactNodes {
    const double *rise_R, *rise_A, *above_R, *above_A, *below_R, *below_A, *legs, *rayleigh, *hg;
};

// f for one wavelength at m nodes of the exact integration: T with the
// layer's optical depth as the sum of each component's depth below the
// scattering point, TauR (1 - exp(-z/HR)) + TauA (1 - exp(-z/HA)), the same
// quantity as transmissionExponent's difference, which the default
// integration keeps for its bits. A ray beyond the horizontal meets the
// line of sight, produced backwards, below the ground: there exp(-z/H)
// grows beyond any double while T falls below any, so each component's
// share is taken as one exponential of T's exponent and -z/H together.
inline void exactIntegrandValues(const Model& s, const Depths& d, const ExactNodes& at, int m, double* y)
{
    constexpr int AT_ONCE = 256;
    double exponent[AT_ONCE], k[AT_ONCE];
    for (int first = 0; first < m; first += AT_ONCE) {
        const int count = m - first < AT_ONCE ? m - first : AT_ONCE;
        for (int i = 0; i < count; ++i) {
            const int n = first + i;
            exponent[i] = at.legs[n] * (d.R * at.below_R[n] + d.A * at.below_A[n]);
            k[i] = scattering(s, d.R * at.above_R[n], d.A * at.above_A[n], at.rayleigh[n], at.hg[n]);
        }
        // T for every node in one vectorised loop, then the nodes whose
        // exponent lies beyond exp's range, or below the ground, again.
        for (int i = 0; i < count; ++i)
            y[first + i] = portable::expInRange(exponent[i]) * k[i];
        for (int i = 0; i < count; ++i) {
            const int n = first + i;
            if (!(exponent[i] >= -746 && exponent[i] <= 710))
                y[n] = portable::exp(exponent[i]) * k[i];
            if (!(at.rise_R[n] > 0))
                continue;
            // The shares per unit of depth above the point, each then times
            // its exp(-z/H) inside T's exponential.
            const ScatteringShares per_depth = scatteringShares(s, d.R, d.A, at.rayleigh[n], at.hg[n]);
            y[n] = per_depth.aerosol * portable::exp(exponent[i] + at.rise_A[n])
                   + per_depth.molecular * portable::exp(exponent[i] + at.rise_R[n]);
        }
    }
}

} // namespace holvane
