#pragma once

// Integrates fn over [a, b] by the composite trapezoid rule, refining the
// grid on every pass until two successive passes agree to the relative
// tolerance tol, and returns the last pass's sum.
//   mode 0: additive grid, the step halves on every pass (h0 / 2 first);
//   mode 1: geometric grid, the factor is square-rooted on every pass
//           (needs 0 < a and h0 > 1).
// b <= a gives 0. A not-a-number sum ends the refinement and is returned.
// A tolerance of 1 or more returns 1e99 without calling fn. After
// MAX_PASSES passes the last sum is returned whether or not it has met the
// tolerance.
double AdaptiveIntegral(double a, double b, double (*fn)(double), int mode, double h0, double tol);

// At pass 20 an additive grid over a few radians already has millions of
// points (seconds for one integration of the response); every integration
// that meets its tolerance in practice does so well before.
constexpr int MAX_PASSES = 20;
