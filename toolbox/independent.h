// An independent quadrature of the program's own integrand, for measuring
// both of its integrations: Boost.Math's adaptive 61-point Gauss-Kronrod
// rule, summed in long double, over the same pieces as the exact
// integration needs ([a, pi/2] and [pi/2, b]).
#pragma once

#include "../model/response.h"

#include <boost/math/quadrature/gauss_kronrod.hpp>

#include <vector>

// The response at wavelength_um with the parameter set of s. Ten levels of
// bisection to 1e-12: near pi/2 the integrand's rounding keeps a finer
// rule from agreeing better, at many times the cost.
inline double independentResponse(const holvane::Model& s, double wavelength_um)
{
    using namespace holvane;
    const Depths d = depthsAt(s, wavelength_um);
    const auto f_at = [&](long double theta) {
        return static_cast<long double>(integrandAt(s, d, rayGeometry(s, static_cast<double>(theta))));
    };
    std::vector<double> ends = {s.a, s.b};
    if (s.a < PI / 2 && PI / 2 < s.b)
        ends.insert(ends.begin() + 1, PI / 2);
    long double I = 0;
    for (std::size_t p = 0; p + 1 < ends.size(); ++p)
        I += boost::math::quadrature::gauss_kronrod<long double, 61>::integrate(f_at, ends[p], ends[p + 1],
                                                                                10, 1e-12L);
    return normalised(s, static_cast<double>(I));
}
