#include "response.h"
#include "exact_kernel.h"
#include "../numeric/bits.h"
#include "../numeric/integrate.h"
#include "../numeric/tanh_sinh.h"
#include "../numeric/threads.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

namespace holvane {

namespace {

// A batch of wavelengths integrated together on one grid: the call's
// parameter set, the depths of each wavelength of the batch, and what the
// chunk of emission angles that the integrator has prepared gives for
// every wavelength alike.
struct Batch {
    const Model* s;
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

// The nodes of one piece of the exact integration for one geometry (the
// line of sight, the distance, the shielding angle and the heights): each
// slot's ray, as the quadrature numbers its nodes, prepared by the first
// batch that reaches it and kept for every later batch and call with the
// same geometry. A fit that changes the aerosol alone finds them ready.
// Slots are prepared in order, each before `ready` passes it; the arrays
// hold every slot the rule has, so they never move while others read.
// Henyey-Greenstein's denominator is kept too, for the asymmetry of the
// call that made them (`asymmetry`); a call with another computes its own.
struct PieceNodes {
    Quarters lower, upper;
    double asymmetry;
    HenyeyGreenstein phase;
    std::mutex preparing;
    std::atomic<std::size_t> ready{0};
    // One block for the ten arrays, of every slot, left unset until
    // prepared: a map of thousands of geometries makes one of these each.
    std::unique_ptr<double[]> storage;
    double *rise_R, *rise_A, *above_R, *above_A, *below_R, *below_A, *legs, *rayleigh, *cos_psi, *hg;

