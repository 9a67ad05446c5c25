#include "integrate.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace holvane {

namespace {

// How many integrands of a batch add up their panels in one loop: each
// running sum is a chain of dependent additions, and a few chains side by
// side keep the CPU busy while each waits for its last addition.
constexpr std::size_t SIDE_BY_SIDE = 4;

// Whether the pass with step parameter h fits the budget: its points are a
// and one per panel, at most one more than the steps that fit in [a, b] (a
// very short last panel). A not-a-number count, from a grid that cannot be
// formed, does not fit.
bool passFits(double a, double b, Grid grid, double h)
{
    const double steps = grid == Grid::additive ? (b - a) / h : std::log(b / a) / std::log(h);
    return steps + 2 <= MAX_PASS_POINTS;
}

bool refining(double I0, double I1, double tol)
{
    // A not-a-number sum makes the comparison false and so ends the loop.
    return std::fabs(I0 - I1) > std::fabs(I1) * tol;
}

// One pass's way along the grid from a to b.
struct Walk {
    double a, b, h;
    Grid grid;
    double x = 0;      // the last point formed
    long points = 0;   // how many have been formed
    bool cut = false;  // the grid stands still, or the pass outgrew the budget
};

// Forms the next chunk of the pass: its points x[0..m) and the width of the
// panel that ends at each (0 at a, where the pass starts). Returns m; 0
// when the pass has reached b or has been cut off.
int nextChunk(Walk& w, double* x, double* dx)
{
    int m = 0;
    if (w.points == 0) {
        w.x = x[0] = w.a;
        dx[0] = 0;
        w.points = m = 1;
    }
    for (; m < CHUNK_POINTS && w.b > w.x && !w.cut; ++m) {
        // Advance from the previous point rather than forming a + k h:
        // the reference results carry exactly this rounding along the grid.
        double next = w.grid == Grid::additive ? w.x + w.h : w.x * w.h;
        // Where x + h == x the grid stands still, and rounding along a long
        // grid can make a pass longer than passFits estimated.
        if (next == w.x || w.points == MAX_PASS_POINTS) {
            w.cut = true;
            break;
        }
        if (next > w.b)
            next = w.b;
        x[m] = next;
        dx[m] = next - w.x;
        w.x = next;
        ++w.points;
    }
    return m;
}

// One pass along the walk's grid for the integrands still refining: the
// panels added in grid order to each one's running sum I1[j], each as it
// is formed; y_prev[j] carries its last value from chunk to chunk.
// Returns the points of the pass.
long sumPass(Walk& walk, const Integrands& fns, const std::vector<int>& active, std::vector<double>& I1,
             std::vector<double>& y_prev)
{
    double x[CHUNK_POINTS], dx[CHUNK_POINTS], y[SIDE_BY_SIDE][CHUNK_POINTS];
    long points = 0;
    for (int m, chunk = 0; (m = nextChunk(walk, x, dx)) > 0; ++chunk) {
        const bool first = chunk == 0; // its first point starts every sum
        points += m;
        fns.prepare(fns.context, x, m);
        for (std::size_t group = 0; group < active.size(); group += SIDE_BY_SIDE) {
            const int count = static_cast<int>(std::min(SIDE_BY_SIDE, active.size() - group));
            double sum[SIDE_BY_SIDE], y_left[SIDE_BY_SIDE];
            for (int k = 0; k < count; ++k) {
                const int j = active[group + k];
                fns.evaluate(fns.context, j, m, y[k]);
                sum[k] = I1[j];
                y_left[k] = first ? y[k][0] : y_prev[j];
            }
            for (int i = first ? 1 : 0; i < m; ++i) {
                for (int k = 0; k < count; ++k) {
                    sum[k] = sum[k] + (y_left[k] + y[k][i]) * dx[i] / 2;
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
    return points;
}

} // namespace

void AdaptiveIntegrals(double a, double b, int n, const Integrands& fns, Grid grid, double h0, double tol,
                       IntegralResult* results)
{
    if ((grid != Grid::additive && grid != Grid::geometric) || !std::isfinite(a) || !std::isfinite(b)) {
        for (int j = 0; j < n; ++j)
            results[j] = {NAN, NAN, 0, Status::no_interval}; // a grid that never advances, or never ends
        return;
    }
    // Seeding the current sum with 1e99 asks for a first pass whenever the
    // tolerance is below 1; the first real comparison is then between the
    // first and second passes.
    std::vector<double> I0(n, 0.0), I1(n, 1e99), y_prev(n);
    std::vector<double> difference(n, NAN); // |I0 - I1| at the last stop test
    long points = 0;                        // evaluated by every integrand still refining, so far
    std::vector<int> active(n);             // the integrands still refining
    std::iota(active.begin(), active.end(), 0);
    auto settle = [&](int j, double value, Status status) { results[j] = {value, difference[j], points, status}; };
    double h = h0;
    for (int pass = 0;; ++pass) {
        std::size_t still = 0;
        for (int j : active) {
            const bool refine = refining(I0[j], I1[j], tol);
            difference[j] = std::fabs(I0[j] - I1[j]);
            if (pass < MAX_PASSES && refine)
                active[still++] = j;
            else
                settle(j, I1[j], refine ? Status::pass_cap : statusOf(I1[j]));
        }
        active.resize(still);
        if (active.empty())
            return;
        h = grid == Grid::additive ? h / 2 : std::sqrt(h);
        // A pass that cannot run leaves the last finished pass's sum, if any.
        if (!passFits(a, b, grid, h)) {
            for (int j : active)
                settle(j, pass > 0 ? I1[j] : NAN, Status::budget);
            return;
        }
        for (int j : active) {
            I0[j] = I1[j];
            I1[j] = 0;
        }
        Walk walk{a, b, h, grid};
        points += sumPass(walk, fns, active, I1, y_prev);
        if (walk.cut) {
            for (int j : active)
                settle(j, pass > 0 ? I0[j] : NAN, Status::budget);
            return;
        }
    }
}

bool firstPassFits(double a, double b, double h0)
{
    return passFits(a, b, Grid::additive, h0 / 2);
}

double AdaptiveIntegral(double a, double b, const std::function<double(double)>& fn, Grid grid, double h0,
                        double tol)
{
    struct One {
        const std::function<double(double)>& fn;
        const double* x;
    } one{fn, nullptr};
    const Integrands fns = {
        [](void* c, const double* x, int) { static_cast<One*>(c)->x = x; },
        [](void* c, int, int m, double* y) {
            const One& o = *static_cast<One*>(c);
            for (int i = 0; i < m; ++i)
                y[i] = o.fn(o.x[i]);
        },
        &one,
    };
    IntegralResult result;
    AdaptiveIntegrals(a, b, 1, fns, grid, h0, tol, &result);
    return result.value;
}

} // namespace holvane
