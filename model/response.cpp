#include "response.h"
#include "ray.h"
#include "../numeric/integrate.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

namespace {

Optics fixed_optics;
Depths fixed_depths;

// A batch of wavelengths integrated together on one grid: the optics of
// the call, the depths of each wavelength of the batch, and what the chunk
// of emission angles that the integrator has prepared gives for every
// wavelength alike.
struct Batch {
    const Optics* optics;
    const Depths* depths;
    double above_R[CHUNK_POINTS], above_A[CHUNK_POINTS], legs[CHUNK_POINTS],
        rayleigh[CHUNK_POINTS], hg[CHUNK_POINTS];
};

void prepareChunk(void* context, const double* theta, int m)
{
    Batch& batch = *static_cast<Batch*>(context);
    for (int i = 0; i < m; ++i) {
        const RayGeometry ray = rayGeometry(*batch.optics, theta[i]);
        batch.above_R[i] = ray.above_R;
        batch.above_A[i] = ray.above_A;
        batch.legs[i] = ray.legs;
        batch.rayleigh[i] = ray.rayleigh;
        batch.hg[i] = ray.hg;
    }
}

void evaluateChunk(void* context, int j, int m, double* y)
{
    const Batch& batch = *static_cast<const Batch*>(context);
    const Optics& o = *batch.optics;
    const Depths d = batch.depths[j];
    // The arithmetic first, over the whole chunk, where the compiler can
    // keep several points in one vector register; then the exponentials.
    double exponent[CHUNK_POINTS], k[CHUNK_POINTS];
    for (int i = 0; i < m; ++i) {
        const double depth_R = d.R * batch.above_R[i];
        const double depth_A = d.A * batch.above_A[i];
        exponent[i] = transmissionExponent(batch.legs[i], d.total, depth_R, depth_A);
        k[i] = scattering(o, depth_R, depth_A, batch.rayleigh[i], batch.hg[i]);
    }
    for (int i = 0; i < m; ++i)
        y[i] = std::exp(exponent[i]) * k[i];
}

// Fewer wavelengths than this for each thread are done sooner on fewer
// threads: starting one costs about as much as integrating a few of them.
constexpr int WAVELENGTHS_PER_THREAD = 16;

// Batches per thread, and at least this many batches in all: enough that
// the threads even out wavelengths of very different cost among
// themselves (an ultraviolet one refines a pass or two longer than a red
// one, and each pass doubles the work), few enough that each batch shares
// its grid's geometry among many wavelengths (measured fastest, bench/).
constexpr int BATCHES_PER_THREAD = 2;
constexpr int MIN_BATCHES = 16;

// Ascending, not-a-numbers last: the shortest wavelengths refine longest.
bool shorter(double x, double y)
{
    return x < y || (!std::isnan(x) && std::isnan(y));
}

} // namespace

double lowerLimit()
{
    return z_rad > z_max ? -z_max : -z_rad;
}

double normalised(double I)
{
    return (1 / Q_0) * ((I / std::cos(z_rad)) / D);
}

double f(double theta)
{
    return rayIntegrand(fixedOptics(), depthsAt(lambda_um), theta);
}

void fixIntegrand()
{
    fixed_optics = fixedOptics();
    fixed_depths = depthsAt(lambda_um);
}

double fixedIntegrand(double theta)
{
    return rayIntegrand(fixed_optics, fixed_depths, theta);
}

double calcResult()
{
    fixIntegrand();
    return normalised(
        AdaptiveIntegral(lowerLimit(), z_max, fixedIntegrand, 0, RESPONSE_STEP, RESPONSE_TOLERANCE));
}

void calcResults(const double* wavelengths_um, int n, double* responses, bool* met, int threads)
{
    if (n <= 0)
        return;
    // Wavelengths of like cost side by side, so that a batch refines about
    // as long as each of its wavelengths would alone.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int i, int j) { return shorter(wavelengths_um[i], wavelengths_um[j]); });
    std::vector<Depths> depths(order.size());
    for (int k = 0; k < n; ++k)
        depths[k] = depthsAt(wavelengths_um[order[k]]);
    std::vector<double> sums(order.size());
    const std::unique_ptr<bool[]> sums_met(new bool[order.size()]);

    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, std::max(1, n / WAVELENGTHS_PER_THREAD));
    const int batches =
        threads == 1 ? 1 : std::min(n, std::max(threads * BATCHES_PER_THREAD, MIN_BATCHES));
    const Optics optics = fixedOptics();
    const double a = lowerLimit();
    const double b = z_max;
    // Each thread takes the next batch until none is left: the longest
    // ones first, the short ones fill in at the end.
    std::atomic<int> next{0};
    auto work = [&] {
        Batch batch;
        batch.optics = &optics;
        for (int k; (k = next++) < batches;) {
            const int first = static_cast<int>(static_cast<long long>(n) * k / batches);
            const int last = static_cast<int>(static_cast<long long>(n) * (k + 1) / batches);
            batch.depths = &depths[first];
            AdaptiveIntegrals(a, b, last - first, {prepareChunk, evaluateChunk, &batch}, 0,
                              RESPONSE_STEP, RESPONSE_TOLERANCE, &sums[first], &sums_met[first]);
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads there are share the work
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    for (int k = 0; k < n; ++k) {
        responses[order[k]] = normalised(sums[k]);
        if (met)
            met[order[k]] = sums_met[k];
    }
}
