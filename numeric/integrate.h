// The refining trapezoid rule, for one integrand or for a batch of them on
// one grid.
#pragma once

#include "result.h"

#include <functional>

namespace holvane {

// At pass 20 an additive grid over a few radians already has millions of
// points (seconds for one integration of the response); every integration
// that meets its tolerance in practice does so well before.
constexpr int MAX_PASSES = 20;

// The pass cap alone does not bound the work: a pass over an interval of
// 1e16 radians has 1e17 points or more, and one whose points are so large
// that x + h == x never ends. 2^26 points lets the 20th pass run over an
// interval of 2 pi, the widest that two angles of at most 180 degrees
// span (6.6e7 points at the step 0.1 / 2^20), so no integration of the
// response over real angles is cut short by it; a pass of that size costs
// about a second per wavelength.
constexpr long MAX_PASS_POINTS = 67108864;

// The grid points of one pass go to the integrands in chunks of at most
// this many.
constexpr int CHUNK_POINTS = 256;

// How the trapezoid rule's grid advances from point to point.
enum class Grid {
    additive,  // x + h: the step halves on every pass (h0 / 2 first)
    geometric, // x h: the factor is square-rooted on every pass (needs 0 < a and h0 > 1)
};

// Integrates fn over [a, b] by the composite trapezoid rule, refining the
// grid on every pass until two successive passes agree to the relative
// tolerance tol, and returns the last pass's sum.
// Grid points advance from the previous one (x + h, or x h), so rounding
// accumulates along the grid exactly as in the reference results, and the
// last panel is clamped to end at b.
// b <= a gives 0. A not-a-number sum ends the refinement and is returned.
// A tolerance of 1 or more returns 1e99 without calling fn. After
// MAX_PASSES passes the last sum is returned whether or not it has met the
// tolerance. A grid of neither kind, or an infinite or not-a-number limit,
// returns a not-a-number at once. A pass that would have more than
// MAX_PASS_POINTS points is not started; one that turns out longer than
// that (rounding along the grid), or whose grid stands still (x + h == x),
// is cut off after MAX_PASS_POINTS points, or where it stands still. Then
// the last finished pass's sum is returned, or a not-a-number when none
// finished.
double AdaptiveIntegral(double a, double b, const std::function<double(double)>& fn, Grid grid, double h0,
                        double tol);

// Whether the first pass of an additive grid over [a, b] (step h0 / 2)
// fits MAX_PASS_POINTS, so that any pass is started at all.
bool firstPassFits(double a, double b, double h0);

// A batch of integrands as the integrator calls them. Each pass walks the
// grid in chunks: prepare(context, x, m) is called once with the chunk's
// points x[0..m), then evaluate(context, j, m, y) for every integrand j
// that is still refining, which puts its values at those points into
// y[0..m).
struct Integrands {
    void (*prepare)(void* context, const double* x, int m);
    void (*evaluate)(void* context, int j, int m, double* y);
    void* context;
};

// AdaptiveIntegral for the n integrands of a batch at once, on one grid,
// each with what is known of its integral: results[j].value is, bit for
// bit, what AdaptiveIntegral returns for integrand j alone, whatever the
// other integrands of the batch do (each keeps its own sums, stop test and
// passes); abserr the difference of its last two sums, neval its
// evaluations over all passes, and status how it ended: met (two passes
// agreeing), not_a_number or overflowed (a sum that is no number or
// infinite, which ends the refinement too), pass_cap, budget, or
// no_interval. AdaptiveIntegral is this with a batch of one. Keeps no
// state between calls: batches may be integrated in several threads at
// once.
void AdaptiveIntegrals(double a, double b, int n, const Integrands& fns, Grid grid, double h0, double tol,
                       IntegralResult* results);

} // namespace holvane
