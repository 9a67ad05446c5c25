// The refining trapezoid rule against integrands with known passes, panel
// counts and sums. Every call of an integrand is recorded, so the grid that
// the rule walks is checked through the integrand itself.
#include "../../numeric/integrate.h"
#include "../../numeric/tanh_sinh.h"
#include "../../toolbox/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace holvane;

namespace {

std::vector<double> calls; // every argument fn was called with, in order

double one(double x) { calls.push_back(x); return 1; }
double square(double x) { calls.push_back(x); return x * x; }
double line(double x) { calls.push_back(x); return x; }
double inverse(double x) { calls.push_back(x); return 1 / x; }
double notANumber(double x) { calls.push_back(x); return NAN; }

// A new pass starts at the lower limit 0; alternate between 1 and 2 by pass,
// so that two passes never agree.
int lower_limit_hits;
double flipping(double x)
{
    calls.push_back(x);
    if (x == 0)
        ++lower_limit_hits;
    return lower_limit_hits % 2 ? 1 : 2;
}

// Panels per pass: each pass calls fn once at a, then once per panel.
std::vector<int> panelsPerPass(double a)
{
    std::vector<int> panels;
    for (double x : calls) {
        if (x == a)
            panels.push_back(0);
        else
            ++panels.back();
    }
    return panels;
}

// The reference integrands: what each gives, its panels per pass, and how
// its integration ends (every evaluation counted, the difference of its
// last two sums within the tolerance where it is met).
struct Case {
    const char* what;
    double (*fn)(double);
    double a, b;
    Grid grid;
    double h0, tol;
    double expected;
    double abs_error;            // 0: the result must be exact
    std::vector<int> panels;     // per pass; empty: not checked
    Status status;
};

constexpr Grid ADDITIVE = Grid::additive;

const Case CASES[] = {
    {"constant: two passes agree at once", one, 0, 1, ADDITIVE, 0.1, 1e-4, 1, 1e-13, {20, 40}, Status::met},
    {"square: sums approach 1/3 from above, with very short last panels", square, 0, 1, ADDITIVE, 0.1,
     1e-4, 0.33333984375, 5e-12, {20, 40, 81, 161}, Status::met},
    {"empty interval", one, 0.5, 0.5, ADDITIVE, 0.1, 1e-4, 0, 0, {0, 0}, Status::met},
    {"reversed interval: no panel, fn still called at a", one, 1, 0, ADDITIVE, 0.1, 1e-4, 0, 0, {0, 0},
     Status::met},
    {"tolerance 1: the seed is returned", one, 0, 1, ADDITIVE, 0.1, 1, 1e99, 0, {}, Status::met},
    {"tolerance above 1: the seed is returned", one, 0, 1, ADDITIVE, 0.1, 1e99, 1e99, 0, {}, Status::met},
    {"length not a multiple of the step", line, 0, 0.123, ADDITIVE, 0.1, 1e-4, 0.123 * 0.123 / 2, 1e-15,
     {3, 5}, Status::met},
    {"geometric grid", inverse, 1, 2, Grid::geometric, 2, 1e-4, std::log(2.0), 1e-4, {}, Status::met},
    {"a not-a-number ends the refinement", notANumber, 0, 1, ADDITIVE, 0.1, 1e-4, NAN, 0, {20},
     Status::not_a_number},
    {"1 / x from 0: the first value infinite", inverse, 0, 1, ADDITIVE, 0.1, 1e-4, INFINITY, 0, {20},
     Status::overflowed},
};

TEST(AdaptiveIntegral, ReferenceIntegrands)
{
    for (const Case& c : CASES) {
        calls.clear();
        const double result = AdaptiveIntegral(c.a, c.b, c.fn, c.grid, c.h0, c.tol);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(result)) << c.what;
        } else if (c.abs_error == 0) {
            EXPECT_EQ(result, c.expected) << c.what;
        } else {
            EXPECT_NEAR(result, c.expected, c.abs_error) << c.what;
        }
        if (!c.panels.empty()) {
            EXPECT_EQ(panelsPerPass(c.a), c.panels) << c.what;
        }
        if (c.tol >= 1) {
            EXPECT_TRUE(calls.empty()) << c.what;
        }
    }
}

