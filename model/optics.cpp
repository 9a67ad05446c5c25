#include "optics.h"
#include "ray.h"

double tan_z, sec_z, HR_4pi, HA_4pi, hg_num, hg_base, hg_2g, psi_0;
Depths depths;

double TauR()
{
    return 0.00879 * std::pow(lambda_um, -4.09);
}

double TauA()
{
    return TAU_A0 * std::pow(lambda_um / LAMBDA_0, -ALPHA);
}

double g()
{
    return ASY;
}

Depths depthsHere()
{
    const double R = TauR();
    const double A = TauA();
    return {R, A, A + R};
}

void fixOptics()
{
    depths = depthsHere();
    tan_z = std::tan(z_rad);
    sec_z = 1 / std::cos(z_rad);
    HR_4pi = HR * FOUR_PI;
    HA_4pi = HA * FOUR_PI;
    const double gg = g();
    hg_num = 1 - gg * gg;
    hg_base = gg * gg + 1;
    hg_2g = gg + gg;
    psi_0 = PI - z_rad;
}

double T(double theta)
{
    fixOptics();
    const double z = rayHeight(std::tan(theta));
    return std::exp(transmissionExponent(legs(std::cos(theta)), depths.total,
                                         depths.R * std::exp(-z / HR), depths.A * std::exp(-z / HA)));
}

double ksca(double psi, double z)
{
    fixOptics();
    const double cos_psi = std::cos(psi);
    return scattering(depths.R * std::exp(-z / HR), depths.A * std::exp(-z / HA),
                      rayleighPhase(cos_psi), hgDenominator(cos_psi));
}