    PieceNodes(const Quarters& from, const Quarters& to, const Model& m)
        : lower(from), upper(to), asymmetry(m.ASY), phase(m.hg), storage(new double[10 * tanhSinhSlots()])
    {
        double* next = storage.get();
        for (double** array : {&rise_R, &rise_A, &above_R, &above_A, &below_R, &below_A, &legs, &rayleigh, &cos_psi, &hg}) {
            *array = next;
            next += tanhSinhSlots();
        }
    }
};

// A model's pieces and their nodes.
struct ExactNodesOf {
    std::vector<Quarters> ends;
    std::vector<std::unique_ptr<PieceNodes>> pieces;
};

// What the geometry of the nodes depends on, bit for bit.
std::vector<std::uint64_t> geometryKey(const Model& m)
{
    std::vector<std::uint64_t> key;
    for (double x : {static_cast<double>(m.sight.quarters), m.sight.rest, static_cast<double>(m.lower.quarters),
                     m.lower.rest, static_cast<double>(m.upper.quarters), m.upper.rest, m.D, m.HR, m.HA})
        key.push_back(bits(x));
    return key;
}

// The nodes of the last geometries integrated, the newest first: enough
// for the geometries a night or a fit alternates among.
constexpr std::size_t GEOMETRIES_KEPT = 8;

std::shared_ptr<ExactNodesOf> exactNodesOf(const Model& m, const std::vector<Quarters>& ends)
{
    static std::mutex lock;
    static std::vector<std::pair<std::vector<std::uint64_t>, std::shared_ptr<ExactNodesOf>>> kept;
    const std::vector<std::uint64_t> key = geometryKey(m);
    const std::lock_guard<std::mutex> guard(lock);
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i].first == key) {
            std::rotate(kept.begin(), kept.begin() + static_cast<long>(i), kept.begin() + static_cast<long>(i) + 1);
            return kept.front().second;
        }
    auto nodes = std::make_shared<ExactNodesOf>();
    nodes->ends = ends;
    for (std::size_t p = 0; p + 1 < ends.size(); ++p)
        nodes->pieces.push_back(std::make_unique<PieceNodes>(ends[p], ends[p + 1], m));
    kept.insert(kept.begin(), {key, nodes});
    if (kept.size() > GEOMETRIES_KEPT)
        kept.pop_back();
    return nodes;
}

// A batch of wavelengths on the nodes of one piece: the piece's kept
// nodes, and Henyey-Greenstein's denominator at each, the kept one where
// the asymmetry is the same, else the batch's own.
struct NodeBatch {
    const Model* s;
    const Depths* depths;
    ExactKernel kernel;
    PieceNodes* nodes;
    bool own_phase;
    std::vector<double> hg;
};

// The rule integrates each piece over [0, its width]; a node's distance to
// the end nearer it is the rule's own (negative from the lower end).
void prepareNode(void* context, std::size_t k, double, double, double to_end)
{
    NodeBatch& b = *static_cast<NodeBatch*>(context);
    PieceNodes& n = *b.nodes;
    if (k >= n.ready.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> guard(n.preparing);
        if (k >= n.ready.load(std::memory_order_relaxed)) {
            const ExactRayGeometry ray = exactRayGeometry(*b.s, to_end > 0 ? n.upper : n.lower, to_end);
            n.rise_R[k] = ray.rise_R;
            n.rise_A[k] = ray.rise_A;
            n.above_R[k] = ray.above_R;
            n.above_A[k] = ray.above_A;
            n.below_R[k] = ray.below_R;
            n.below_A[k] = ray.below_A;
            n.legs[k] = ray.legs;
            n.rayleigh[k] = ray.rayleigh;
            n.cos_psi[k] = ray.cos_psi;
            n.hg[k] = exactPhaseDenominator(n.phase, ray.cos_psi);
            n.ready.store(k + 1, std::memory_order_release);
        }
    }
    if (!b.own_phase)
        return;
    if (k >= b.hg.size())
        b.hg.resize(k + 1);
    b.hg[k] = exactPhaseDenominator(b.s->hg, n.cos_psi[k]);
}

void evaluateNodes(void* context, int j, std::size_t k, std::size_t m, double* y)
{
    const NodeBatch& b = *static_cast<const NodeBatch*>(context);
    const PieceNodes& n = *b.nodes;
    const ExactNodes at = {&n.rise_R[k], &n.rise_A[k], &n.above_R[k], &n.above_A[k], &n.below_R[k],
                           &n.below_A[k], &n.legs[k],   &n.rayleigh[k], b.own_phase ? &b.hg[k] : &n.hg[k]};
    b.kernel(*b.s, b.depths[j], at, static_cast<int>(m), y);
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

// A method whose nodes are kept between batches (the exact integration's)
// loses nothing to small batches, and its threads even out best over
// many: batches of this many wavelengths or more, up to this many for each
// thread.
constexpr int WAVELENGTHS_PER_SMALL_BATCH = 512;
constexpr int SMALL_BATCHES_PER_THREAD = 64;

// Ascending, not-a-numbers last: the shortest wavelengths refine longest.
bool shorter(double x, double y)
{
    return x < y || (!std::isnan(x) && std::isnan(y));
}

// The call's wavelengths in the order they are integrated in: ascending,
// so that a batch refines about as long as each of its wavelengths would
// alone.
struct Sorted {
    bool as_given = false;     // the wavelengths were in that order already
    std::vector<int> order;
    std::vector<double> wavelengths_um;
};

Sorted sortedWavelengths(const double* wavelengths_um, int n)
{
    // A spectrum's wavelengths mostly ascend already: then nothing is
    // sorted, copied or put back.
    if (std::is_sorted(wavelengths_um, wavelengths_um + n, shorter))
        return {true, {}, {}};
    Sorted sorted{false, std::vector<int>(static_cast<std::size_t>(n)), std::vector<double>(static_cast<std::size_t>(n))};
    std::iota(sorted.order.begin(), sorted.order.end(), 0);
    std::sort(sorted.order.begin(), sorted.order.end(),
              [&](int i, int j) { return shorter(wavelengths_um[i], wavelengths_um[j]); });
    for (int k = 0; k < n; ++k)
        sorted.wavelengths_um[k] = wavelengths_um[sorted.order[k]];
    return sorted;
}

// Cuts n wavelengths into batches of neighbours and has that many threads
// take the next batch until none is left, the longest ones first, the
// short ones filling in at the end. batch(first, last) integrates the
// wavelengths [first, last) of the sorted order; a batch is written by one
// thread alone.
void shareAmongThreads(int n, int threads, bool small_batches, const std::function<void(int, int)>& batch)
{
    threads = std::max(1, std::min(threads, n / WAVELENGTHS_PER_THREAD));
    int batches = threads == 1 ? 1 : std::min(n, std::max(threads * BATCHES_PER_THREAD, MIN_BATCHES));
    if (small_batches && threads > 1)
        batches = std::max(batches, std::min(n / WAVELENGTHS_PER_SMALL_BATCH, threads * SMALL_BATCHES_PER_THREAD));
    std::atomic<int> next{0};
    onThreads(threads, [&] {
        for (int k; (k = next++) < batches;)
            batch(static_cast<int>(static_cast<long long>(n) * k / batches),
                  static_cast<int>(static_cast<long long>(n) * (k + 1) / batches));
    });
}

// Where the exact integration splits its interval: at pi/2, beyond which
// the tangent of the emission angle jumps from +inf to -inf and the rays
// run below the horizontal; and at pi - z, where the ray runs parallel to
// the line of sight again and, with it, the forward peak of
// Henyey-Greenstein lies. In quarter turns, ascending.
std::vector<Quarters> pieces(const Model& s)
{
    std::vector<Quarters> ends = {s.lower, s.upper};
    for (const Quarters& split : {Quarters{1, 0}, Quarters{2 - s.sight.quarters, -s.sight.rest}})
        if (angleBetween(s.lower, split) > 0 && angleBetween(split, s.upper) > 0)
            ends.push_back(split);
    std::sort(ends.begin(), ends.end(),
              [](const Quarters& x, const Quarters& y) { return angleBetween(x, y) > 0; });
    return ends;
}

// The refining trapezoid rule on one grid for the whole batch, with the
// system's pow for the depths, as the reference results were computed.
void trapezoidBatch(const Model& m, const double* wavelengths_um, int n, Integral* out)
{
    std::vector<Depths> depths(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        depths[j] = depthsAt(m, wavelengths_um[j]);
    Batch batch;
    batch.s = &m;
    batch.depths = depths.data();
    std::vector<IntegralResult> sums(static_cast<std::size_t>(n));
    AdaptiveIntegrals(m.a, m.b, n, {prepareChunk, evaluateChunk, &batch}, Grid::additive, RESPONSE_STEP,
                      RESPONSE_TOLERANCE, sums.data());
    for (int j = 0; j < n; ++j)
        out[j] = {normalised(m, sums[j].value), sums[j].status, sums[j].neval, NAN};
}

// Tanh-sinh quadrature piece by piece to the tolerance tol, the pieces'
// integrals and error estimates added up, everything by the portable
// functions. Limits without end give a not-a-number; no interval at all,
// 0. Each piece is integrated over [0, its width], the width formed from
// the ends' quarters, so that a piece of a ten-millionth of a degree by the
// horizon keeps its width to the last bit.
void tanhSinhBatch(const Model& m, const double* wavelengths_um, int n, double tol, Integral* out)
{
    std::vector<Depths> depths(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        depths[j] = portableDepthsAt(m, wavelengths_um[j]);
    // No interval at all is an integral of 0, met.
    std::vector<IntegralResult> sum(static_cast<std::size_t>(n), IntegralResult{0, 0, 0, Status::met});
    if (!std::isfinite(m.a) || !std::isfinite(m.b)) {
        std::fill(sum.begin(), sum.end(), IntegralResult{});
    } else if (angleBetween(m.lower, m.upper) > 0) {
        const std::shared_ptr<ExactNodesOf> nodes = exactNodesOf(m, pieces(m));
        const std::vector<Quarters>& ends = nodes->ends;
        NodeBatch batch{&m, depths.data(), exactKernel(), nullptr, false, {}};
        std::vector<IntegralResult> piece(static_cast<std::size_t>(n));
        for (std::size_t p = 0; p + 1 < ends.size(); ++p) {
            batch.nodes = nodes->pieces[p].get();
            batch.own_phase = bits(batch.nodes->asymmetry) != bits(m.ASY);
            TanhSinhIntegrals(0, angleBetween(ends[p], ends[p + 1]), n, {prepareNode, evaluateNodes, &batch}, tol,
                              piece.data());
            for (int j = 0; j < n; ++j) {
                sum[j].value += piece[j].value;
                sum[j].abserr += piece[j].abserr;
                sum[j].neval += piece[j].neval;
                // The worst of the pieces' ends, the value's own last.
                if (piece[j].status == Status::budget && sum[j].status == Status::met)
                    sum[j].status = Status::budget;
            }
        }
        for (IntegralResult& r : sum)
            if (statusOf(r.value) != Status::met)
                r.status = statusOf(r.value);
    }
    for (int j = 0; j < n; ++j) {
        const IntegralResult& q = sum[j];
        const double estimate = std::isnan(q.value) ? NAN : q.abserr == 0 ? 0 : q.abserr / std::fabs(q.value);
        // Which of two not-a-numbers an operation passes on is the
        // machine's and the compiler's choice, and their sign bits may
        // differ: the exact integration's not-a-number is always the one
        // without a sign, so that its bytes are the same everywhere.
        const double normalised_value = exactNormalised(m, q.value);
        const double response = std::isnan(normalised_value) ? std::fabs(NAN) : normalised_value;
        out[j] = {response, q.status, q.neval, estimate};
    }
}

void exactBatch(const Model& m, const double* wavelengths_um, int n, Integral* out)
{
    tanhSinhBatch(m, wavelengths_um, n, EXACT_TOLERANCE, out);
}

void checkBatch(const Model& m, const double* wavelengths_um, int n, Integral* out)
{
    tanhSinhBatch(m, wavelengths_um, n, CHECK_EXACT_TOLERANCE, out);
}

} // namespace

const MethodRow METHODS[METHOD_COUNT] = {
    {Method::trapezoid, "trapezoid", "default", true, nullptr, true, RESPONSE_TOLERANCE, trapezoidBatch, true, false, false,
     "integrate by the refining trapezoid rule of the reference results",
     "the refining trapezoid rule of the reference results"},
    {Method::exact, "exact", "exact", false, "exact, by tanh-sinh quadrature", true, EXACT_BOUND, exactBatch, false, true, true,
     "integrate every response exactly, by tanh-sinh quadrature\n"
     "(relative error %g or less; the same digits on every\n"
     "system), instead of by the refining trapezoid rule of the\n"
     "reference results",
     "exact integration (tanh-sinh quadrature: the same digits on every system)"},
};

const MethodRow EXACT_CHECK = {Method::exact, "", "exact", false, nullptr, true, CHECK_EXACT_TOLERANCE, checkBatch, false, true,
                               true, "", ""};

const MethodRow& methodRow(Method method)
{
    for (const MethodRow& row : METHODS)
        if (row.method == method)
            return row;
    return METHODS[0];
}

const MethodRow* methodNamed(const std::string& name)
{
    for (const MethodRow& row : METHODS)
        if (name == row.name)
            return &row;
    return nullptr;
}

std::string headerLine(Method method)
{
    const MethodRow& row = methodRow(method);
    if (!row.described)
        return "";
    char line[160];
    if (row.bounded)
        std::snprintf(line, sizeof line, "# Integration: %s (relative error %g or less)\n", row.described, row.bound);
    else
        std::snprintf(line, sizeof line, "# Integration: %s\n", row.described);
    return line;
}

double normalised(const Model& s, double I)
{
    return (1 / s.Q_0) * ((I / s.cos_z) / s.D);
}

double exactNormalised(const Model& s, double I)
{
    // A small integral is taken 2^600 up on the way and down at the end,
    // both exactly: (I / cos z) / D would otherwise fall among the
    // subnormal doubles, and lose digits there, before 1 / Q_0 brings it
    // back. Elsewhere the same bits as without.
    if (std::fabs(I) < 0x1p-600) {
        const double scaled = (1 / s.Q_0) * (((I * 0x1p600) / s.cos_sight) / s.D);
        if (std::isfinite(scaled))
            return scaled * 0x1p-600;
    }
    return (1 / s.Q_0) * ((I / s.cos_sight) / s.D);
}

double f(const Model& m, double lambda_um, double theta)
{
    return integrandAt(m, depthsAt(m, lambda_um), rayGeometry(m, theta));
}

double calcResult(const Model& m, double lambda_um)
{
    double response;
    calcResults(m, &lambda_um, 1, &response, nullptr, 1);
    return response;
}

void integrateResponses(const Model& m, const double* wavelengths_um, int n, const MethodRow* const* methods,
                        int count, Integral* const* results, int threads)
{
    if (n <= 0)
        return;
    const Sorted sorted = sortedWavelengths(wavelengths_um, n);
    const double* in_order = sorted.as_given ? wavelengths_um : sorted.wavelengths_um.data();
    // In the given order each method integrates into its results; else into
    // the sorted order's, put back after.
    std::vector<std::vector<Integral>> integrals(sorted.as_given ? 0 : static_cast<std::size_t>(count));
    for (std::vector<Integral>& v : integrals)
        v.resize(static_cast<std::size_t>(n));
    const auto into = [&](int k) { return sorted.as_given ? results[k] : integrals[k].data(); };
    const bool small_batches = std::all_of(methods, methods + count, [](const MethodRow* row) { return row->keeps_nodes; });
    shareAmongThreads(n, threads, small_batches, [&](int first, int last) {
        for (int k = 0; k < count; ++k)
            methods[k]->integrate(m, &in_order[first], last - first, into(k) + first);
    });
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < n; ++i) {
            const int at = sorted.as_given ? i : sorted.order[i];
            Integral integral = into(k)[i];
            // A wavelength that is no number has no response: the
            // not-a-number without a sign, whichever sign the system's
            // libraries carry through the integrand.
            if (std::isnan(wavelengths_um[at]) && std::isnan(integral.response))
                integral.response = std::fabs(integral.response);
            results[k][at] = integral;
        }
}

namespace {

// One method's responses, and what else its integration gives.
std::vector<Integral> integrated(const Model& m, Method method, const double* wavelengths_um, int n, int threads)
{
    std::vector<Integral> out(static_cast<std::size_t>(std::max(n, 0)));
    Integral* results = out.data();
    const MethodRow* row = &methodRow(method);
    integrateResponses(m, wavelengths_um, n, &row, 1, &results, threads);
    return out;
}

} // namespace

void calcResults(const Model& m, const double* wavelengths_um, int n, double* responses, bool* met, int threads)
{
    const std::vector<Integral> out = integrated(m, Method::trapezoid, wavelengths_um, n, threads);
    for (int j = 0; j < n; ++j) {
        responses[j] = out[j].response;
        if (met)
            met[j] = !stoppedShort(out[j].status);
    }
}

void exactResults(const Model& m, const double* wavelengths_um, int n, double* responses, double* estimates,
                  int threads)
{
    const std::vector<Integral> out = integrated(m, Method::exact, wavelengths_um, n, threads);
    for (int j = 0; j < n; ++j) {
        responses[j] = out[j].response;
        if (estimates)
            estimates[j] = out[j].estimate;
    }
}

} // namespace holvane
