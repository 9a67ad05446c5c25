// How far off is the default integration? Two tables for the README:
//
// 1. The relative error of the responses of the three reference parameter
//    files, 300 to 1000 nm, by the refining trapezoid rule (the default)
//    and by the exact integration (--exact), each against an independent
//    quadrature of the same integrand: Boost.Math's adaptive 61-point
//    Gauss-Kronrod rule, summed in long double.
// 2. The distribution of the default's relative error in the suppression
//    figure, against the exact figure, over random parameter files of the
//    model's domain: zenith 30-85 degrees, distance 2-30 km, shielding up
//    to 90 degrees (a third of the files exactly 90), aerosol depth 0.1-0.8,
//    Angstrom exponent 0.5-2, asymmetry 0.6-0.8, aerosol height 1-3 km, the
//    reference wavelength 0.5 um, the molecular height 8 km, scale 1.
//
// 3. The exact integration's largest relative error against the same
//    independent quadrature, over random parameter files of a wider domain
//    (zenith -89 to 89 degrees, distance 0.1 to 30 km, shielding up to 90
//    degrees with a third exactly 90, aerosol layers as thin as 10 m, seen
//    from as far as 30 km), at four wavelengths each: the bound that the
//    header line of an exact run states.
// 4. The stratum near the horizon: the exact responses of lines of sight
//    at |zenith| 85 to 89.99999 degrees with shielding 90, where the
//    integrand peaks within a ten-thousandth of a radian of the horizontal
//    ray and the double-precision integrand is itself off, and at
//    shielding angles from 85 to 120 degrees, against the model evaluated
//    to 20 digits or more (tests/accuracy/horizon_cases.txt): the largest
//    error; and the exact method's cost on one core, 3648
//    wavelengths at 60/90 and 45/45.
//
// Run: build/bench/holvane_accuracy [number of random files, 3000 unless given]
//      [number of files for the exact bound, 2000 unless given]
#include "../model/parameters.h"
#include "../driver/files.h"
#include "../model/response.h"
#include "../toolbox/support.h"
#include "../toolbox/independent.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace holvane;

namespace {

Model modelWith(const double (&rows)[PARAMETER_ROWS])
{
    Parameters p;
    for (int row = 0; row < PARAMETER_ROWS; ++row)
        p.*PARAMETER_TABLE[row].given = rows[row];
    return modelOf(p);
}

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 3000;
    const struct {
        const char* config;
        const char* name;
    } references[] = {{REFERENCE, "45/45"}, {NARROW, "30/20"}, {WIDE, "60/90"}};
    std::printf("relative error of the responses against Gauss-Kronrod in long double"
                " (default / --exact)\n\n| wavelength [nm] |");
    for (const auto& r : references)
        std::printf(" %s default | %s --exact |", r.name, r.name);
    std::printf("\n|---|---|---|---|---|---|---|\n");
    for (int nm = 300; nm <= 1000; nm += 50) {
        std::printf("| %d |", nm);
        for (const auto& r : references) {
            Parameters p;
            configure(r.config, p);
            const Model s = modelOf(p);
            const double um = nm / 1000.0;
            double trapezoid, exact;
            calcResults(s, &um, 1, &trapezoid);
            exactResults(s, &um, 1, &exact);
            const double independent = independentResponse(s, um);
            std::printf(" %.1e | %.1e |", std::fabs(trapezoid - independent) / independent,
                        std::fabs(exact - independent) / independent);
        }
        std::printf("\n");
    }

    std::mt19937_64 random(20261224);
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    std::vector<double> errors, at_90;
    for (int i = 0; i < files; ++i) {
        const double shielding = i % 3 == 0 ? 90 : uniform(20, 90);
        const double rows[PARAMETER_ROWS] = {uniform(30, 85), uniform(2, 30), shielding,      uniform(0.1, 0.8),
                                             0.5,             uniform(0.5, 2), uniform(0.6, 0.8), uniform(1, 3),
                                             8,               1};
        const Model s = modelWith(rows);
        const double um[] = {0.6, 0.45};
        double trapezoid[2], exact[2];
        calcResults(s, um, 2, trapezoid);
        exactResults(s, um, 2, exact);
        const double error = std::fabs(trapezoid[1] / trapezoid[0] - exact[1] / exact[0]) / (exact[1] / exact[0]);
        errors.push_back(error);
        if (shielding == 90)
            at_90.push_back(error);
    }
    std::printf("\nrelative error of the default's suppression figure against the exact one, %d random"
                " parameter files\n\n| files | median | 90th percentile | 99th percentile | largest |"
                " above 1e-3 |\n|---|---|---|---|---|---|\n",
                files);
    for (const auto& [name, v] : {std::pair<const char*, const std::vector<double>&>{"all", errors},
                                  {"shielding exactly 90", at_90}}) {
        const long above = std::count_if(v.begin(), v.end(), [](double e) { return e > 1e-3; });
        std::printf("| %s (%zu) | %.1e | %.1e | %.1e | %.1e | %ld (%.0f%%) |\n", name, v.size(), quantile(v, 0.5),
                    quantile(v, 0.9), quantile(v, 0.99), *std::max_element(v.begin(), v.end()), above,
                    100.0 * static_cast<double>(above) / static_cast<double>(v.size()));
    }

