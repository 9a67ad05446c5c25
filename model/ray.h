// The optics of one ray, split into what is fixed for the whole integration
// (the geometry, the phase function's constants, and each wavelength's
// optical depths), what depends on the emission angle alone, and what
// depends on both. Each formula of T, ksca and f is written once, here, in
// the order of operations that earlier results were computed with; the
// single-wavelength functions and the integration of many wavelengths at
// once are built from the same pieces, so both give the same bits.
#pragma once

#include "../driver/parameters.h"

#include <cmath>

// Fixed for one geometry: read from the parameter set by fixedOptics().
struct Optics {
    double tan_z;   // tan z_rad
    double sec_z;   // 1 / cos z_rad
    double HR_4pi;  // HR 4 pi
    double HA_4pi;  // HA 4 pi
    double hg_num;  // 1 - g g, numerator of Henyey-Greenstein
    double hg_base; // g g + 1
    double hg_2g;   // g + g
    double psi_0;   // pi - z_rad
};

Optics fixedOptics();

// The optical depths of the whole atmosphere at one wavelength.
struct Depths {
    double R;     // TauR
    double A;     // TauA
    double total; // TauA + TauR
};

Depths depthsAt(double wavelength_um);

constexpr double FOUR_PI = 12.566370614359172;

// Height at which the ray meets the line of sight; +inf at theta = -z_rad,
// where the two tangents cancel exactly.
inline double rayHeight(const Optics& o, double tan_theta)
{
    return D / (o.tan_z + tan_theta);
}

// The air mass of both legs, negated: -(1/cos theta + 1/cos z_rad). The
// transmission is exp(legs tau); negating first changes no bit.
inline double legs(const Optics& o, double cos_theta)
{
    return -(1 / cos_theta + o.sec_z);
}

// The Rayleigh phase function without its factor 3/4: cos^2 psi + 1.
inline double rayleighPhase(double cos_psi)
{
    return cos_psi * cos_psi + 1;
}

// The denominator of the Henyey-Greenstein phase function,
// (g g + 1 - cos psi (g + g))^1.5.
inline double hgDenominator(const Optics& o, double cos_psi)
{
    return std::pow(o.hg_base - cos_psi * o.hg_2g, 1.5);
}

// What depends on the emission angle alone, for a ray at theta.
struct RayGeometry {
    double above_R;   // exp(-z/HR): the fraction of the molecular depth above the scattering point
    double above_A;   // exp(-z/HA): the same for the aerosol
    double legs;      // legs(cos theta)
    double rayleigh;  // rayleighPhase(cos psi)
    double hg;        // hgDenominator(cos psi)
};

// The library calls are pure, so their order changes no result; in this
// one (measured fastest, bench/) a call that waits for an earlier result
// mostly finds another call's work to overlap with.
inline RayGeometry rayGeometry(const Optics& o, double theta)
{
    const double psi = o.psi_0 - theta;
    const double z = rayHeight(o, std::tan(theta));
    const double cos_theta = std::cos(theta);
    const double cos_psi = std::cos(psi);
    const double above_R = std::exp(-z / HR);
    const double above_A = std::exp(-z / HA);
    const double hg = hgDenominator(o, cos_psi);
    return {above_R, above_A, legs(o, cos_theta), rayleighPhase(cos_psi), hg};
}

// The exponent of T: legs times the optical depth between the ground and
// the scattering point, the total less the molecular and then the aerosol
// depth above it (depth_R = TauR exp(-z/HR), depth_A = TauA exp(-z/HA)).
inline double transmissionExponent(double legs, double total, double depth_R, double depth_A)
{
    return legs * ((total - depth_R) - depth_A);
}

// ksca from the depths above the scattering point and the phase functions.
inline double scattering(const Optics& o, double depth_R, double depth_A, double rayleigh, double hg)
{
    // Rayleigh phase function 3/4 (1 + cos^2 psi)
    const double molecular = ((depth_R / o.HR_4pi) * 3 / 4) * rayleigh;
    // Henyey-Greenstein phase function
    const double aerosol = o.hg_num * (depth_A / o.HA_4pi) / hg;
    return aerosol + molecular;
}

// f at one ray for one wavelength: T ksca.
inline double rayIntegrand(const Optics& o, const Depths& d, double theta)
{
    const RayGeometry ray = rayGeometry(o, theta);
    const double depth_R = d.R * ray.above_R;
    const double depth_A = d.A * ray.above_A;
    return std::exp(transmissionExponent(ray.legs, d.total, depth_R, depth_A))
           * scattering(o, depth_R, depth_A, ray.rayleigh, ray.hg);
}