TEST(AdaptiveIntegral, LastPanelEndsExactlyAtTheUpperLimitOnEveryPass)
{
    calls.clear();
    AdaptiveIntegral(0, 0.123, line, Grid::additive, 0.1, 1e-4);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), 0.123);
    for (size_t i = 1; i < calls.size(); ++i) {
        if (calls[i] == 0) {
            EXPECT_EQ(calls[i - 1], 0.123);
        }
    }
}

TEST(AdaptiveIntegral, NotANumberEndsTheRefinementAndIsReturned)
{
    calls.clear();
    EXPECT_TRUE(std::isnan(AdaptiveIntegral(0, 1, notANumber, Grid::additive, 0.1, 1e-4)));
    EXPECT_EQ(panelsPerPass(0), std::vector<int>{20});
}

TEST(AdaptiveIntegral, StopsAfterTheLastAllowedPass)
{
    calls.clear();
    lower_limit_hits = 0;
    const double result = AdaptiveIntegral(0, 0.01, flipping, Grid::additive, 0.1, 1e-4);
    EXPECT_EQ(panelsPerPass(0).size(), static_cast<size_t>(MAX_PASSES));
    // The last pass's own sum: 2 on even passes, 1 on odd ones, over 0.01.
    EXPECT_NEAR(result, (MAX_PASSES % 2 ? 1 : 2) * 0.01, 1e-12);
}

TEST(AdaptiveIntegral, UnknownGridReturnsNotANumberWithoutCallingFn)
{
    calls.clear();
    EXPECT_TRUE(std::isnan(AdaptiveIntegral(0, 1, one, static_cast<Grid>(2), 0.1, 1e-4)));
    EXPECT_TRUE(calls.empty());
}

// The batched integrator: each integrand of a batch through the chunks the
// integrator prepares, as AdaptiveIntegral would call it.
std::vector<double (*)(double)> batch;
std::vector<double> prepared; // every grid point handed to prepare, in order
bool record = true;
const double* chunk;
long evaluations;
void prepareChunk(void*, const double* x, int m)
{
    chunk = x;
    if (record)
        prepared.insert(prepared.end(), x, x + m);
}
void evaluateChunk(void*, int j, int m, double* y)
{
    evaluations += m;
    for (int i = 0; i < m; ++i)
        y[i] = batch[j](chunk[i]);
}

std::vector<IntegralResult> integrateBatch(double a, double b, double h0, double tol, Grid grid = Grid::additive)
{
    prepared.clear();
    evaluations = 0;
    std::vector<IntegralResult> results(batch.size());
    AdaptiveIntegrals(a, b, static_cast<int>(batch.size()), {prepareChunk, evaluateChunk, nullptr}, grid, h0, tol,
                      results.data());
    return results;
}

// What the batch says of each reference integrand: every evaluation
// counted, how it ended, and where it met its tolerance the difference of
// its last two sums within it.
TEST(AdaptiveIntegrals, ResultsSayHowTheyEnded)
{
    for (const Case& c : CASES) {
        batch = {c.fn};
        calls.clear();
        const IntegralResult r = integrateBatch(c.a, c.b, c.h0, c.tol, c.grid)[0];
        EXPECT_EQ(r.neval, static_cast<long>(calls.size())) << c.what;
        EXPECT_EQ(r.neval, evaluations) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        if (c.status == Status::met) {
            EXPECT_LE(r.abserr, std::fabs(r.value) * c.tol) << c.what;
        }
    }
    // The square: its last two sums, 0.33334... and 0.33336..., differ by
    // the difference the test compared.
    batch = {square};
    calls.clear();
    const IntegralResult r = integrateBatch(0, 1, 0.1, 1e-4)[0];
    EXPECT_GT(r.abserr, 0);
    EXPECT_NEAR(r.abserr, 2.0e-5, 1e-5);
    EXPECT_EQ(r.neval, 21 + 41 + 82 + 162);
    // Passes that never agree end at the cap, their difference the last one.
    batch = {flipping};
    lower_limit_hits = 0;
    const IntegralResult capped = integrateBatch(0, 0.01, 0.1, 1e-4)[0];
    EXPECT_EQ(capped.status, Status::pass_cap);
    EXPECT_NEAR(capped.abserr, 0.01, 1e-12);
}

