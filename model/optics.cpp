/*
 * Turns a wavelength into the molecular and aerosol optical depths and, from these, the
 * transmission or scattering of a single ray. T and ksca both start from depthsAt and scale each
 * depth by exp(-z / height) of its own component before combining them. portableDepthsAt repeats
 * the same two laws through portable::pow, so a changed coefficient or exponent must be changed in
 * both places.
 */
#include "optics.h"
#include "ray.h"
#include "../numeric/portable.h"

namespace holvane {

namespace {

// Rayleigh optical depth, the fit 0.00879 lambda^-4.09.
double rayleighDepth(double lambda_um)
{
    return 0.00879 * std::pow(lambda_um, -4.09);
}

// Aerosol optical depth by Angstrom's law.
double aerosolDepth(double tau_0, double lambda_0_um, double alpha, double lambda_um)
{
    // With the built-in 0.4, 0.5 um and exponent 1, a wavelength of 1 um gives 0.4 * 2^-1 = 0.2.
    return tau_0 * std::pow(lambda_um / lambda_0_um, -alpha);
}

} // namespace

Depths portableDepthsAt(const Model& s, double lambda_um)
{
    const double R = 0.00879 * portable::pow(lambda_um, -4.09);                   // the Rayleigh fit
    const double A = s.TAU_A0 * portable::pow(lambda_um / s.LAMBDA_0, -s.ALPHA); // Angstrom's law
    return {R, A, A + R};
}

double TauR(double lambda_um)
{
    return rayleighDepth(lambda_um);
}

double TauA(const Model& m, double lambda_um)
{
    return aerosolDepth(m.TAU_A0, m.LAMBDA_0, m.ALPHA, lambda_um);
}

double g(const Model& m)
{
    return m.ASY;
}

Depths depthsAt(const Model& s, double lambda_um)
{
    const double R = rayleighDepth(lambda_um);
    const double A = aerosolDepth(s.TAU_A0, s.LAMBDA_0, s.ALPHA, lambda_um);
    return {R, A, A + R};
}

double T(const Model& m, double lambda_um, double theta)
{
    const Depths d = depthsAt(m, lambda_um);
    const double z = rayHeight(m, std::tan(theta));
    return std::exp(transmissionExponent(legs(m, std::cos(theta)), d.total, d.R * std::exp(-z / m.HR),
                                         d.A * std::exp(-z / m.HA)));
}

double ksca(const Model& m, double lambda_um, double psi, double z)
{
    const Depths d = depthsAt(m, lambda_um);
    const double cos_psi = std::cos(psi);
    // z must be in metres, since m.HR and m.HA are.
    return scattering(m, d.R * std::exp(-z / m.HR), d.A * std::exp(-z / m.HA), rayleighShape(cos_psi),
                      denominator(m.hg, cos_psi));
}

} // namespace holvane
