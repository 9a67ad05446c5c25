// The scattered-light model: optical depths, phase functions, the limits of
// the integrand, and the reference responses.
#include "../../toolbox/written.h"
#include "../../model/optics.h"
#include "../../model/response.h"
#include "../../numeric/integrate.h"
#include "../../driver/config.h"
#include "../../driver/pass.h"
#include "../../driver/spectrum.h"
#include "../../toolbox/support.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace holvane;

namespace {

TEST(Optics, RayleighDepthFollowsLambdaToTheMinus409)
{
    EXPECT_EQ(TauR(1), 0.00879);
    EXPECT_NEAR(TauR(0.5), 0.14969, 0.000005);
}

TEST(Optics, AerosolDepthIsTheReferenceDepthAtTheReferenceWavelength)
{
    Parameters p;
    ASSERT_EQ(configure(REFERENCE, p), 0);
    for (double alpha : {0.0, 1.0, 1.3, -0.5}) {
        p.ALPHA = alpha;
        EXPECT_EQ(TauA(modelOf(p), p.LAMBDA_0), p.TAU_A0) << alpha;
    }
    p.ALPHA = 0;
    for (double wavelength : {0.35, 0.45, 0.9})
        EXPECT_EQ(TauA(modelOf(p), wavelength), p.TAU_A0) << wavelength;
    p.ALPHA = 1;
    EXPECT_NEAR(TauA(modelOf(p), 0.25), 2 * p.TAU_A0, 1e-15);
}

// Both phase functions, from the extinction per metre and steradian of each
// component at the height z: tau / H exp(-z/H) / (4 pi).
TEST(Optics, ScatteringCoefficientCombinesRayleighAndHenyeyGreenstein)
{
    Parameters p;
    ASSERT_EQ(configure(REFERENCE, p), 0);
    const Model m = modelOf(p);
    const double lambda_um = 0.55;
    const double z = 1500;
    const double molecular = TauR(lambda_um) / m.HR * std::exp(-z / m.HR) / (4 * PI);
    const double aerosol = TauA(m, lambda_um) / m.HA * std::exp(-z / m.HA) / (4 * PI);
    // Rayleigh: 3/4 (1 + cos^2); Henyey-Greenstein with g = 0.9: forward
    // (1 + g) / (1 - g)^2 = 190, sideways (1 - g^2) / (1 + g^2)^1.5.
    EXPECT_NEAR(ksca(m, lambda_um, 0, z), aerosol * 190 + molecular * 1.5, 1e-12 * ksca(m, lambda_um, 0, z));
    EXPECT_NEAR(ksca(m, lambda_um, PI / 2, z), aerosol * 0.19 / std::pow(1.81, 1.5) + molecular * 0.75,
                1e-12 * ksca(m, lambda_um, PI / 2, z));
    // g = 0: the aerosol scatters the same in every direction.
    p.ASY = 0;
    const Model isotropic = modelOf(p);
    for (double psi : {0.0, 0.7, PI / 2, 2.5, PI})
        EXPECT_NEAR(ksca(isotropic, lambda_um, psi, z),
                    aerosol + molecular * 0.75 * (1 + std::cos(psi) * std::cos(psi)),
                    1e-12 * ksca(isotropic, lambda_um, psi, z))
            << psi;
}

// At theta = -z_rad the ray runs parallel to the line of sight: the height
// is +inf, both legs cross the whole atmosphere, nothing is scattered, and
// no not-a-number arises on the way.
TEST(Optics, RayParallelToTheLineOfSight)
{
    Parameters p;
    ASSERT_EQ(configure(REFERENCE, p), 0);
    const Model m = modelOf(p);
    const double lambda_um = 0.55;
    const double theta = -m.z_rad;
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(T(m, lambda_um, theta),
              std::exp(-(1 / std::cos(theta) + 1 / std::cos(m.z_rad)) * (TauA(m, lambda_um) + TauR(lambda_um))));
    EXPECT_EQ(ksca(m, lambda_um, PI, HUGE_VAL), 0);
    EXPECT_EQ(f(m, lambda_um, theta), 0);
    EXPECT_FALSE(std::fetestexcept(FE_INVALID));
}

// At theta = pi/2 the height is about 5e-13 m and the transmission is mostly
// rounding error; the formula is used as it is.
TEST(Optics, HorizontalRayIsDominatedByRounding)
{
    Parameters p;
    ASSERT_EQ(configure(WIDE, p), 0);
    const Model m = modelOf(p);
    const double lambda_um = 0.55;
    const double limit = std::exp(-(TauR(lambda_um) * m.D / m.HR + TauA(m, lambda_um) * m.D / m.HA));
    EXPECT_NEAR(limit, 0.211, 0.0005);
    EXPECT_NEAR(T(m, lambda_um, PI / 2), 0.404, 0.0005);
    EXPECT_TRUE(std::isfinite(f(m, lambda_um, PI / 2)));
}

// Counts the evaluations of the integrand and the passes, which each begin
// at the lower limit.
struct Counted {
    int evaluations = 0, passes = 0;
    double integral;
};
Counted countedIntegral(const Model& m, double lambda_um)
{
    Counted c;
    c.integral = AdaptiveIntegral(
        m.a, m.z_max,
        [&](double theta) {
            ++c.evaluations;
            c.passes += theta == m.a;
            return f(m, lambda_um, theta);
        },
        Grid::additive, RESPONSE_STEP, RESPONSE_TOLERANCE);
    return c;
}

struct Reference {
    const char* config;
    double lambda_um;
    double response, abs_error;
    int passes, evaluations; // 0: not known
};

const Reference REFERENCES[] = {
    {REFERENCE, 0.45, 5.3502e-16, 0.00005e-16, 0, 0},
    {REFERENCE, 0.55, 3.5713e-16, 0.00005e-16, 3, 224},
    {REFERENCE, 0.6, 2.8789e-16, 0.00005e-16, 0, 0},
    {NARROW, 0.55, 8.4147e-17, 0.00005e-17, 2, 44},
    {WIDE, 0.55, 3.31e-15, 0.005e-15, 8, 13364},
};

TEST(Response, KnownResponsesPassesAndEvaluations)
{
    for (const Reference& r : REFERENCES) {
        Parameters p;
        ASSERT_EQ(configure(r.config, p), 0);
        const Model m = modelOf(p);
        const double response = calcResult(m, r.lambda_um);
        EXPECT_NEAR(response, r.response, r.abs_error) << r.config << r.lambda_um;
        if (r.passes == 0)
            continue;
        // The same integration, counted through the integrand.
        EXPECT_EQ(m.a, lowerLimit(m.z_rad, m.z_max));
        const Counted counted = countedIntegral(m, r.lambda_um);
        EXPECT_EQ(normalised(m, counted.integral), response);
        EXPECT_EQ(counted.passes, r.passes) << r.config;
        EXPECT_EQ(counted.evaluations, r.evaluations) << r.config;
    }
}

TEST(Response, ZeroShieldingAngleGivesZero)
{
    Parameters p;
    ASSERT_EQ(configure(withRow(REFERENCE, 3, "0"), p), 0);
    EXPECT_EQ(calcResult(modelOf(p), 0.55), 0);
}

TEST(Response, ScalingFactorDividesTheResponse)
{
    Parameters p;
    ASSERT_EQ(configure(REFERENCE, p), 0);
    const double response = calcResult(modelOf(p), 0.55);
    p.Q_0 = 2 * p.Q_0;
    EXPECT_EQ(calcResult(modelOf(p), 0.55), response / 2);
}

TEST(Response, WithoutAerosolOnlyMoleculesScatter)
{
    Parameters p;
    ASSERT_EQ(configure(withRow(REFERENCE, 4, "0"), p), 0);
    const double response = calcResult(modelOf(p), 0.55);
    EXPECT_GT(response, 0);
    p.ASY = 0.3;
    p.HA_km = 0.5;
    EXPECT_EQ(calcResult(modelOf(p), 0.55), response);
}

// The program's model against the same formulas evaluated one function at a
// time, as written: every result must agree to the last bit.
TEST(Response, AgreesBitForBitWithTheFormulasAsWritten)
{
    for (int c = 0; c < EDGE_CONFIG_COUNT; ++c) {
        const char* const config = EDGE_CONFIGS[c].text;
        Parameters p;
        ASSERT_EQ(configure(config, p), 0);
        const Model m = modelOf(p);
        const double lower = lowerLimit(m.z_rad, m.z_max);
        std::vector<double> thetas = {lower, -m.z_rad, -m.z_max, 0, PI / 2, m.z_max, -0.0};
        for (int i = 0; i <= 400; ++i)
            thetas.push_back(lower + (m.z_max - lower) * i / 400);
        for (double wavelength : {0.35, 0.45, 0.5, 0.55, 0.6, 0.75, 0.9}) {
            for (double theta : thetas) {
                const double psi = (PI - m.z_rad) - theta;
                const double z = m.D / (std::tan(theta) + std::tan(m.z_rad));
                ASSERT_EQ(bits(T(m, wavelength, theta)), bits(written::T(m, wavelength, theta))) << config << theta;
                ASSERT_EQ(bits(ksca(m, wavelength, psi, z)), bits(written::ksca(m, wavelength, psi, z)))
                    << config << theta;
                ASSERT_EQ(bits(f(m, wavelength, theta)), bits(written::f(m, wavelength, theta))) << config << theta;
            }
            // Heights where the extinction per metre and steradian crosses
            // into the subnormal numbers, where every rounding shows.
            for (double depths_above = 680; depths_above < 750; depths_above += 0.1) {
                for (double z : {depths_above * m.HR, depths_above * m.HA}) {
                    ASSERT_EQ(bits(ksca(m, wavelength, 0.3, z)), bits(written::ksca(m, wavelength, 0.3, z)))
                        << config << z;
                    ASSERT_EQ(bits(ksca(m, wavelength, 2.9, z)), bits(written::ksca(m, wavelength, 2.9, z)))
                        << config << z;
                }
            }
            ASSERT_EQ(bits(TauR(wavelength)), bits(written::TauR(wavelength)));
            ASSERT_EQ(bits(TauA(m, wavelength)), bits(written::TauA(m, wavelength)));
            ASSERT_EQ(bits(calcResult(m, wavelength)), bits(written::calcResult(m, wavelength)))
                << config << wavelength;
        }
    }
}

// The wavelength sets of the bit-for-bit tests, with the parameter file
// each is integrated under: repeated wavelengths, those of the
// suppression figure, one whose kilo-to-micro conversion rounds, and ones
// whose depths are infinite or not a number, under every edge parameter
// file; and far in the ultraviolet, where the integrals are subnormal and
// every rounding of the integrand's values shows in their bits.
std::vector<std::pair<std::string, std::vector<double>>> wavelengthCases()
{
    const std::vector<double> wavelengths = {0.6,  0.45, 0.35, 551.3 / 1000, 0.45, 0.9,
                                             0.55, 0.6,  0.0,  -0.0,         NAN};
    const std::string narrow_shielding = withRow(REFERENCE, 3, "5");
    const std::vector<double> far_ultraviolet = {0.069, 0.06904, 0.06912, 0.0692, 0.06936, 0.0694};
    std::vector<std::pair<std::string, std::vector<double>>> cases;
    for (int c = 0; c < EDGE_CONFIG_COUNT; ++c)
        cases.push_back({EDGE_CONFIGS[c].text, wavelengths});
    cases.push_back({narrow_shielding, far_ultraviolet});
    return cases;
}

// All wavelengths of a run integrated together on one grid give, for each,
// the bits of AdaptiveIntegral over f at that wavelength alone.
TEST(Response, AllWavelengthsAtOnceAgreeBitForBitWithEachAlone)
{
    for (const auto& [config, wavelengths] : wavelengthCases()) {
        Parameters p;
        ASSERT_EQ(configure(config, p), 0);
        const Model m = modelOf(p);
        std::vector<double> together(wavelengths.size());
        calcResults(m, wavelengths.data(), static_cast<int>(wavelengths.size()), together.data());
        for (std::size_t j = 0; j < wavelengths.size(); ++j) {
            const double lambda_um = wavelengths[j];
            const double lower = lowerLimit(m.z_rad, m.z_max);
            const double I = AdaptiveIntegral(
                lower, m.z_max, [&](double theta) { return f(m, lambda_um, theta); }, Grid::additive, RESPONSE_STEP,
                RESPONSE_TOLERANCE);
            const double alone = (1 / m.Q_0) * ((I / std::cos(m.z_rad)) / m.D);
            EXPECT_EQ(bits(together[j]), bits(alone))
                << config << "at " << wavelengths[j] << " um: " << together[j] << " against " << alone;
        }
    }
}

// However many threads share the wavelengths, each response keeps the bits
// it has on one thread. The sets are widened by a visible grid, so that
// there is work for every thread.
TEST(Response, AnyNumberOfThreadsGivesTheSameBits)
{
    for (auto [config, wavelengths] : wavelengthCases()) {
        Parameters p;
        ASSERT_EQ(configure(config, p), 0);
        const Model m = modelOf(p);
        for (int i = 0; i < 120; ++i)
            wavelengths.push_back(0.35 + i * 0.005);
        const int n = static_cast<int>(wavelengths.size());
        std::vector<double> one(wavelengths.size()), many(wavelengths.size());
        std::unique_ptr<bool[]> met_one(new bool[n]), met_many(new bool[n]);
        calcResults(m, wavelengths.data(), n, one.data(), met_one.get(), 1);
        for (int threads : {2, 3, 7, static_cast<int>(std::thread::hardware_concurrency())}) {
            calcResults(m, wavelengths.data(), n, many.data(), met_many.get(), threads);
            for (int j = 0; j < n; ++j) {
                ASSERT_EQ(bits(many[j]), bits(one[j]))
                    << config << "at " << wavelengths[j] << " um with " << threads << " threads";
                ASSERT_EQ(met_many[j], met_one[j]);
            }
        }
    }
}

// A shielding angle without end, or of 1e300 degrees, gives a not-a-number
// response at once: no grid point is ever evaluated.
TEST(Response, ShieldingAnglesWithoutEndGiveNotANumberAtOnce)
{
    for (const char* shielding : {"inf", "1e300", "-inf", "nan"}) {
        Parameters p;
        ASSERT_EQ(configure(withRow(REFERENCE, 3, shielding), p), 0);
        const Model m = modelOf(p);
        const double lambda_um = 0.55;
        EXPECT_TRUE(std::isnan(calcResult(m, lambda_um))) << shielding;
        const Counted counted = countedIntegral(m, lambda_um);
        EXPECT_TRUE(std::isnan(counted.integral));
        EXPECT_EQ(counted.evaluations, 0) << shielding;
        double response = 0;
        calcResults(m, &lambda_um, 1, &response);
        EXPECT_TRUE(std::isnan(response)) << shielding;
    }
}

} // namespace