// Every integrand of a batch, whatever the others do, gets exactly what it
// gets alone: the same grid, sums, stop test and passes.
TEST(AdaptiveIntegrals, EachIntegrandAsIfAlone)
{
    const struct {
        double a, b, h0, tol;
        bool never_agreeing; // with an integrand whose passes never agree (cheap on short intervals only)
    } intervals[] = {
        {0, 1, 0.1, 1e-4, false},     {0, 0.123, 0.1, 1e-4, false}, {-0.3, 2.9, 0.1, 1e-4, false},
        {0, 0.01, 0.1, 1e-4, true},   {0.5, 0.5, 0.1, 1e-4, true},  {1, 0, 0.1, 1e-4, true},
        {0, 1, 0.1, 1, true},         {0, 1, 0.1, 1e-7, false},     {0, 40, 0.1, 1e-4, false},
    };
    for (const auto& c : intervals) {
        batch = {one, square, line, notANumber, inverse};
        if (c.never_agreeing)
            batch.insert(batch.begin() + 2, flipping);
        lower_limit_hits = 0;
        const std::vector<IntegralResult> results = integrateBatch(c.a, c.b, c.h0, c.tol);
        const std::vector<double> grid = prepared;
        std::size_t longest = 0;
        for (std::size_t j = 0; j < batch.size(); ++j) {
            calls.clear();
            lower_limit_hits = 0;
            const double alone = AdaptiveIntegral(c.a, c.b, batch[j], Grid::additive, c.h0, c.tol);
            EXPECT_EQ(bits(results[j].value), bits(alone)) << "integrand " << j << " on [" << c.a << ", " << c.b
                                                           << "]: " << results[j].value << " against " << alone;
            longest = std::max(longest, calls.size());
        }
        // The grid is the one the integrand that refines longest walks alone.
        EXPECT_EQ(grid.size(), longest) << c.a << " " << c.b;
    }
}

