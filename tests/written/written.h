// The scattered-light model evaluated function by function, exactly as its
// formulas read: every call of f recomputes both optical depths and the
// tangent and cosine of z_rad. It is the yardstick for the model the program
// uses, which must agree with it to the last bit and beat it on time.
#pragma once

namespace written {
double TauR();
double TauA();
double g();
double T(double theta);
double ksca(double psi, double z);
double f(double theta);
double calcResult();
} // namespace written
