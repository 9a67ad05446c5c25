#include "response.h"
#include "../numeric/integrate.h"
#include "../numeric/tanh_sinh.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A batch of wavelengths integrated together on one grid: the call's
// parameter set, the depths of each wavelength of the batch, and what the
// chunk of emission angles that the integrator has prepared gives for
// every wavelength alike.
struct Batch {
    const Snapshot* s;
    const Depths* depths;
    double above_R[CHUNK_POINTS], above_A[CHUNK_POINTS], legs[CHUNK_POINTS],
        rayleigh[CHUNK_POINTS], hg[CHUNK_POINTS];
};

void prepareChunk(void* context, const double* theta, int m)
{
    Batch& batch = *static_cast<Batch*>(context);
    for (int i = 0; i < m; ++i) {
        const RayGeometry ray = rayGeometry(*batch.s, theta[i]);
        batch.above_R[i] = ray.above_R;
        batch.above_A[i] = ray.above_A;
        batch.legs[i] = ray.legs;
        batch.rayleigh[i] = ray.rayleigh;
        batch.hg[i] = ray.hg;
    }
}

void evaluateChunk(void* context, int j, int m, double* y)
{
    const Batch& b = *static_cast<const Batch*>(context);
    integrandValues(*b.s, b.depths[j], b.above_R, b.above_A, b.legs, b.rayleigh, b.hg, m, y);
}

// A batch of wavelengths on the nodes of the tanh-sinh rule: each node's
// geometry, kept for every wavelength of the batch.
struct NodeBatch {
    const Snapshot* s;
    const Depths* depths;
    std::vector<double> above_R, above_A, legs, rayleigh, hg;
};

void prepareNode(void* context, std::size_t k, double theta)
{
    NodeBatch& b = *static_cast<NodeBatch*>(context);
    if (k >= b.above_R.size())
        for (std::vector<double>* v : {&b.above_R, &b.above_A, &b.legs, &b.rayleigh, &b.hg})
            v->resize(k + 1);
    const RayGeometry ray = rayGeometry(*b.s, theta);
    b.above_R[k] = ray.above_R;
    b.above_A[k] = ray.above_A;
    b.legs[k] = ray.legs;
    b.rayleigh[k] = ray.rayleigh;
    b.hg[k] = ray.hg;
}

void evaluateNodes(void* context, int j, std::size_t k, std::size_t m, double* y)
{
    const NodeBatch& b = *static_cast<const NodeBatch*>(context);
    integrandValues(*b.s, b.depths[j], &b.above_R[k], &b.above_A[k], &b.legs[k], &b.rayleigh[k], &b.hg[k],
                    static_cast<int>(m), y);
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

// The call's wavelengths in the order they are integrated in: ascending,
// so that a batch refines about as long as each of its wavelengths would
// alone; and their depths in that order.
struct Sorted {
    std::vector<int> order;
    std::vector<Depths> depths;
};

Sorted sortedWavelengths(const Snapshot& s, const double* wavelengths_um, int n)
{
    Sorted sorted{std::vector<int>(static_cast<std::size_t>(n)), std::vector<Depths>(static_cast<std::size_t>(n))};
    std::iota(sorted.order.begin(), sorted.order.end(), 0);
    std::sort(sorted.order.begin(), sorted.order.end(),
              [&](int i, int j) { return shorter(wavelengths_um[i], wavelengths_um[j]); });
    for (int k = 0; k < n; ++k)
        sorted.depths[k] = depthsAt(s, wavelengths_um[sorted.order[k]]);
    return sorted;
}

// Cuts n wavelengths into batches of neighbours and has that many threads
// take the next batch until none is left, the longest ones first, the
// short ones filling in at the end. batch(first, last) integrates the
// wavelengths [first, last) of the sorted order; a batch is written by one
// thread alone.
void shareAmongThreads(int n, int threads, const std::function<void(int, int)>& batch)
{
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, std::max(1, n / WAVELENGTHS_PER_THREAD));
    const int batches =
        threads == 1 ? 1 : std::min(n, std::max(threads * BATCHES_PER_THREAD, MIN_BATCHES));
    std::atomic<int> next{0};
    auto work = [&] {
        for (int k; (k = next++) < batches;)
            batch(static_cast<int>(static_cast<long long>(n) * k / batches),
                  static_cast<int>(static_cast<long long>(n) * (k + 1) / batches));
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
}

// Where the exact integration splits [a, b]: at pi/2, beyond which the
// tangent of the emission angle jumps from +inf to -inf and the rays run
// below the horizontal; and at pi - z_rad, where tan theta = -tan z_rad
// again and, with it, the forward peak of Henyey-Greenstein lies.
std::vector<double> pieces(const Snapshot& s)
{
    std::vector<double> ends = {s.a, s.b};
    for (double split : {PI / 2, s.psi_0})
        if (s.a < split && split < s.b)
            ends.push_back(split);
    std::sort(ends.begin(), ends.end());
    return ends;
}

} // namespace

