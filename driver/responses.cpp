// The responses of a block's wavelengths, and what their integrations
// found.
#include "pass.h"
#include "platform.h"
#include "../model/response.h"
#include "../numeric/bits.h"

#include <cmath>
#include <memory>
#include <unordered_map>

namespace {

void add(WavelengthRange& range, double nm)
{
    range.shortest_nm = range.count == 0 ? nm : std::fmin(range.shortest_nm, nm);
    range.longest_nm = range.count == 0 ? nm : std::fmax(range.longest_nm, nm);
    ++range.count;
}

bool finitePositive(double x)
{
    return x > 0 && std::isfinite(x);
}

} // namespace

void responsesAt(const Snapshot& s, Method method, const double* wavelengths_nm, std::size_t n,
                 double* responses, double* exact, Findings* findings, std::size_t data, int threads)
{
    // Every distinct wavelength is integrated once, all of them together.
    // They are told apart by their bits: 0 and -0 have different
    // responses, and a not-a-number equals nothing, not even itself.
    std::unordered_map<std::uint64_t, int> known;
    std::vector<double> distinct_nm, distinct_um;
    std::vector<bool> in_data;
    std::vector<int> slot(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto found = known.emplace(bits(wavelengths_nm[i]), static_cast<int>(distinct_nm.size()));
        if (found.second) {
            distinct_nm.push_back(wavelengths_nm[i]);
            distinct_um.push_back(wavelengths_nm[i] / 1000);
            in_data.push_back(false);
        }
        slot[i] = found.first->second;
        if (i < data)
            in_data[slot[i]] = true;
    }
    const int m = static_cast<int>(distinct_um.size());
    const int cores = threads > 0 ? threads : usableCores();
    std::vector<double> used(distinct_um.size()), exact_responses(distinct_um.size()),
        estimates(distinct_um.size());
    const std::unique_ptr<bool[]> met(new bool[distinct_um.size()]);
    const bool trapezoid = method == Method::trapezoid;
    integrateResponses(s, distinct_um.data(), m,
                       {trapezoid ? used.data() : nullptr, trapezoid ? met.get() : nullptr, exact_responses.data(),
                        estimates.data()},
                       cores);
    if (!trapezoid)
        used = exact_responses;
    for (std::size_t i = 0; i < n; ++i) {
        responses[i] = used[slot[i]];
        if (exact)
            exact[i] = exact_responses[slot[i]];
    }
    for (int j = 0; findings && j < m; ++j) {
        const double nm = distinct_nm[j];
        if (method == Method::trapezoid && !met[j])
            add(findings->unmet, nm);
        if (!in_data[j])
            continue;
        ++findings->integrated;
        if (!finitePositive(used[j])) {
            add(findings->not_positive, nm);
            continue;
        }
        if (method == Method::exact) {
            if (!(estimates[j] <= EXACT_ESTIMATE_LIMIT)) {
                add(findings->imprecise, nm);
                findings->largest_estimate = std::fmax(findings->largest_estimate, estimates[j]);
            }
            continue;
        }
        const double difference = std::fabs(used[j] - exact_responses[j]) / exact_responses[j];
        if (finitePositive(exact_responses[j]) && difference > CHECK_TOLERANCE) {
            if (difference > findings->largest_difference) {
                findings->largest_difference = difference;
                findings->largest_difference_nm = nm;
            }
            add(findings->disagreeing, nm);
        }
    }
}

