// The optics of one ray, split into what is fixed for the whole integration
// (the wavelength and the geometry) and what changes with the emission angle.
// Each formula of T, ksca and f is written once, here, in the order of
// operations that earlier results were computed with; the fixed parts are
// computed once by fixOptics() instead of at every point of the grid.
#pragma once

#include "../driver/holvane.h"

#include <cmath>

// Fixed for one wavelength and geometry; set by fixOptics().
extern double tau_R;     // TauR()
extern double tau_A;     // TauA()
extern double tau_total; // TauA() + TauR()
extern double tan_z;     // tan z_rad
extern double sec_z;     // 1 / cos z_rad
extern double HR_4pi;    // HR 4 pi
extern double HA_4pi;    // HA 4 pi
extern double hg_num;    // 1 - g g, numerator of Henyey-Greenstein
extern double hg_base;   // g g + 1
extern double hg_2g;     // g + g
extern double psi_0;     // pi - z_rad

// Reads the parameter set, lambda_um included, into the fixed values above.
void fixOptics();

constexpr double FOUR_PI = 12.566370614359172;

// Height at which the ray meets the line of sight; +inf at theta = -z_rad,
// where the two tangents cancel exactly.
inline double rayHeight(double tan_theta)
{
    return D / (tan_z + tan_theta);
}

// T from cos theta and the fractions exp(-z/HR), exp(-z/HA) of each
// component's depth that lie above the scattering point.
inline double rayTransmission(double cos_theta, double above_R, double above_A)
{
    const double tau = (tau_total - tau_R * above_R) - tau_A * above_A;
    return std::exp(-(1 / cos_theta + sec_z) * tau);
}

// The denominator of the Henyey-Greenstein phase function,
// (g g + 1 - cos psi (g + g))^1.5.
inline double hgDenominator(double cos_psi)
{
    return std::pow(hg_base - cos_psi * hg_2g, 1.5);
}

// ksca from cos psi, that denominator, and the same fractions.
inline double rayScattering(double cos_psi, double hg_denominator, double above_R, double above_A)
{
    // Rayleigh phase function 3/4 (1 + cos^2 psi)
    const double molecular = ((tau_R * above_R) / HR_4pi) * 3 / 4 * (cos_psi * cos_psi + 1);
    // Henyey-Greenstein phase function
    const double aerosol = hg_num * ((tau_A * above_A) / HA_4pi) / hg_denominator;
    return aerosol + molecular;
}

// f with the optics already fixed. The library calls are pure, so their
// order changes no result; in this one (measured fastest, bench/) a call
// that waits for an earlier result mostly finds another call's work to
// overlap with.
inline double rayIntegrand(double theta)
{
    const double psi = psi_0 - theta;
    const double z = rayHeight(std::tan(theta));
    const double cos_theta = std::cos(theta);
    const double cos_psi = std::cos(psi);
    const double above_R = std::exp(-z / HR);
    const double above_A = std::exp(-z / HA);
    const double hg_denominator = hgDenominator(cos_psi);
    return rayTransmission(cos_theta, above_R, above_A)
           * rayScattering(cos_psi, hg_denominator, above_R, above_A);
}

// rayIntegrand as a plain function: the integrand that calcResult hands to
// the integrator.
double fixedIntegrand(double theta);
