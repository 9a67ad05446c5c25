// The responses of a block's wavelengths, and what their integrations
// found.
#include "pass.h"
#include "platform.h"
#include "../model/response.h"
#include "../numeric/bits.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace holvane {

namespace {

// Not-a-number fails the first test, since it compares false with everything, and infinity fails
// the second, so what passes can be divided by.
bool finitePositive(double x)
{
    return x > 0 && std::isfinite(x);
}

} // namespace

void responsesAt(const Model& model, Method method, const double* wavelengths_nm, std::size_t n,
                 double* responses, double* exact, Findings* findings, std::size_t data, int threads,
                 ResponseCache* cache)
{
    flaggedResponsesAt(model, method, wavelengths_nm, n, responses, exact, findings, data, threads, cache, nullptr,
                       nullptr);
}

namespace {

// A block's key: its wavelengths' bits and how many of them are data.
std::uint64_t blockHash(const double* wavelengths_nm, std::size_t n, std::size_t data)
{
    // The count and data go in first, so the same wavelengths with a different data part get
    // another key in all likelihood. Each step depends on the ones before it, so order counts too.
    std::uint64_t h = 1469598103934665603ull ^ (n * 0x9E3779B97F4A7C15ull) ^ data;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= bits(wavelengths_nm[i]);
        h *= 0x100000001B3ull;
        // A product carries only upwards; the shift brings the high bits back down.
        h ^= h >> 29;
    }
    return h;
}

// Equal hashes do not prove equal blocks, so data, length and each wavelength's bits are compared
// as well. Returns a pointer into the cache, good while that block stays there, or null.
const ResponseCache::Block* heldBlock(const ResponseCache& cache, std::uint64_t key, const double* wavelengths_nm,
                                      std::size_t n, std::size_t data)
{
    const auto range = cache.blocks.equal_range(key);
    for (auto held = range.first; held != range.second; ++held) {
        const ResponseCache::Block& block = held->second;
        if (block.data != data || block.nm_bits.size() != n)
            continue;
        std::size_t i = 0;
        while (i < n && block.nm_bits[i] == bits(wavelengths_nm[i]))
            ++i;
        if (i == n)
            return &block;
    }
    return nullptr;
}

} // namespace

namespace {

// A block's distinct wavelengths, told apart by their bits: 0 and -0 have
// different responses, and a not-a-number equals nothing, not even
// itself. slot[i] is wavelength i's among them; in_data whether it is one
// of the spectrum's.
struct Distinct {
    std::vector<double> nm;
    std::vector<bool> in_data;
    std::vector<int> slot;
};

Distinct distinctOf(const double* wavelengths_nm, std::size_t n, std::size_t data)
{
    Distinct d;
    std::unordered_map<std::uint64_t, int> known;
    d.slot.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto found = known.emplace(bits(wavelengths_nm[i]), static_cast<int>(d.nm.size()));
        if (found.second) {
            d.nm.push_back(wavelengths_nm[i]);
            d.in_data.push_back(false);
        }
        d.slot[i] = found.first->second;
        if (i < data)
            d.in_data[d.slot[i]] = true;
    }
    return d;
}

// Each distinct wavelength integrated once, all of them together, by the
// method's row and exactly (a row that is checked is checked against the
// exact responses, to the check's own tolerance; another is its own);
// those the cache holds from an earlier block have their bits already, as
// each wavelength's integral is the same in any batch.
void integrateDistinct(const Model& model, const MethodRow& row, const Distinct& d, ResponseCache* cache,
                       int threads, std::vector<Integral>& integrals, std::vector<Integral>& exact_integrals)
{
    const std::size_t m = d.nm.size();
    integrals.assign(m, {});
    exact_integrals.assign(m, {});
    std::vector<int> to_integrate;
    std::vector<double> to_integrate_um;
    for (std::size_t j = 0; j < m; ++j) {
        const auto held = cache ? cache->integrals.find(bits(d.nm[j])) : ResponseCache::Map::iterator{};
        if (cache && held != cache->integrals.end()) {
            exact_integrals[j] = held->second.first;
            integrals[j] = held->second.second;
            continue;
        }
        to_integrate.push_back(static_cast<int>(j));
        to_integrate_um.push_back(d.nm[j] / 1000);
    }
    const MethodRow* both[] = {row.checked ? &EXACT_CHECK : &row, &row};
    const int count = row.checked ? 2 : 1;
    const std::size_t k = to_integrate.size();
    std::vector<Integral> new_exact(k), new_integrals(k);
    Integral* const results[] = {new_exact.data(), new_integrals.data()};
    integrateResponses(model, to_integrate_um.data(), static_cast<int>(k), both, count, results,
                       threads > 0 ? threads : usableCores());
    if (count == 1)
        new_integrals = new_exact;
    if (cache && cache->integrals.size() + k > ResponseCache::LIMIT)
        cache->integrals.clear();
    for (std::size_t i = 0; i < k; ++i) {
        exact_integrals[to_integrate[i]] = new_exact[i];
        integrals[to_integrate[i]] = new_integrals[i];
        if (cache && cache->integrals.size() < ResponseCache::LIMIT)
            cache->integrals.emplace(bits(d.nm[to_integrate[i]]), std::make_pair(new_exact[i], new_integrals[i]));
    }
}