// Limits without end, a pass too long for the budget and a grid that stands
// still all return at once: a not-a-number where no pass finished, and
// never more points evaluated in a pass than the budget allows.
TEST(SlowBudget, EveryIntegrationEnds)
{
    const double top = (MAX_PASS_POINTS - 2) / 2.0; // the first pass (step 0.5) just fits
    const double stall = 1e17;                      // stall + 0.05 == stall
    // Where a point's last bit is 2^-22, a step of 1.25 of it rounds down to
    // one on every addition: the pass, estimated to fit with a point to
    // spare, runs a quarter longer and is cut off at the budget.
    const double coarse = 1073741824;              // 2^30
    const double step = 1.25 * 2.384185791015625e-7; // 1.25 2^-22
    const double rounded_top = coarse + (MAX_PASS_POINTS - 3) * step;
    const struct {
        const char* what;
        double a, b;
        double h0;
        double expected; // NAN: a not-a-number
        long evaluations;
    } cases[] = {
        {"infinite upper limit", 0, INFINITY, 0.1, NAN, 0},
        {"infinite lower limit", -INFINITY, 0, 0.1, NAN, 0},
        {"not-a-number limit", 0, NAN, 0.1, NAN, 0},
        {"shielding 1e300 degrees", -0.7, 1e300 * 0.017453292519943295, 0.1, NAN, 0},
        {"first pass at the budget, the second beyond it", 0, top, 1, top, MAX_PASS_POINTS - 1},
        {"first pass beyond the budget", 0, top + 0.5, 1, NAN, 0},
        {"a grid that stands still", stall, stall + 64, 0.1, NAN, 1},
        {"rounding makes the first pass longer than the budget", coarse, rounded_top, 2 * step, NAN,
         MAX_PASS_POINTS},
    };
    long counted = 0;
    batch = {[](double) { return 1.0; }};
    record = false; // the longest pass has tens of millions of points
    for (const auto& c : cases) {
        counted = 0;
        static long* counter;
        counter = &counted;
        const double alone =
            AdaptiveIntegral(c.a, c.b, [](double) { ++*counter; return 1.0; }, Grid::additive, c.h0, 1e-4);
        const IntegralResult together = integrateBatch(c.a, c.b, c.h0, 1e-4)[0];
        EXPECT_EQ(together.status, std::isinf(c.a) || std::isinf(c.b) || std::isnan(c.b) ? Status::no_interval
                                   : Status::budget)
            << c.what;
        EXPECT_EQ(together.neval, c.evaluations) << c.what;
        for (double result : {alone, together.value}) {
            if (std::isnan(c.expected)) {
                EXPECT_TRUE(std::isnan(result)) << c.what;
            } else {
                EXPECT_EQ(result, c.expected) << c.what;
            }
        }
        EXPECT_EQ(counted, c.evaluations) << c.what;
        EXPECT_EQ(evaluations, c.evaluations) << c.what;
    }
    record = true;
}

// Tanh-sinh over reference integrands: the integral, the rule's estimate
// of its error, its evaluations (each node it asks for) and how it ended.
double (*node_fn)(double);
std::vector<double> node_x;
void prepareNode(void*, std::size_t k, double x, double, double)
{
    node_x.resize(std::max(node_x.size(), k + 1));
    node_x[k] = x;
}
void evaluateNodes(void*, int, std::size_t k, std::size_t m, double* y)
{
    for (std::size_t i = 0; i < m; ++i)
        y[i] = node_fn(node_x[k + i]);
}

TEST(TanhSinhIntegrals, ResultsSayHowTheyEnded)
{
    const struct {
        const char* what;
        double (*fn)(double);
        double a, b, expected;
        Status status;
    } cases[] = {
        {"square", [](double x) { return x * x; }, 0, 1, 1.0 / 3, Status::met},
        // The nodes within 1e-17 of an end count as 0, and there the
        // integral of 1 / sqrt(x) is 6.3e-9: its levels never agree.
        {"1 / sqrt(x): infinite at an end, the tail the rule leaves out", [](double x) { return 1 / std::sqrt(x); },
         0, 1, 2, Status::budget},
        {"exp over [-1, 2]", [](double x) { return std::exp(x); }, -1, 2, std::exp(2.0) - std::exp(-1.0),
         Status::met},
        {"a not-a-number", [](double) -> double { return NAN; }, 0, 1, NAN, Status::not_a_number},
    };
    for (const auto& c : cases) {
        node_fn = c.fn;
        node_x.clear();
        IntegralResult r;
        TanhSinhIntegrals(c.a, c.b, 1, {prepareNode, evaluateNodes, nullptr}, 1e-10, &r);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_GT(r.neval, 0) << c.what;
        EXPECT_LE(r.neval, static_cast<long>(2 * node_x.size() + 1)) << c.what;
        if (c.status == Status::met) {
            EXPECT_NEAR(r.value, c.expected, 1e-12 * std::fabs(c.expected)) << c.what;
            EXPECT_LE(r.abserr, 1e-9 * std::fabs(r.value)) << c.what;
        } else if (c.status == Status::budget) {
            EXPECT_NEAR(r.value, c.expected, 1e-8) << c.what;
            EXPECT_GT(r.abserr, 1e-10 * std::fabs(r.value)) << c.what;
        } else {
            EXPECT_TRUE(std::isnan(r.value)) << c.what;
        }
    }
}

} // namespace
