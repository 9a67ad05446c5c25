#include "tanh_sinh.h"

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

// Nodes nearer an end than this share of the interval count as 0.
constexpr double NEGLIGIBLE = 1e-17;

// One place of the rule on (-1, 1) where it evaluates: z and its
// complement zc to the end nearer it, as Boost hands them to the integrand.
struct Call {
    double z, zc;
};

// One abscissa of a level: its weight and the calls at +x and -x, where
// the rule makes them (near the ends it leaves out those within its
// smallest complement).
struct Entry {
    double w;
    bool has_plus, has_minus;
    Call plus, minus;
};

// The levels of Boost's rule, in the order it refines them: level 0 has
// the middle node as well. Level k > 0 adds its sum times h = 2^-k.
struct Levels {
    std::vector<std::vector<Entry>> entries;
};

// Boost's rule for doubles, read once by running it: the calls it makes
// (an integrand of 0 everywhere, with a tolerance no agreement meets, runs
// every level), each level starting where the complement of +x grows
// again; and each weight, from the rule's sum with 2^600 at that one call
// and 0 elsewhere, which every level after it halves exactly. So the
// quadrature below makes Boost's own operations on Boost's own constants,
// and gives its bits, while it runs a batch of integrands level by level.
Levels levelsOfRule()
{
    Rule rule(TANH_SINH_LEVELS); // integrate is not const, though it changes nothing of the rule
    const double never = NAN;  // no agreement meets it: every level runs
    std::vector<Call> calls;
    double error = 0, L1 = 0;
    rule.integrate([&](double z, double zc) { calls.push_back({z, zc}); return 0.0; }, never, &error, &L1);
    Levels levels;
    std::vector<std::size_t> call_of; // for each entry, the call that carries its weight
    double last_plus_zc = HUGE_VAL;
    levels.entries.emplace_back();
    for (std::size_t c = 1; c < calls.size(); ++c) {
        const Call& call = calls[c];
        const bool plus = call.z > 0;
        std::vector<Entry>& level = levels.entries.back();
        if (!plus && !level.empty() && level.back().has_plus && !level.back().has_minus
            && level.back().plus.z == -call.z) {
            level.back().has_minus = true;
            level.back().minus = call;
            continue;
        }
        if (plus && call.zc > last_plus_zc)
            levels.entries.emplace_back();
        if (plus)
            last_plus_zc = call.zc;
        Entry e{0, plus, !plus, plus ? call : Call{}, plus ? Call{} : call};
        levels.entries.back().push_back(e);
        call_of.push_back(c);
    }
    std::size_t entry = 0;
    const double rows = static_cast<double>(levels.entries.size() - 1);
    for (std::vector<Entry>& level : levels.entries)
        for (Entry& e : level) {
            std::size_t c = 0;
            const std::size_t at = call_of[entry++];
            const double I = rule.integrate(
                [&](double, double) { return c++ == at ? 0x1p600 : 0.0; }, never, &error, &L1);
            e.w = I * std::ldexp(1.0, static_cast<int>(rows)) * 0x1p-600;
        }
    return levels;
}

const Levels& levels()
{
    static const Levels read = levelsOfRule();
    return read;
}

// The nodes of one interval [a, b], level by level as the batch reaches
// them: each call's slot among the nodes that count (no_node for one too
// near an end, whose value is 0), and how many levels have their nodes
// prepared.
struct Nodes {
    double a, b, negligible;
    const NodeIntegrands* fns;
    long no_node;
    std::vector<std::vector<long>> plus_slot, minus_slot;
    long center_slot = 0;
    long slots = 0;
    std::size_t prepared = 0;
    std::vector<long> level_first; // the first slot of each level
};

// The form with the distance to the nearer end forms each node from that
// distance, so that no node falls on an end; a node nearer an end than
// the doubles tell apart from it rounds onto the end, and is still told
// apart from it by that distance, which the integrands are given. The
// rule's tails reach nodes within 1e-300 of an end: those within
// NEGLIGIBLE of the interval's length count as 0, unevaluated, which ends
// each tail there, as their weights are below the integral's last digit.
// Boost forms x as b - to_end on the right half (to_end > 0) and as a -
// to_end on the left (to_end < 0).
long slotOf(Nodes& nodes, const Call& call)
{
    const double a = nodes.a, b = nodes.b;
    const double x = call.z < 0 ? (a - b) * call.zc / 2 + a : (a - b) * call.zc / 2 + b;
    const double to_end = (b - a) * call.zc / 2;
    if (!(std::fabs(to_end) > nodes.negligible) || !(a <= x && x <= b))
        return nodes.no_node;
    nodes.fns->prepare(nodes.fns->context, static_cast<std::size_t>(nodes.slots), x, to_end > 0 ? b : a, to_end);
    return nodes.slots++;
}

