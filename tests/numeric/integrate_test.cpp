// The refining trapezoid rule against integrands with known passes, panel
// counts and sums. Every call of an integrand is recorded, so the grid that
// the rule walks is checked through the integrand itself.
#include "../../numeric/integrate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

struct Case {
    const char* what;
    double (*fn)(double);
    double a, b;
    int mode;
    double h0, tol;
    double expected;
    double abs_error;            // 0: the result must be exact
    std::vector<int> panels;     // per pass; empty: not checked
};

const Case CASES[] = {
    {"constant: two passes agree at once", one, 0, 1, 0, 0.1, 1e-4, 1, 1e-13, {20, 40}},
    {"square: sums approach 1/3 from above, with very short last panels", square, 0, 1, 0, 0.1,
     1e-4, 0.33333984375, 5e-12, {20, 40, 81, 161}},
    {"empty interval", one, 0.5, 0.5, 0, 0.1, 1e-4, 0, 0, {0, 0}},
    {"reversed interval: no panel, fn still called at a", one, 1, 0, 0, 0.1, 1e-4, 0, 0, {0, 0}},
    {"tolerance 1: the seed is returned", one, 0, 1, 0, 0.1, 1, 1e99, 0, {}},
    {"tolerance above 1: the seed is returned", one, 0, 1, 0, 0.1, 1e99, 1e99, 0, {}},
    {"length not a multiple of the step", line, 0, 0.123, 0, 0.1, 1e-4, 0.123 * 0.123 / 2, 1e-15,
     {3, 5}},
    {"geometric grid", inverse, 1, 2, 1, 2, 1e-4, std::log(2.0), 1e-4, {}},
};

TEST(AdaptiveIntegral, ReferenceIntegrands)
{
    for (const Case& c : CASES) {
        calls.clear();
        const double result = AdaptiveIntegral(c.a, c.b, c.fn, c.mode, c.h0, c.tol);
        if (c.abs_error == 0) {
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
    AdaptiveIntegral(0, 0.123, line, 0, 0.1, 1e-4);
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
    EXPECT_TRUE(std::isnan(AdaptiveIntegral(0, 1, notANumber, 0, 0.1, 1e-4)));
    EXPECT_EQ(panelsPerPass(0), std::vector<int>{20});
}

TEST(AdaptiveIntegral, StopsAfterTheLastAllowedPass)
{
    calls.clear();
    lower_limit_hits = 0;
    const double result = AdaptiveIntegral(0, 0.01, flipping, 0, 0.1, 1e-4);
    EXPECT_EQ(panelsPerPass(0).size(), static_cast<size_t>(MAX_PASSES));
    // The last pass's own sum: 2 on even passes, 1 on odd ones, over 0.01.
    EXPECT_NEAR(result, (MAX_PASSES % 2 ? 1 : 2) * 0.01, 1e-12);
}

TEST(AdaptiveIntegral, UnknownModeReturnsNotANumberWithoutCallingFn)
{
    calls.clear();
    EXPECT_TRUE(std::isnan(AdaptiveIntegral(0, 1, one, 2, 0.1, 1e-4)));
    EXPECT_TRUE(calls.empty());
}

} // namespace
