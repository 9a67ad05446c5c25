// How exact are the responses? The program's own integrand f, integrated by
// an independent quadrature (Boost.Math's adaptive 61-point Gauss-Kronrod
// rule, summed in long double), against both integrations of the program:
// the exact one must agree to 1e-9, the refining trapezoid rule stays
// within 1e-2 on the reference parameter files. The trapezoid stops when
// two passes agree to 1e-4, which bounds the change between passes, not
// the error: where the integrand is steep (the ultraviolet, a long path at
// a shielding angle of 90 degrees) the error is larger.
#include "../../model/response.h"
#include "../../driver/notes.h"
#include "../../driver/pass.h"
#include "../../toolbox/support.h"
#include "../../toolbox/independent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace holvane;

namespace {

// The parameter files of the reference results, and the one where the
// trapezoid rule's first two passes of one panel each agree after four
// evaluations, 60% low.
const struct {
    const char* config;
    const char* what;
    double trapezoid_within; // 0: no bound for the trapezoid rule
} FILES[] = {
    {REFERENCE, "45/45", 1e-2},
    {NARROW, "30/20", 1e-2},
    {WIDE, "60/90: the horizontal ray ends the interval", 1e-2},
    {"-89\n0.1\n90\n0.25\n0.4\n2\n-0.3\n1.5\n8\n1\n", "-89/90 at 0.1 km: four evaluations", 0},
};

TEST(Accuracy, ExactResponsesAgreeWithAnIndependentQuadrature)
{
    std::vector<double> wavelengths_um;
    for (int nm = 300; nm <= 1000; nm += 50)
        wavelengths_um.push_back(nm / 1000.0);
    const int n = static_cast<int>(wavelengths_um.size());
    for (const auto& file : FILES) {
        Parameters p;
        ASSERT_EQ(configure(file.config, p), 0);
        const Model s = modelOf(p);
        std::vector<double> exact(wavelengths_um.size()), trapezoid(wavelengths_um.size());
        exactResults(s, wavelengths_um.data(), n, exact.data());
        calcResults(s, wavelengths_um.data(), n, trapezoid.data());
        for (int j = 0; j < n; ++j) {
            const double independent = independentResponse(s, wavelengths_um[j]);
            EXPECT_LE(std::fabs(exact[j] - independent), 1e-9 * independent)
                << file.what << " at " << wavelengths_um[j] << " um";
            if (file.trapezoid_within > 0) {
                EXPECT_LE(std::fabs(trapezoid[j] - independent), file.trapezoid_within * independent)
                    << file.what << " at " << wavelengths_um[j] << " um";
            }
        }
    }
}

// Where the exact integration once kept its bound only loosely: a line of
// sight at 35 degrees whose lamps are shielded at exactly 90, where nodes
// that round onto pi/2 met the rounding spike of the integrand there (3.9e-10
// off), and one at -53 degrees whose levels agreed to 5e-9 but were 3e-10
// off the integral.
TEST(Accuracy, ExactResponsesKeepTheirBound)
{
    const struct {
        const char* config;
        double wavelength_um;
    } cases[] = {
        {"34.516\n0.5036\n90\n1.1993\n0.6752\n1.9109\n-0.1134\n4.973\n7.2168\n1\n", 0.35},
        {"-53.459\n0.102\n90\n1.2686\n0.6918\n0.2398\n-0.0654\n1.0897\n8.0432\n1\n", 0.4},
    };
    for (const auto& c : cases) {
        Parameters p;
        ASSERT_EQ(configure(c.config, p), 0);
        const Model s = modelOf(p);
        double exact, estimate;
        exactResults(s, &c.wavelength_um, 1, &exact, &estimate);
        const double independent = independentResponse(s, c.wavelength_um);
        EXPECT_LE(std::fabs(exact - independent), EXACT_BOUND * independent) << c.config;
        EXPECT_LE(estimate, EXACT_ESTIMATE_LIMIT) << c.config;
    }
}

// Lines of sight near the horizon, |zenith| from 85 to 89.99999 degrees at
// a shielding angle of 90, where the integrand peaks within a
// ten-thousandth of a radian of the horizontal ray, and shielding angles
// from 85 to 120 degrees, rays beyond the horizontal among them: each exact
// response against the model evaluated to 20 digits or more at the degrees
// as the rows write them (horizon_cases.txt, made by horizon_reference.py),
// within the bound the
// file gives it (1e-11 on the horizon, ten times inside the method's, as
// no rounding of the angles is left to spoil it; 1e-10 beyond), or with an
// estimate, said in the note on it, that bounds its error.
TEST(Accuracy, ExactResponsesNearTheHorizonKeepTheirBound)
{
    std::ifstream cases(HORIZON_CASES);
    ASSERT_TRUE(cases) << HORIZON_CASES;
    int checked = 0;
    for (std::string line; std::getline(cases, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // The rows of the parameter file as the case was written, then the
        // wavelength, the reference and the bound.
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        ASSERT_GT(words.size(), 3u) << line;
        std::string config;
        for (std::size_t r = 0; r + 3 < words.size(); ++r)
            config += words[r] + "\n";
        const double nm = std::strtod(words[words.size() - 3].c_str(), nullptr);
        const std::string& reference_text = words[words.size() - 2];
        const double bound = std::strtod(words.back().c_str(), nullptr);
        const long double reference = std::strtold(reference_text.c_str(), nullptr);
        Model s;
        ASSERT_EQ(configure(config, s), 0) << line;
        const double wavelength_um = nm / 1000;
        double exact, estimate;
        exactResults(s, &wavelength_um, 1, &exact, &estimate);
        const double error = static_cast<double>(std::fabs((exact - reference) / reference));
        if (estimate <= EXACT_ESTIMATE_LIMIT)
            EXPECT_LE(error, bound) << line << ": " << exact << ", estimate " << estimate;
        else
            EXPECT_LE(error, estimate) << line << ": the note's estimate must bound the error";
        ++checked;
    }
    EXPECT_GE(checked, 118);
}

// Responses among the subnormal doubles, where a double keeps fewer digits
// (a narrow cone 70 km away): each within its bound, or, where the
// rounding there alone may exceed 1e-10, within that rounding and said in
// the note on it. The references are the model to 20 digits
// (horizon_reference.py's response()); the first once came out 9.5e-10 off,
// as (I / cos z) / D fell among the subnormals before 1 / Q_0 took it back.
TEST(Accuracy, ResponsesNearZeroKeepTheirBoundOrSaySo)
{
    const struct {
        const char* distance_km;
        long double reference;
        bool said;
    } cases[] = {
        {"69", 6.718560711758139341e-309L, false},
        {"70", 3.4484121458894563578e-313L, false},
        {"70.5", 2.4709117175947561693e-315L, true},
    };
    for (const auto& c : cases) {
        Model s;
        ASSERT_EQ(configure(std::string("0.3636\n") + c.distance_km + "\n0.3636\n0.4\n0.5\n1\n0.9\n2\n8\n0.0025\n", s), 0);
        const double nm = 471.624;
        double response;
        Findings found;
        responsesAt(s, Method::exact, &nm, 1, &response, nullptr, &found, 1, 1);
        const double error = static_cast<double>(std::fabs((response - c.reference) / c.reference));
        const double rounding = nearZeroRounding(s, response);
        EXPECT_LE(error, std::fmax(EXACT_BOUND, rounding)) << c.distance_km << " km: " << response;
        EXPECT_EQ(found.near_zero.count, c.said ? 1 : 0) << c.distance_km << " km";
        EXPECT_EQ(rounding > EXACT_BOUND, c.said) << c.distance_km << " km";
        if (c.said) {
            Gathered g;
            gather(g, found, s);
            const std::vector<Note> notes = notesOf(g, NoteTime::pass);
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].text, "holvane: the exact response at 471.624 nm is so near 0 that doubles keep fewer of"
                                     " its digits: its relative error may reach 1.0e-09, above the exact integration's"
                                     " 1e-10");
        }
    }
}

} // namespace