// Every integrand asks for the same nodes in the same order for as long as
// it refines: a level's nodes are prepared when the first integrand
// reaches it, for the whole batch.
void prepareLevel(Nodes& nodes, std::size_t k)
{
    const Levels& rule = levels();
    for (; nodes.prepared <= k; ++nodes.prepared) {
        const std::size_t level = nodes.prepared;
        nodes.level_first.push_back(nodes.slots);
        if (level == 0)
            nodes.center_slot = slotOf(nodes, {0, 1});
        for (const Entry& e : rule.entries[level]) {
            nodes.plus_slot[level].push_back(e.has_plus ? slotOf(nodes, e.plus) : nodes.no_node);
            nodes.minus_slot[level].push_back(e.has_minus ? slotOf(nodes, e.minus) : nodes.no_node);
        }
    }
}

// Integrand j's values at level k's nodes into y, all at once; how many.
long evaluateLevel(Nodes& nodes, int j, std::size_t k, std::vector<double>& y)
{
    prepareLevel(nodes, k);
    const long first = nodes.level_first[k];
    const long last = k + 1 < nodes.level_first.size() ? nodes.level_first[k + 1] : nodes.slots;
    if (last > first)
        nodes.fns->evaluate(nodes.fns->context, j, static_cast<std::size_t>(first),
                            static_cast<std::size_t>(last - first), &y[static_cast<std::size_t>(first)]);
    return last - first;
}

// What Boost's integration over (-1, 1) ends with (a sum that is no
// number with no estimates, as Boost returns it at once).
struct Sums {
    double I, L1, err;
    long neval;
};

// Boost's tanh-sinh over (-1, 1) for integrand j, operation for operation:
// level 0 into I0 directly, then each level's sums times h, until two
// levels agree to tol relative to the integral of |f|, the error grows
// twice past level 4, or the levels end.
Sums boostSums(Nodes& nodes, int j, double tol, std::vector<double>& y)
{
    const Levels& rule = levels();
    long neval = evaluateLevel(nodes, j, 0, y);
    const double* values = y.data();
    double I0 = boost::math::constants::half_pi<double>() * values[nodes.center_slot];
    double L1_I0 = std::fabs(I0);
    for (std::size_t i = 0; i < rule.entries[0].size(); ++i) {
        const double yp = values[nodes.plus_slot[0][i]], ym = values[nodes.minus_slot[0][i]];
        I0 += (yp + ym) * rule.entries[0][i].w;
        L1_I0 += (std::fabs(yp) + std::fabs(ym)) * rule.entries[0][i].w;
    }
    double I1 = I0, L1_I1 = L1_I0, err = 0, h = 1;
    unsigned thrash_count = 0;
    for (std::size_t k = 1; k < rule.entries.size();) {
        I0 = I1;
        L1_I0 = L1_I1;
        I1 = 0.5 * I0;
        L1_I1 = 0.5 * L1_I0;
        h *= 0.5;
        neval += evaluateLevel(nodes, j, k, y);
        const std::vector<Entry>& level = rule.entries[k];
        const long* plus = nodes.plus_slot[k].data();
        const long* minus = nodes.minus_slot[k].data();
        double sum = 0, absum = 0;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const double yp = values[plus[i]], ym = values[minus[i]];
            sum += (yp + ym) * level[i].w;
            absum += (std::fabs(yp) + std::fabs(ym)) * level[i].w;
        }
        I1 += sum * h;
        L1_I1 += absum * h;
        ++k;
        const double last_err = err;
        err = std::fabs(I0 - I1);
        if (!std::isfinite(I1))
            return {I1, 0, 0, neval};
        if (err > last_err && k > 4 && ++thrash_count > 1)
            return {I0, L1_I0, last_err, neval};
        if (err <= std::fabs(tol * L1_I1))
            break;
    }
    return {I1, L1_I1, err, neval};
}

} // namespace

std::size_t tanhSinhSlots()
{
    static const std::size_t slots = [] {
        std::size_t calls = 1; // the middle
        for (const std::vector<Entry>& level : levels().entries)
            for (const Entry& e : level)
                calls += e.has_plus + e.has_minus;
        return calls;
    }();
    return slots;
}

void TanhSinhIntegrals(double a, double b, int n, const NodeIntegrands& fns, double tol,
                       IntegralResult* results)
{
    const std::size_t rows = levels().entries.size();
    // Nodes that count as 0 read the value after every slot's, which is 0.
    Nodes nodes{a, b, NEGLIGIBLE * (b - a), &fns, static_cast<long>(tanhSinhSlots()),
                std::vector<std::vector<long>>(rows), std::vector<std::vector<long>>(rows), 0, 0, 0, {}};
    std::vector<double> y(static_cast<std::size_t>(nodes.no_node) + 1, 0.0);
    const double diff = (b - a) * 0.5;
    for (int j = 0; j < n; ++j) {
        const Sums sums = boostSums(nodes, j, tol, y);
        // As Boost's form over [a, b]: the integral and the integral of |f|
        // scaled to it, the error estimate over (-1, 1) as it is.
        const double I = diff * sums.I;
        const double L1 = sums.L1 * diff;
        const Status status =
            statusOf(I) != Status::met ? statusOf(I) : sums.err > tol * L1 ? Status::budget : Status::met;
        results[j] = {I, sums.err * ((b - a) / 2), sums.neval, status};
    }
}

} // namespace holvane
