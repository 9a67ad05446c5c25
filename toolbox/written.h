// The scattered-light model evaluated function by function, exactly as its
// formulas read: every call of f recomputes both optical depths and the
// tangent and cosine of z_rad, from the parameter set's values alone (none
// of what Model derives from them). It is the yardstick for the model the
// program uses, which must agree with it to the last bit and beat it on
// time.
#pragma once

#include "../model/parameters.h"

namespace written {
using holvane::Model;
double TauR(double lambda_um);
double TauA(const Model& m, double lambda_um);
double g(const Model& m);
double T(const Model& m, double lambda_um, double theta);
double ksca(const Model& m, double lambda_um, double psi, double z);
double f(const Model& m, double lambda_um, double theta);
double calcResult(const Model& m, double lambda_um);
} // namespace written
