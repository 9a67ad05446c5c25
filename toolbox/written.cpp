/*
 * Computes the response straight from the formulas: calcResult integrates f over theta, and f
 * multiplies the attenuation T by the scattering ksca, both at the same z. Nothing is kept between
 * calls. Results are compared to the last bit, so regrouping even an algebraically equal term can
 * break the agreement.
 */
#include "written.h"

#include "../model/response.h"
#include "../numeric/integrate.h"

#include <cmath>

namespace written {

double TauR(double lambda_um)
{
    return 0.00879 * pow(lambda_um, -4.09);
}

double TauA(const Model& m, double lambda_um)
{
    return m.TAU_A0 * pow(lambda_um / m.LAMBDA_0, -m.ALPHA);
}

double g(const Model& m)
{
    return m.ASY;
}

double T(const Model& m, double lambda_um, double theta)
{
    const double z = m.D / (tan(m.z_rad) + tan(theta));
    // Optical depth from the ground up to z: about zero at z = 0, approaching TauA + TauR as z
    // grows.
    const double tau = ((written::TauA(m, lambda_um) + written::TauR(lambda_um)) - written::TauR(lambda_um) * exp(-z / m.HR))
                       - written::TauA(m, lambda_um) * exp(-z / m.HA);
    return exp(-(1 / cos(theta) + 1 / cos(m.z_rad)) * tau);
}

double ksca(const Model& m, double lambda_um, double psi, double z)
{
    const double g_ = written::g(m);
    const double molecular = ((written::TauR(lambda_um) * exp(-z / m.HR)) / (m.HR * 12.566370614359172)) * 3 / 4
                             * (cos(psi) * cos(psi) + 1);
    const double aerosol = (1 - g_ * g_) * ((written::TauA(m, lambda_um) * exp(-z / m.HA)) / (m.HA * 12.566370614359172))
                           / pow(g_ * g_ + 1 - cos(psi) * (g_ + g_), 1.5);
    return aerosol + molecular;
}

double f(const Model& m, double lambda_um, double theta)
{
    const double psi = (3.141592653589793 - m.z_rad) - theta;
    const double z = m.D / (tan(theta) + tan(m.z_rad));
    return written::T(m, lambda_um, theta) * written::ksca(m, lambda_um, psi, z);
}

double calcResult(const Model& m, double lambda_um)
{
    // Takes the limit nearer zero: z_rad 45 and z_max 30 degrees start at -30, 20 and 30 at -20.
    // Below -z_rad the tangents' sum, and so z, would turn negative.
    const double lower = m.z_rad > m.z_max ? -m.z_max : -m.z_rad;
    const double I = holvane::AdaptiveIntegral(
        lower, m.z_max, [&](double theta) { return written::f(m, lambda_um, theta); }, holvane::Grid::additive, holvane::RESPONSE_STEP,
        holvane::RESPONSE_TOLERANCE);
    return (1 / m.Q_0) * ((I / cos(m.z_rad)) / m.D);
}

} // namespace written
