// What an integration gives, as GSL's integrators (result, abserr, neval,
// a status) and Boost.Math's (an error estimate) give it.
#pragma once

#include <cmath>

namespace holvane {

// How an integration ended.
enum class Status {
    met,          // its stop test was met: the tolerance, or a tolerance of 1 or more
    pass_cap,     // trapezoid: MAX_PASSES passes, the tolerance not met
    budget,       // its work ran out first: a trapezoid pass over the point budget or on a grid that stands
                  // still; all of tanh-sinh's levels without agreeing
    not_a_number, // a sum or a value was no number, which ends the refinement
    overflowed,   // the integral is infinite
    no_interval,  // a limit is infinite or no number, or the grid unknown: nothing was integrated
};

// An integral and what is known of it. abserr is the integrator's own
// estimate of the absolute error: for the trapezoid rule the difference of
// its last two sums (the first against the 1e99 seed), which bounds
// nothing; for tanh-sinh the difference of its last two levels.
struct IntegralResult {
    double value = NAN;
    double abserr = NAN;
    long neval = 0; // evaluations of the integrand
    Status status = Status::no_interval;
};

// Whether the integration stopped at a limit of its work rather than at
// its own stop test.
inline bool stoppedShort(Status status)
{
    return status == Status::pass_cap || status == Status::budget;
}

// The status of a refinement that ended at its stop test with this value.
inline Status statusOf(double value)
{
    return std::isnan(value) ? Status::not_a_number : std::isinf(value) ? Status::overflowed : Status::met;
}

} // namespace holvane