// What one distinct wavelength's integrations found, into found, and its
// FOUND_* bits.
std::uint8_t findingsAt(const Model& model, const MethodRow& row, double nm, bool in_data, const Integral& used_integral,
                        const Integral& exact_integral, const RowTests& tests, Findings& found, std::string& cause)
{
    std::uint8_t flag = 0;
    found.method = row.method;
    const double used = used_integral.response, exact_response = exact_integral.response;
    // A value of 0 or none at all is not said to be less exact as well.
    if (row.checked && stoppedShort(used_integral.status) && used != 0 && !std::isnan(used)) {
        add(found.unmet, nm);
        flag |= FOUND_UNMET;
    }
    if (!in_data)
        return flag;
    ++found.integrated;
    if (row.checked && std::isfinite(used) != std::isfinite(exact_response)) {
        add(std::isfinite(used) ? found.default_only : found.exact_only, nm);
        flag |= std::isfinite(used) ? FOUND_DEFAULT_ONLY : FOUND_EXACT_ONLY;
    }
    if (!finitePositive(used)) {
        cause = notPositiveCause(model, {nm, used, row.method, row.checked ? exact_response : NAN, &tests});
        add(found.not_positive[cause], nm);
        ++found.not_positive_count;
        return flag | FOUND_NOT_POSITIVE;
    }
    if (row.estimates && !(exact_integral.estimate <= EXACT_ESTIMATE_LIMIT)) {
        add(found.imprecise, nm);
        found.largest_estimate = std::fmax(found.largest_estimate, exact_integral.estimate);
        flag |= FOUND_IMPRECISE;
    }
    if (row.estimates) {
        const double rounding = nearZeroRounding(model, used);
        if (rounding > EXACT_BOUND) {
            add(found.near_zero, nm);
            found.largest_rounding = std::fmax(found.largest_rounding, rounding);
            flag |= FOUND_NEAR_ZERO;
        }
    }
    const double difference = std::fabs(used - exact_response) / exact_response;
    if (row.checked && finitePositive(exact_response) && difference > CHECK_TOLERANCE) {
        if (difference > found.largest_difference) {
            found.largest_difference = difference;
            found.largest_difference_nm = nm;
        }
        add(found.disagreeing, nm);
        flag |= FOUND_DISAGREEING;
    }
    return flag;
}

// The rows outside their domains, tried at every distinct wavelength of
// the spectrum whose response is not positive, in one batch.
std::vector<RowTests> rowTestsOf(const Model& model, const Distinct& d, const std::vector<Integral>& integrals,
                                 int threads)
{
    std::vector<RowTests> tests(d.nm.size());
    if (outOfDomain(model) == 0)
        return tests;
    std::vector<double> tried_nm;
    std::vector<std::size_t> tried;
    for (std::size_t j = 0; j < d.nm.size(); ++j)
        if (d.in_data[j] && !finitePositive(integrals[j].response)) {
            tried_nm.push_back(d.nm[j]);
            tried.push_back(j);
        }
    const std::vector<RowTests> found =
        rowTestsAt(model, tried_nm.data(), tried_nm.size(), threads > 0 ? threads : usableCores());
    for (std::size_t k = 0; k < tried.size(); ++k)
        tests[tried[k]] = found[k];
    return tests;
}

} // namespace

void flaggedResponsesAt(const Model& model, Method method, const double* wavelengths_nm, std::size_t n,
                        double* responses, double* exact, Findings* findings, std::size_t data, int threads,
                        ResponseCache* cache, std::uint8_t* flags, std::string* causes)
{
    // A block seen before, as the next spectrum on the same grid has it:
    // its responses and findings as they were.
    data = std::min(data, n);
    const std::uint64_t key = cache && !flags ? blockHash(wavelengths_nm, n, data) : 0;
    if (cache && !flags) {
        if (const ResponseCache::Block* held = heldBlock(*cache, key, wavelengths_nm, n, data)) {
            std::copy(held->responses.begin(), held->responses.end(), responses);
            if (exact)
                std::copy(held->exact.begin(), held->exact.end(), exact);
            if (findings)
                merge(*findings, held->findings);
            return;
        }
    }
    const MethodRow& row = methodRow(method);
    const Distinct d = distinctOf(wavelengths_nm, n, data);
    std::vector<Integral> integrals, exact_integrals;
    integrateDistinct(model, row, d, cache, threads, integrals, exact_integrals);
    for (std::size_t i = 0; i < n; ++i) {
        responses[i] = integrals[d.slot[i]].response;
        if (exact)
            exact[i] = exact_integrals[d.slot[i]].response;
    }
    // What each distinct wavelength's integrations found, into findings
    // and, per wavelength given, into flags.
    const bool keep = cache && cache->keep_blocks && !flags && cache->block_wavelengths + n <= ResponseCache::BLOCK_LIMIT;
    if (!findings && !flags && !causes && !keep)
        return;
    const std::vector<RowTests> tests = rowTestsOf(model, d, integrals, threads);
    Findings found;
    std::vector<std::uint8_t> flag(d.nm.size());
    std::vector<std::string> cause(d.nm.size());
    for (std::size_t j = 0; j < d.nm.size(); ++j)
        flag[j] = findingsAt(model, row, d.nm[j], d.in_data[j], integrals[j], exact_integrals[j], tests[j], found,
                             cause[j]);
    for (std::size_t i = 0; flags && i < n; ++i)
        flags[i] = flag[d.slot[i]];
    for (std::size_t i = 0; causes && i < n; ++i)
        causes[i] = cause[d.slot[i]];
    if (findings)
        merge(*findings, found);
    if (keep) {
        ResponseCache::Block block;
        block.nm_bits.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            block.nm_bits[i] = bits(wavelengths_nm[i]);
        block.data = data;
        block.responses.assign(responses, responses + n);
        block.exact.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            block.exact[i] = exact_integrals[d.slot[i]].response;
        block.findings = std::move(found);
        cache->block_wavelengths += n;
        cache->blocks.emplace(key, std::move(block));
    }
}

} // namespace holvane