    const int bound_files = argc > 2 ? std::atoi(argv[2]) : 2000;
    std::vector<double> exact_errors;
    double worst = 0;
    std::string worst_file;
    for (int i = 0; i < bound_files; ++i) {
        const double shielding = i % 3 == 0 ? 90 : uniform(20, 90);
        const bool thin = i % 4 == 1; // thin aerosol layers seen far away
        const double rows[PARAMETER_ROWS] = {uniform(-89, 89),
                                             thin ? uniform(10, 30) : uniform(0.1, 30),
                                             shielding,
                                             uniform(0, 1.5),
                                             uniform(0.4, 0.9),
                                             uniform(-0.5, 2.5),
                                             uniform(-0.9, 0.9),
                                             thin ? uniform(0.01, 0.1) : uniform(0.5, 5),
                                             uniform(6, 10),
                                             1};
        const Model s = modelWith(rows);
        for (double um : {0.3 + 0.7 * uniform(0, 1), 0.35, 0.55, 0.9}) {
            double exact, estimate;
            exactResults(s, &um, 1, &exact, &estimate);
            const double independent = independentResponse(s, um);
            if (!(independent > 0) || !std::isfinite(independent) || !(estimate <= EXACT_ESTIMATE_LIMIT))
                continue; // no response, or one the program says is less exact
            const double error = std::fabs(exact - independent) / independent;
            exact_errors.push_back(error);
            if (error > worst) {
                worst = error;
                worst_file.clear();
                for (double row : rows)
                    worst_file += formatText("%.5g ", row);
                worst_file += formatText("at %.0f nm", um * 1000);
            }
        }
    }
    std::printf("\nrelative error of the exact responses against the independent quadrature, %d random"
                " parameter files, %zu responses whose estimate is within %g\n\n| median | 99th percentile |"
                " largest | above 1e-10 | where largest |\n|---|---|---|---|---|\n",
                bound_files, exact_errors.size(), EXACT_ESTIMATE_LIMIT);
    const long above = std::count_if(exact_errors.begin(), exact_errors.end(), [](double e) { return e > 1e-10; });
    std::printf("| %.1e | %.1e | %.1e | %ld | %s |\n", quantile(exact_errors, 0.5), quantile(exact_errors, 0.99),
                worst, above, worst_file.c_str());

    std::ifstream horizon(HORIZON_CASES);
    std::vector<double> horizon_errors;
    std::string horizon_worst;
    for (std::string line; std::getline(horizon, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        double rows[PARAMETER_ROWS], nm;
        std::string reference;
        for (double& row : rows)
            fields >> row;
        fields >> nm >> reference;
        const Model s = modelWith(rows);
        const double um = nm / 1000;
        double exact;
        exactResults(s, &um, 1, &exact);
        const long double truth = std::strtold(reference.c_str(), nullptr);
        horizon_errors.push_back(static_cast<double>(std::fabs((exact - truth) / truth)));
        if (horizon_errors.back() >= *std::max_element(horizon_errors.begin(), horizon_errors.end()))
            horizon_worst = line.substr(0, line.rfind(' ', line.rfind(' ') - 1)); // the rows and the wavelength
    }
    if (!horizon_errors.empty())
        std::printf("\nrelative error of the exact responses near the horizon against values to 20 digits, %zu lines"
                    " of sight\n\n| median | largest | above 1e-10 | where largest |\n|---|---|---|---|\n"
                    "| %.1e | %.1e | %ld | %s nm |\n",
                    horizon_errors.size(), quantile(horizon_errors, 0.5),
                    *std::max_element(horizon_errors.begin(), horizon_errors.end()),
                    static_cast<long>(std::count_if(horizon_errors.begin(), horizon_errors.end(),
                                                    [](double e) { return e > 1e-10; })),
                    horizon_worst.c_str());

    // The exact method's cost on one core: the best of nine.
    std::vector<double> grid_um(3648);
    for (std::size_t i = 0; i < grid_um.size(); ++i)
        grid_um[i] = (350 + static_cast<double>(i) * (550.0 / 3647)) / 1000;
    std::printf("\nthe exact integration of 3648 wavelengths on one core\n\n| parameters | time |\n|---|---|\n");
    for (const auto& r : {references[0], references[2]}) {
        Parameters p;
        configure(r.config, p);
        const Model s = modelOf(p);
        std::vector<double> out(grid_um.size());
        double best = 1e99;
        for (int k = 0; k < 9; ++k) {
            const auto start = std::chrono::steady_clock::now();
            exactResults(s, grid_um.data(), static_cast<int>(grid_um.size()), out.data(), nullptr, 1);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("| %s | %.2f ms |\n", r.name, best * 1e3);
    }
    return 0;
}
