// The two phase functions of the model, each as a function of the cosine
// of the scattering angle psi, with what it sets up once for a whole run.
// A third (another aerosol law, say) would go here, and into scattering()
// (ray.h), which weights each by the extinction of its component.
#pragma once

#include <cmath>

namespace holvane {

// Rayleigh scattering by air molecules: 3/4 (1 + cos^2 psi). The factor 3/4
// goes with the molecular extinction in scattering(); this is the rest,
// cos^2 psi + 1.
inline double rayleighShape(double cos_psi)
{
    return cos_psi * cos_psi + 1;
}

// Henyey-Greenstein scattering by aerosol with asymmetry coefficient g:
//   (1 - g^2) / (1 + g^2 - 2 g cos psi)^1.5
// Forward (psi = 0) it is (1 + g) / (1 - g)^2, 190 for g = 0.9; with g = 0
// it is 1 in every direction.
struct HenyeyGreenstein {
    double numerator; // 1 - g g
    double base;      // g g + 1
    double two_g;     // g + g
};

inline HenyeyGreenstein henyeyGreenstein(double g)
{
    return {1 - g * g, g * g + 1, g + g};
}

// The denominator, (g g + 1 - cos psi (g + g))^1.5: the one power that
// depends on the scattering angle alone, so that it is taken once per ray
// for every wavelength.
inline double denominator(const HenyeyGreenstein& hg, double cos_psi)
{
    return std::pow(hg.base - cos_psi * hg.two_g, 1.5);
}

} // namespace holvane
