// Tanh-sinh quadrature (Boost.Math) for a batch of integrands over one
// interval, the nodes' shared work done once for the whole batch.
#pragma once

#include "result.h"

#include <cstddef>

namespace holvane {

// The quadrature of a batch as it reaches its nodes: prepare(context, k, x,
// end, to_end) sets up, in slot k, what every integrand of the batch shares
// at node x (slots are numbered from 0 in the order the rule's levels
// reach them, each level's once), x being end - to_end for the end of the
// interval nearer it, to_end as the rule forms it, to the last bit however
// near x lies to that end (for integrands that must know how far); evaluate
// (context, j, k, m, y) puts integrand j's values at the nodes of slots k to
// k + m - 1 into y[0..m).
struct NodeIntegrands {
    void (*prepare)(void* context, std::size_t k, double x, double end, double to_end);
    void (*evaluate)(void* context, int j, std::size_t k, std::size_t m, double* y);
    void* context;
};

// The refinement levels whose nodes and weights Boost keeps as constants for
// doubles: using no more of them than that, nothing of the rule is computed
// at run time, so the nodes are the same doubles on every system, and the
// tables are only ever read (by any number of threads).
constexpr std::size_t TANH_SINH_LEVELS = 7;

// The most slots the nodes of one interval take, every level's: slot k is
// the same node of the rule (for the same interval) in every batch and
// every call, so that what is prepared in it may be kept.
std::size_t tanhSinhSlots();

// Integrates each integrand of the batch over [a, b] (a < b, both finite) by
// Boost's tanh-sinh rule, refining level by level until two levels agree to
// tol relative to the integral of |fn|, or TANH_SINH_LEVELS levels are used.
// Each integrand is integrated on its own, exactly as Boost integrates it
// alone: the batch only lets it find its nodes already prepared and its
// values evaluated a few nodes at a time, so results[j] does not depend on
// the other integrands. A not-a-number at any node gives a not-a-number
// integral; an infinity an infinite one. Convergence is double exponential
// for a function analytic inside the interval, whatever it does at the
// ends: a 1e-8 agreement between two levels leaves an error far below it.
// A node that rounds onto an end is evaluated all the same, with its own
// distance to the end, which integrands that peak there need; only nodes
// within 1e-17 of the interval's length of an end count as 0.
// Each result holds the integral, the rule's estimate of its absolute error
// (the difference of its last two levels), the integrand's evaluations and
// how it ended: met, budget (its last level without agreeing),
// not_a_number or overflowed.
void TanhSinhIntegrals(double a, double b, int n, const NodeIntegrands& fns, double tol,
                       IntegralResult* results);

} // namespace holvane
