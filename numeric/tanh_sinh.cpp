#include "tanh_sinh.h"
#include "bits.h"

#include <boost/math/quadrature/tanh_sinh.hpp>

#include <vector>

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

} // namespace

void TanhSinhIntegrals(double a, double b, int n, const NodeIntegrands& fns, double tol,
                       Quadrature* results)
{
    // Every integrand of the batch asks for the same nodes in the same
    // order for as long as it refines: the nodes depend on a, b and the
    // level alone. A node is prepared when it is first met, and again only
    // where an integrand asks for another x in its slot.
    std::vector<double> nodes;
    for (int j = 0; j < n; ++j) {
        std::size_t k = 0;
        // The form with the distance to the nearer end forms each node
        // from that distance, so that no node falls on an end.
        auto fn = [&](double x, double) {
            if (k == nodes.size()) {
                nodes.push_back(x);
                fns.prepare(fns.context, k, x);
            } else if (bits(nodes[k]) != bits(x)) {
                nodes[k] = x;
                fns.prepare(fns.context, k, x);
            }
            return fns.evaluate(fns.context, j, k++);
        };
        double error = 0;
        const double I = rule().integrate(fn, a, b, tol, &error);
        // Boost's estimate is that of the integral over (-1, 1), before it
        // is scaled to [a, b].
        results[j] = {I, error * ((b - a) / 2)};
    }
}
