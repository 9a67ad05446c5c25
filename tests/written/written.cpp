/*
 * Evaluates the response directly from its formulas: calcResult integrates f over theta, f
 * multiplies T by ksca, and both work out the optical depths afresh from the current parameters.
 */
#include "written.h"

#include "../../driver/parameters.h"
#include "../../model/response.h"
#include "../../numeric/integrate.h"

#include <cmath>

namespace written {

double TauR()
{
    return 0.00879 * pow(lambda_um, -4.09);
}

double TauA()
{
    return TAU_A0 * pow(lambda_um / LAMBDA_0, -ALPHA);
}

double g()
{
    return ASY;
}

double T(double theta)
{
    // At theta = -z_rad the tangents cancel: for positive D, z is infinite, both exponentials
    // become 0 and tau is the full depth.
    const double z = D / (tan(z_rad) + tan(theta));
    const double tau = ((TauA() + TauR()) - TauR() * exp(-z / HR)) - TauA() * exp(-z / HA);
    return exp(-(1 / cos(theta) + 1 / cos(z_rad)) * tau);
}

double ksca(double psi, double z)
{
    const double g_ = g();
    const double molecular = ((TauR() * exp(-z / HR)) / (HR * 12.566370614359172)) * 3 / 4
                             * (cos(psi) * cos(psi) + 1);
    const double aerosol = (1 - g_ * g_) * ((TauA() * exp(-z / HA)) / (HA * 12.566370614359172))
                           / pow(g_ * g_ + 1 - cos(psi) * (g_ + g_), 1.5);
    return aerosol + molecular;
}

double f(double theta)
{
    const double psi = (3.141592653589793 - z_rad) - theta;
    const double z = D / (tan(theta) + tan(z_rad));
    return T(theta) * ksca(psi, z);
}

double calcResult()
{
    // The larger of -z_rad and -z_max: z_rad 0.5 with z_max 1.2 gives -0.5.
    const double lower = z_rad > z_max ? -z_max : -z_rad;
    const double I = AdaptiveIntegral(lower, z_max, f, 0, RESPONSE_STEP, RESPONSE_TOLERANCE);
    return (1 / Q_0) * ((I / cos(z_rad)) / D);
}

} // namespace written
