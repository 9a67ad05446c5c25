#include "response.h"
#include "ray.h"
#include "../numeric/integrate.h"

double f(double theta)
{
    fixOptics();
    return rayIntegrand(theta);
}

// The integrator takes a plain function; this one relies on calcResult
// having fixed the optics for the wavelength in force.
double fixedIntegrand(double theta)
{
    return rayIntegrand(theta);
}

double calcResult()
{
    fixOptics();
    // Rays beyond -z_rad run away from the line of sight and never meet it.
    const double lower = z_rad > z_max ? -z_max : -z_rad;
    const double I = AdaptiveIntegral(lower, z_max, fixedIntegrand, 0, 0.1, 0.0001);
    return (1 / Q_0) * ((I / std::cos(z_rad)) / D);
}
