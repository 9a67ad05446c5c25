#include "integrate.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// How many integrands of a batch add up their panels in one loop: each
// running sum is a chain of dependent additions, and a few chains side by
// side keep the CPU busy while each waits for its last addition.
constexpr std::size_t SIDE_BY_SIDE = 4;

// Whether the pass with step parameter h fits the budget: its points are a
// and one per panel, at most one more than the steps that fit in [a, b] (a
// very short last panel). A not-a-number count, from a grid that cannot be
// formed, does not fit.
bool passFits(double a, double b, int mode, double h)
{
    const double steps = mode == 0 ? (b - a) / h : std::log(b / a) / std::log(h);
    return steps + 2 <= MAX_PASS_POINTS;
}

// A pass that cannot run leaves the last finished pass's sum, if any.
double lastFinished(int passes_done, double sum)
{
    return passes_done > 0 ? sum : NAN;
}

bool refining(double I0, double I1, double tol)
{
    // A not-a-number sum makes the comparison false and so ends the loop.
    return std::fabs(I0 - I1) > std::fabs(I1) * tol;
}

} // namespace

double AdaptiveIntegral(double a, double b, double (*fn)(double), int mode, double h0, double tol)
{
    if (mode != 0 && mode != 1)
        return NAN; // the grid would never advance
    if (!std::isfinite(a) || !std::isfinite(b))
        return NAN; // a grid without end
    // Seeding the current sum with 1e99 asks for a first pass whenever the
    // tolerance is below 1; the first real comparison is then between the
    // first and second passes.
    double I0 = 0;
    double I1 = 1e99;
    double h = h0;
    for (int pass = 0; pass < MAX_PASSES && refining(I0, I1, tol); ++pass) {
        h = mode == 0 ? h / 2 : std::sqrt(h);
        if (!passFits(a, b, mode, h))
            return lastFinished(pass, I1);
        I0 = I1;
        I1 = 0;
        double x = a;
        double x_prev = a;
        double y_prev = fn(a);
        for (long points = 1; b > x; ++points) {
            // Advance from the previous point rather than forming a + k h:
            // earlier results carry exactly this rounding along the grid.
            x = mode == 0 ? x + h : x * h;
            // Where x + h == x the grid stands still, and rounding along a
            // long grid can add a point or two to the count.
            if (x == x_prev || points == MAX_PASS_POINTS)
                return lastFinished(pass, I0);
            if (x > b)
                x = b;
            const double y = fn(x);
            I1 = I1 + (y_prev + y) * (x - x_prev) / 2;
            x_prev = x;
            y_prev = y;
        }
    }
    return I1;
}

void AdaptiveIntegrals(double a, double b, int n, void (*prepare)(const double* x, int m),
                       void (*evaluate)(int j, int m, double* y), double h0, double tol,
                       double* results)
{
    if (!std::isfinite(a) || !std::isfinite(b)) {
        std::fill(results, results + n, NAN); // a grid without end
        return;
    }
    std::vector<double> I0(n, 0.0), I1(n, 1e99), y_prev(n);
    std::vector<int> active(n); // the integrands still refining
    std::iota(active.begin(), active.end(), 0);
    // The grid of a pass: its points, and the width of the panel that ends at
    // each (none at the first point of the pass).
    double x_chunk[CHUNK_POINTS], dx_chunk[CHUNK_POINTS], y[SIDE_BY_SIDE][CHUNK_POINTS];
    double h = h0;
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        std::size_t still = 0;
        for (int j : active) {
            if (refining(I0[j], I1[j], tol))
                active[still++] = j;
            else
                results[j] = I1[j];
        }
        active.resize(still);
        if (active.empty())
            return;
        h = h / 2;
        bool finished = passFits(a, b, 0, h);
        for (int j : active) {
            I0[j] = I1[j];
            I1[j] = 0;
        }
        double x = a;
        double x_prev = a;
        long points = 1;
        for (bool first = true; finished && (first || b > x); first = false) {
            int m = 0;
            if (first) {
                x_chunk[m] = a;
                dx_chunk[m++] = 0;
            }
            for (; m < CHUNK_POINTS && b > x; ++m, ++points) {
                x = x + h;
                if (x == x_prev || points == MAX_PASS_POINTS) {
                    finished = false; // as in AdaptiveIntegral
                    break;
                }
                if (x > b)
                    x = b;
                x_chunk[m] = x;
                dx_chunk[m] = x - x_prev;
                x_prev = x;
            }
            if (!finished)
                break;
            prepare(x_chunk, m);
            for (std::size_t group = 0; group < active.size(); group += SIDE_BY_SIDE) {
                const int count = static_cast<int>(std::min(SIDE_BY_SIDE, active.size() - group));
                double sum[SIDE_BY_SIDE], y_left[SIDE_BY_SIDE];
                for (int k = 0; k < count; ++k) {
                    const int j = active[group + k];
                    evaluate(j, m, y[k]);
                    sum[k] = I1[j];
                    y_left[k] = first ? y[k][0] : y_prev[j];
                }
                // Panels in grid order, each added as it is formed, as the
                // single integrand has them.
                for (int i = first ? 1 : 0; i < m; ++i) {
                    for (int k = 0; k < count; ++k) {
                        sum[k] = sum[k] + (y_left[k] + y[k][i]) * dx_chunk[i] / 2;
                        y_left[k] = y[k][i];
                    }
                }
                for (int k = 0; k < count; ++k) {
                    const int j = active[group + k];
                    I1[j] = sum[k];
                    y_prev[j] = y_left[k];
                }
            }
        }
        if (!finished) {
            for (int j : active)
                results[j] = lastFinished(pass, I0[j]);
            return;
        }
    }
    for (int j : active)
        results[j] = I1[j];
}
