// The portable elementary functions against their values to 50 digits
// (elementary_cases.txt, made by elementary_reference.py): each within one
// unit in the last place over the model's domain.
#include "../../numeric/portable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using namespace holvane;

double hex(const std::string& s)
{
    return std::strtod(s.c_str(), nullptr);
}

// The error of x in units of the last place of the doubles around the exact
// value hi + lo.
double ulps(double x, double hi, double lo)
{
    const double toward = (x - hi) - lo >= 0 ? HUGE_VAL : -HUGE_VAL;
    const double spacing = std::fabs(std::nextafter(hi, toward) - hi);
    return std::fabs((x - hi) - lo) / spacing;
}

TEST(Portable, EveryFunctionWithinOneUnitInTheLastPlace)
{
    std::ifstream cases(ELEMENTARY_CASES);
    ASSERT_TRUE(cases) << ELEMENTARY_CASES;
    std::map<std::string, double> worst;
    std::map<std::string, int> count;
    for (std::string line; std::getline(cases, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        std::string name, a, b, hi, lo;
        in >> name >> a;
        if (name != "exp" && name != "expm1")
            in >> b;
        in >> hi >> lo;
        double got = NAN;
        if (name == "exp")
            got = portable::exp(hex(a));
        else if (name == "expm1")
            got = portable::expm1(hex(a));
        else if (name == "pow")
            got = portable::pow(hex(a), hex(b));
        else if (name == "sin")
            got = portable::sin(hex(a), std::atoi(b.c_str()));
        else if (name == "cos")
            got = portable::cos(hex(a), std::atoi(b.c_str()));
        const double error = ulps(got, hex(hi), hex(lo));
        EXPECT_LE(error, 1.0) << line << ": " << std::hexfloat << got;
        worst[name] = std::max(worst[name], error);
        ++count[name];
    }
    for (const auto& [name, error] : worst)
        std::printf("%s: %d cases, at most %.3f units in the last place\n", name.c_str(), count[name], error);
    EXPECT_EQ(count.size(), 5u);
}

// The edges as C's functions have them, which the model's limits rely on
// (an empty layer, a ray along the line of sight, a wavelength of 0).
TEST(Portable, EdgesAsTheCLibraryHasThem)
{
    const double inf = HUGE_VAL;
    const struct {
        double got, expected;
    } cases[] = {
        {portable::exp(-inf), 0},         {portable::exp(inf), inf},        {portable::exp(-746), 0},
        {portable::exp(710), inf},        {portable::exp(0), 1},            {portable::expm1(-inf), -1},
        {portable::expm1(inf), inf},      {portable::expm1(-0.0), -0.0},    {portable::pow(0, -4.09), inf},
        {portable::pow(0, 1.5), 0},       {portable::pow(inf, -4.09), 0},   {portable::pow(NAN, 0), 1},
        {portable::pow(1, NAN), 1},       {portable::pow(-2, 3), -8},       {portable::pow(-8, -1), -0.125},
        {portable::pow(2, 1024), inf},    {portable::pow(2, -1075), 0},     {portable::pow(2, -1074), 0x1p-1074},
        {portable::pow(4, 0.5), 2},       {portable::cos(0, 0), 1},          {portable::sin(-0.0), -0.0},
        {portable::cos(0, 2), -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected);
        EXPECT_EQ(std::signbit(c.got), std::signbit(c.expected)) << c.got;
    }
    // A right angle's rest of 0 is a zero of the other function, of either sign.
    EXPECT_EQ(portable::sin(0, 2), 0);
    EXPECT_EQ(portable::cos(0, 1), 0);
    for (double nan : {portable::exp(NAN), portable::expm1(NAN), portable::pow(NAN, 2), portable::pow(-2, 0.5),
                       portable::sin(inf), portable::cos(NAN)})
        EXPECT_TRUE(std::isnan(nan));
}

} // namespace
