// Optics of a horizontally uniform atmosphere of molecules and aerosol, each
// with an extinction falling off exponentially with height, evaluated one
// wavelength and one ray at a time: the forms that the tests compare the
// batched integrations with.
#pragma once

#include "parameters.h"

namespace holvane {

// Rayleigh optical depth of the whole atmosphere:
//   TauR = 0.00879 lambda_um^-4.09   (0.00879 at 1 um; +inf at 0).
double TauR(double lambda_um);

// Aerosol optical depth of the whole atmosphere, Angstrom law:
//   TauA = TAU_A0 (lambda_um / LAMBDA_0)^-ALPHA   (TAU_A0 at LAMBDA_0, and
//   at every wavelength for ALPHA = 0).
double TauA(const Model& m, double lambda_um);

// Asymmetry coefficient of the Henyey-Greenstein phase function: ASY.
double g(const Model& m);

// Transmission of both legs of a singly scattered ray, up from the source at
// the emission zenith angle theta and down the line of sight:
//   z   = D / (tan z_rad + tan theta)
//   tau = (TauA + TauR) - TauR exp(-z/HR) - TauA exp(-z/HA)
//   T   = exp(-(1/cos theta + 1/cos z_rad) tau)
// At theta = -z_rad the ray never meets the line of sight: z = +inf and T is
// the transmission through the whole atmosphere on both legs. At theta = pi/2
// tau is a difference of nearly equal numbers that 1/cos theta magnifies: the
// result there is mostly rounding.
double T(const Model& m, double lambda_um, double theta);

// Scattering coefficient per metre and steradian at height z for the
// scattering angle psi, molecules and aerosol together:
//   molecular: TauR exp(-z/HR) / (4 pi HR)  3/4 (1 + cos^2 psi)        (Rayleigh)
//   aerosol:   TauA exp(-z/HA) / (4 pi HA)  (1 - g^2) / (1 + g^2 - 2g cos psi)^1.5
//                                                             (Henyey-Greenstein)
// 0 at z = +inf; with g = 0 the aerosol term is the same in every direction.
double ksca(const Model& m, double lambda_um, double psi, double z);

} // namespace holvane
