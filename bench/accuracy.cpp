// How exact are the responses? The program's own integrand f, integrated by
// an independent quadrature (Boost.Math's adaptive 61-point Gauss-Kronrod
// rule, to a relative error estimate of 1e-12), against what the program
// divides by, for the three reference parameter files from 300 to 1000 nm.
// Prints the relative error of each response; with --check, fails where
// one exceeds 1e-2.
//
// The trapezoid rule stops when two passes agree to 1e-4, which bounds the
// change between passes, not the error: where the integrand is steep (the
// ultraviolet, a long path at a shielding of 90 degrees) the error can be
// larger.
#include "../driver/holvane.h"
#include "../model/response.h"
#include "../tests/support.h"

#include <boost/math/quadrature/gauss_kronrod.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
    const struct {
        const char* config;
        const char* name;
    } configs[] = {{REFERENCE, "45/45"}, {NARROW, "30/20"}, {WIDE, "60/90"}};
    double worst = 0;
    std::printf("| wavelength [nm] | zenith/shielding 45/45 | 30/20 | 60/90 |\n|---|---|---|---|\n");
    for (int nm = 300; nm <= 1000; nm += 50) {
        std::printf("| %d |", nm);
        for (const auto& c : configs) {
            configure(c.config);
            const double wavelength_nm = nm;
            double response;
            responsesAt(&wavelength_nm, 1, &response);
            lambda_um = wavelength_nm / 1000;
            double estimate = 0;
            const double I = boost::math::quadrature::gauss_kronrod<double, 61>::integrate(
                f, lowerLimit(), z_max, 30, 1e-12, &estimate);
            const double exact = normalised(I);
            const double error = std::fabs(response - exact) / std::fabs(exact);
            worst = std::fmax(worst, error);
            std::printf(" %.1e |", error);
        }
        std::printf("\n");
    }
    std::printf("\nlargest relative error: %.1e\n", worst);
    return check && !(worst < 1e-2) ? 1 : 0;
}
