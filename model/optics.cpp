#include "optics.h"
#include "ray.h"

double TauR(double wavelength_um)
{
    return 0.00879 * std::pow(wavelength_um, -4.09);
}

double TauR()
{
    return TauR(lambda_um);
}

double TauA(double wavelength_um)
{
    return TAU_A0 * std::pow(wavelength_um / LAMBDA_0, -ALPHA);
}

double TauA()
{
    return TauA(lambda_um);
}

double g()
{
    return ASY;
}

Depths depthsAt(double wavelength_um)
{
    const double R = TauR(wavelength_um);
    const double A = TauA(wavelength_um);
    return {R, A, A + R};
}

Optics fixedOptics()
{
    const double gg = g();
    return {std::tan(z_rad), 1 / std::cos(z_rad), HR * FOUR_PI, HA * FOUR_PI,
            1 - gg * gg,     gg * gg + 1,         gg + gg,      PI - z_rad};
}

double T(double theta)
{
    const Optics o = fixedOptics();
    const Depths d = depthsAt(lambda_um);
    const double z = rayHeight(o, std::tan(theta));
    return std::exp(transmissionExponent(legs(o, std::cos(theta)), d.total, d.R * std::exp(-z / HR),
                                         d.A * std::exp(-z / HA)));
}

double ksca(double psi, double z)
{
    const Optics o = fixedOptics();
    const Depths d = depthsAt(lambda_um);
    const double cos_psi = std::cos(psi);
    return scattering(o, d.R * std::exp(-z / HR), d.A * std::exp(-z / HA), rayleighPhase(cos_psi),
                      hgDenominator(o, cos_psi));
}