namespace {

// The exact integration gives each wavelength the bits it has alone,
// however many threads share the wavelengths and whatever else is in its
// batch.
// The exact responses' bits at 61 wavelengths from 300 to 900 nm, with the
// bundled example's parameter file at zenith 0 / shielding 90 and zenith
// 60 / shielding 80: they change only on purpose, and every build (Linux,
// Windows, the page, Python) has these same bits, as the exact
// integration's elementary functions are its own.
TEST(ExactResponse, BitsPinned)
{
    const double zenith_0_shielding_90[61] = {
    0x1.27c79c8d4c2f2p-35, 0x1.57fa92ecb4ccdp-35, 0x1.83e21ef4b7d36p-35, 0x1.aa77a1239f39dp-35,
    0x1.cb3b9f264a3acp-35, 0x1.e61951b7cdde7p-35, 0x1.fb48dd1836af9p-35, 0x1.059a55c9d8e04p-34,
    0x1.0b31e8e489113p-34, 0x1.0eb4e600a3e11p-34, 0x1.106d865136523p-34, 0x1.10a2be3de1b92p-34,
    0x1.0f9600504b93dp-34, 0x1.0d8218c4fe2d7p-34, 0x1.0a9acab11cf30p-34, 0x1.070ceb91b67f4p-34,
    0x1.02fecbd15821bp-34, 0x1.fd21929a8dc0bp-35, 0x1.f3bbe82cb40ccp-35, 0x1.e9f96bed5f94ap-35,
    0x1.dffee6701095dp-35, 0x1.d5ea3e8fd6f7cp-35, 0x1.cbd3853c5805ap-35, 0x1.c1cde23048c60p-35,
    0x1.b7e86232a00a7p-35, 0x1.ae2ea8cf7fb96p-35, 0x1.a4a98820a6074p-35, 0x1.9b5f817fb467dp-35,
    0x1.925531fe0ab48p-35, 0x1.898dad591131bp-35, 0x1.810ac9e85a807p-35, 0x1.78cd5fc08d24dp-35,
    0x1.70d57d01bb92bp-35, 0x1.69229106094d1p-35, 0x1.61b38fe894b61p-35, 0x1.5a870fa5b880ap-35,
    0x1.539b5fe52bec6p-35, 0x1.4cee9d543331ep-35, 0x1.467ec15189fafp-35, 0x1.4049ae8d6e61ap-35,
    0x1.3a4d3b259d29cp-35, 0x1.348738ae91d2bp-35, 0x1.2ef57a886938cp-35, 0x1.2995dacdda81dp-35,
    0x1.24663e1e64bd1p-35, 0x1.1f649679aaa52p-35, 0x1.1a8ee558a9af0p-35, 0x1.15e33d29ba9c8p-35,
    0x1.115fc24dd7e4bp-35, 0x1.0d02abb04b058p-35, 0x1.08ca430d6f338p-35, 0x1.04b4e4f987428p-35,
    0x1.00c100b595927p-35, 0x1.f9da2fbb387b0p-36, 0x1.f26f7bf325decp-36, 0x1.eb3f2ff147dd2p-36,
    0x1.e446b739a635bp-36, 0x1.dd839db805e03p-36, 0x1.d6f38e74a41c8p-36, 0x1.d0945241fc8f1p-36,
    0x1.ca63ce68a2924p-36};
    const double zenith_60_shielding_80[61] = {
    0x1.eb3c7f3727fe5p-33, 0x1.19b0ac48c0bb5p-32, 0x1.3acffa88ea050p-32, 0x1.586a66c71e6d6p-32,
    0x1.723a178a56a10p-32, 0x1.88344e97ce9c7p-32, 0x1.9a78f3a756833p-32, 0x1.a9443a4fc5307p-32,
    0x1.b4e30f89ee135p-32, 0x1.bdaa544ff3e03p-32, 0x1.c3f094e74b786p-32, 0x1.c809cacf951c3p-32,
    0x1.ca44b41034df1p-32, 0x1.cae956a533b73p-32, 0x1.ca3858ca496f9p-32, 0x1.c86ae9a0a20edp-32,
    0x1.c5b3069645a70p-32, 0x1.c23bf80e61ee7p-32, 0x1.be2aeaee0978fp-32, 0x1.b99f9529c05e9p-32,
    0x1.b4b4d9ae41ee5p-32, 0x1.af816478613b8p-32, 0x1.aa183acf5aefdp-32, 0x1.a4893db35b3acp-32,
    0x1.9ee19df603ebep-32, 0x1.992c42528ccb4p-32, 0x1.9372205f1835bp-32, 0x1.8dba89768e716p-32,
    0x1.880b6cd6ecc93p-32, 0x1.8269903258e45p-32, 0x1.7cd8bfe3c3bbdp-32, 0x1.775bf7e1787bfp-32,
    0x1.71f5866d3dd67p-32, 0x1.6ca72965b124ap-32, 0x1.6772270113dfep-32, 0x1.6257629ff9a98p-32,
    0x1.5d576e4eaf6c1p-32, 0x1.587299770e04ap-32, 0x1.53a8fd31b9261p-32, 0x1.4efa869572791p-32,
    0x1.4a66ff54fc541p-32, 0x1.45ee14efd121ep-32, 0x1.418f5eaf7cfc6p-32, 0x1.3d4a62a27772dp-32,
    0x1.391e99bdc0ebfp-32, 0x1.350b734812e63p-32, 0x1.311057abfad82p-32, 0x1.2d2caac997e85p-32,
    0x1.295fcddccbfe5p-32, 0x1.25a92109651f1p-32, 0x1.2208049bfcb55p-32, 0x1.1e7bda0bf2f7ep-32,
    0x1.1b0404c8f3a1ep-32, 0x1.179feadcc7eb8p-32, 0x1.144ef568d39efp-32, 0x1.111091056da76p-32,
    0x1.0de42e0846ad1p-32, 0x1.0ac940b63aa50p-32, 0x1.07bf416436600p-32, 0x1.04c5ac8a42afbp-32,
    0x1.01dc02cb4745dp-32};
    const struct {
        const char* zenith;
        const char* shielding;
        const double* expected;
    } cases[] = {{"0", "90", zenith_0_shielding_90}, {"60", "80", zenith_60_shielding_80}};
    std::vector<double> wavelengths_um;
    for (int k = 0; k < 61; ++k)
        wavelengths_um.push_back((300 + 10 * k) / 1000.0);
    for (const auto& c : cases) {
        Parameters p;
        // The bundled example's rows, examples/holvaneconfig.txt.
        const std::string example = "60\n8\n85\n0.25\n0.55\n1.3\n0.7\n1.5\n8\n1\n";
        ASSERT_EQ(configure(withRow(withRow(example, 1, c.zenith), 3, c.shielding), p), 0);
        std::vector<double> responses(61);
        exactResults(modelOf(p), wavelengths_um.data(), 61, responses.data());
        for (int k = 0; k < 61; ++k)
            EXPECT_EQ(bits(responses[k]), bits(c.expected[k]))
                << c.zenith << "/" << c.shielding << " at " << 300 + 10 * k << " nm: " << std::hexfloat << responses[k];
    }
}

TEST(ExactResponse, AnyNumberOfThreadsAndAnyBatchGiveTheSameBits)
{
    for (auto [config, wavelengths] : wavelengthCases()) {
        Parameters p;
        ASSERT_EQ(configure(config, p), 0);
        for (int i = 0; i < 120; ++i)
            wavelengths.push_back(0.35 + i * 0.005);
        const Model s = modelOf(p);
        const int n = static_cast<int>(wavelengths.size());
        std::vector<double> one(wavelengths.size()), many(wavelengths.size()), estimates(wavelengths.size());
        exactResults(s, wavelengths.data(), n, one.data(), estimates.data(), 1);
        for (int threads : {2, 7}) {
            exactResults(s, wavelengths.data(), n, many.data(), nullptr, threads);
            for (int j = 0; j < n; ++j)
                ASSERT_EQ(bits(many[j]), bits(one[j]))
                    << config << "at " << wavelengths[j] << " um with " << threads << " threads";
        }
        for (int j = 0; j < n; j += 17) {
            double alone, estimate;
            exactResults(s, &wavelengths[j], 1, &alone, &estimate, 1);
            ASSERT_EQ(bits(alone), bits(one[j])) << config << "at " << wavelengths[j] << " um alone";
            ASSERT_EQ(bits(estimate), bits(estimates[j]));
        }
    }
}

// The limits of the exact integration as the trapezoid rule has them: no
// interval gives 0, a shielding angle without end a not-a-number, and a
// not-a-number at a node a not-a-number response. Rays below the
// horizontal are where the two part: the trapezoid rule's formula
// multiplies a transmission of 0 by an infinite scattering there, and the
// exact integration, which takes the two as one exponential, integrates
// them (horizon_cases.txt holds its values to 30 digits).
TEST(ExactResponse, EdgesAsTheTrapezoidRuleHasThem)
{
    const struct {
        std::string config;
        double wavelength_um;
        bool nan;
    } cases[] = {
        {withRow(REFERENCE, 3, "0"), 0.55, false},   // shielding 0
        {withRow(REFERENCE, 3, "-10"), 0.55, false}, // b below a
        {"45\n8\ninf\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n", 0.55, true},
        {"45\n8\nnan\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n", 0.55, true},
        {REFERENCE, NAN, true},
    };
    for (const auto& c : cases) {
        Parameters p;
        ASSERT_EQ(configure(c.config, p), 0);
        const Model s = modelOf(p);
        double response = -1, estimate = -1, trapezoid = -1;
        exactResults(s, &c.wavelength_um, 1, &response, &estimate);
        calcResults(s, &c.wavelength_um, 1, &trapezoid);
        EXPECT_EQ(std::isnan(response), c.nan) << c.config;
        EXPECT_EQ(std::isnan(trapezoid), c.nan) << c.config;
        if (!c.nan) {
            EXPECT_EQ(response, 0) << c.config;
            EXPECT_EQ(trapezoid, 0) << c.config;
            EXPECT_EQ(estimate, 0) << c.config;
        } else {
            EXPECT_TRUE(std::isnan(estimate)) << c.config;
        }
    }
    Parameters p;
    ASSERT_EQ(configure("60\n8\n120\n0.25\n0.55\n1.3\n0.7\n1.5\n8\n1\n", p), 0);
    const Model s = modelOf(p);
    const double wavelength_um = 0.55;
    double response, estimate, trapezoid;
    exactResults(s, &wavelength_um, 1, &response, &estimate);
    calcResults(s, &wavelength_um, 1, &trapezoid);
    EXPECT_TRUE(std::isnan(trapezoid));
    EXPECT_GT(response, 0);
    EXPECT_LE(estimate, EXACT_ESTIMATE_LIMIT);
}

} // namespace
