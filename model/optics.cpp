#include "optics.h"
#include "ray.h"
#include "response.h"

namespace {

// Rayleigh optical depth, the fit 0.00879 lambda^-4.09.
double rayleighDepth(double wavelength_um)
{
    return 0.00879 * std::pow(wavelength_um, -4.09);
}

// Aerosol optical depth by Angstrom's law.
double aerosolDepth(double tau_0, double lambda_0_um, double alpha, double wavelength_um)
{
    return tau_0 * std::pow(wavelength_um / lambda_0_um, -alpha);
}

} // namespace

double TauR(double wavelength_um)
{
    return rayleighDepth(wavelength_um);
}

double TauR()
{
    return TauR(lambda_um);
}

double TauA(double wavelength_um)
{
    return aerosolDepth(TAU_A0, LAMBDA_0, ALPHA, wavelength_um);
}

double TauA()
{
    return TauA(lambda_um);
}

double g()
{
    return ASY;
}

Snapshot takeSnapshot()
{
    Snapshot s;
    s.z_rad = z_rad;
    s.D = D;
    s.z_max = z_max;
    s.TAU_A0 = TAU_A0;
    s.LAMBDA_0 = LAMBDA_0;
    s.ALPHA = ALPHA;
    s.HA = HA;
    s.HR = HR;
    s.Q_0 = Q_0;
    s.a = lowerLimit();
    s.b = z_max;
    s.tan_z = std::tan(z_rad);
    s.cos_z = std::cos(z_rad);
    s.sec_z = 1 / s.cos_z;
    s.HR_4pi = HR * FOUR_PI;
    s.HA_4pi = HA * FOUR_PI;
    s.psi_0 = PI - z_rad;
    s.hg = henyeyGreenstein(g());
    return s;
}

Depths depthsAt(const Snapshot& s, double wavelength_um)
{
    const double R = rayleighDepth(wavelength_um);
    const double A = aerosolDepth(s.TAU_A0, s.LAMBDA_0, s.ALPHA, wavelength_um);
    return {R, A, A + R};
}

double T(double theta)
{
    const Snapshot s = takeSnapshot();
    const Depths d = depthsAt(s, lambda_um);
    const double z = rayHeight(s, std::tan(theta));
    return std::exp(transmissionExponent(legs(s, std::cos(theta)), d.total, d.R * std::exp(-z / s.HR),
                                         d.A * std::exp(-z / s.HA)));
}

double ksca(double psi, double z)
{
    const Snapshot s = takeSnapshot();
    const Depths d = depthsAt(s, lambda_um);
    const double cos_psi = std::cos(psi);
    return scattering(s, d.R * std::exp(-z / s.HR), d.A * std::exp(-z / s.HA), rayleighShape(cos_psi),
                      denominator(s.hg, cos_psi));
}
