#include "tanh_sinh.h"
#include "bits.h"

#include <boost/math/quadrature/tanh_sinh.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace holvane {

namespace {

namespace policies = boost::math::policies;

// A not-a-number or an infinite sum is the result, as in the trapezoid
// rule, rather than an exception.
using Policy = policies::policy<policies::evaluation_error<policies::ignore_error>,
                                policies::domain_error<policies::ignore_error>>;
using Rule = boost::math::quadrature::tanh_sinh<double, Policy>;

// Boost declares integrate without const; it changes nothing in the rule
// while the levels it uses are its constant tables.
Rule& rule()
{
    static Rule constant_tables(TANH_SINH_LEVELS);
    return constant_tables;
}

// An integrand's values are evaluated this many nodes at a time, ahead of
// the quadrature's asking: a level of the rule asks for tens to hundreds.
constexpr std::size_t AHEAD = 32;

// Nodes nearer an end than this share of the interval count as 0.
constexpr double NEGLIGIBLE = 1e-17;

} // namespace

void TanhSinhIntegrals(double a, double b, int n, const NodeIntegrands& fns, double tol,
                       IntegralResult* results)
{
    // Every integrand of the batch asks for the same nodes in the same
    // order for as long as it refines: the nodes depend on a, b and the
    // level alone. A node is prepared when it is first met, and again only
    // where an integrand asks for another node in its slot.
    std::vector<double> nodes, y; // each slot's node, by its distance to its end
    for (int j = 0; j < n; ++j) {
        std::size_t k = 0;
        std::size_t evaluated = 0; // y holds integrand j's values at the slots below this
        long neval = 0;
        // The form with the distance to the nearer end forms each node
        // from that distance, so that no node falls on an end; a node
        // nearer an end than the doubles tell apart from it rounds onto
        // the end, and is still told apart from it by that distance, which
        // the integrands are given. The rule's tails reach nodes within
        // 1e-300 of an end: those within NEGLIGIBLE of the interval's
        // length count as 0, unevaluated, which ends each tail there, as
        // their weights are below the integral's last digit.
        const double negligible = NEGLIGIBLE * (b - a);
        auto fn = [&](double x, double to_end) {
            if (!(std::fabs(to_end) > negligible) || !(a <= x && x <= b))
                return 0.0;
            if (k == nodes.size() || bits(nodes[k]) != bits(to_end)) {
                if (k == nodes.size())
                    nodes.push_back(to_end);
                nodes[k] = to_end;
                // Boost forms x as b - to_end on the right half (to_end > 0)
                // and as a - to_end on the left (to_end < 0).
                fns.prepare(fns.context, k, x, to_end > 0 ? b : a, to_end);
                evaluated = k; // the values from here on are evaluated afresh
            }
            if (k >= evaluated) {
                // The next nodes known from the integrands before, if any.
                const std::size_t m = std::max<std::size_t>(1, std::min(AHEAD, nodes.size() - k));
                y.resize(std::max(y.size(), k + m));
                fns.evaluate(fns.context, j, k, m, &y[k]);
                evaluated = k + m;
            }
            ++neval;
            return y[k++];
        };
        double error = 0, L1 = 0;
        const double I = rule().integrate(fn, a, b, tol, &error, &L1);
        // Boost's estimates are those of the integral over (-1, 1), before
        // it is scaled to [a, b]; it stops where two levels agree to tol
        // relative to the integral of |fn|, or at its last level.
        const Status status = statusOf(I) != Status::met ? statusOf(I) : error > tol * L1 ? Status::budget : Status::met;
        results[j] = {I, error * ((b - a) / 2), neval, status};
    }
}

} // namespace holvane