double lowerLimit()
{
    return z_rad > z_max ? -z_max : -z_rad;
}

double normalised(double I)
{
    return normalised(takeSnapshot(), I);
}

double normalised(const Snapshot& s, double I)
{
    return (1 / s.Q_0) * ((I / s.cos_z) / s.D);
}

double f(double theta)
{
    const Snapshot s = takeSnapshot();
    return integrandAt(s, depthsAt(s, lambda_um), rayGeometry(s, theta));
}

double calcResult()
{
    double response;
    calcResults(takeSnapshot(), &lambda_um, 1, &response, nullptr, 1);
    return response;
}

void integrateResponses(const Snapshot& s, const double* wavelengths_um, int n, const Integrations& out,
                        int threads)
{
    if (n <= 0)
        return;
    const Sorted sorted = sortedWavelengths(s, wavelengths_um, n);
    std::vector<double> sums(static_cast<std::size_t>(n));
    const std::unique_ptr<bool[]> sums_met(new bool[static_cast<std::size_t>(n)]);
    std::vector<Quadrature> quadratures(static_cast<std::size_t>(n), Quadrature{0, 0});
    const std::vector<double> ends = pieces(s);
    const bool exact = out.exact || out.estimates;
    const bool exact_limits = std::isfinite(s.a) && std::isfinite(s.b);
    if (exact && !exact_limits)
        std::fill(quadratures.begin(), quadratures.end(), Quadrature{NAN, NAN}); // a grid without end
    shareAmongThreads(n, threads, [&](int first, int last) {
        if (out.trapezoid) {
            Batch batch;
            batch.s = &s;
            batch.depths = &sorted.depths[first];
            AdaptiveIntegrals(s.a, s.b, last - first, {prepareChunk, evaluateChunk, &batch}, 0,
                              RESPONSE_STEP, RESPONSE_TOLERANCE, &sums[first], &sums_met[first]);
        }
        if (exact && exact_limits && s.a < s.b) {
            NodeBatch batch{&s, &sorted.depths[first], {}, {}, {}, {}, {}};
            std::vector<Quadrature> piece(static_cast<std::size_t>(last - first));
            for (std::size_t p = 0; p + 1 < ends.size(); ++p) {
                TanhSinhIntegrals(ends[p], ends[p + 1], last - first, {prepareNode, evaluateNodes, &batch},
                                  EXACT_TOLERANCE, piece.data());
                for (int j = first; j < last; ++j) {
                    quadratures[j].integral += piece[j - first].integral;
                    quadratures[j].error += piece[j - first].error;
                }
            }
        }
    });
    for (int k = 0; k < n; ++k) {
        const int j = sorted.order[k];
        if (out.trapezoid) {
            out.trapezoid[j] = normalised(s, sums[k]);
            if (out.met)
                out.met[j] = sums_met[k];
        }
        const Quadrature& q = quadratures[k];
        if (out.exact)
            out.exact[j] = normalised(s, q.integral);
        if (out.estimates)
            out.estimates[j] = std::isnan(q.integral) ? NAN : q.error == 0 ? 0 : q.error / std::fabs(q.integral);
    }
}

void calcResults(const Snapshot& s, const double* wavelengths_um, int n, double* responses, bool* met,
                 int threads)
{
    integrateResponses(s, wavelengths_um, n, {responses, met, nullptr, nullptr}, threads);
}

void calcResults(const double* wavelengths_um, int n, double* responses, bool* met, int threads)
{
    calcResults(takeSnapshot(), wavelengths_um, n, responses, met, threads);
}

void exactResults(const Snapshot& s, const double* wavelengths_um, int n, double* responses,
                  double* estimates, int threads)
{
    integrateResponses(s, wavelengths_um, n, {nullptr, nullptr, responses, estimates}, threads);
}
