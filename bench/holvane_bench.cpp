// Where the time of a correction goes, against the same program linked to
// the model's formulas as written (holvane_as_written: every data line its
// own integration, every evaluation of f all seven library calls, one
// core).
//
// One evaluation of f needs seven calls of the C library that depend on the
// emission angle: tan theta, cos theta, cos psi, exp(-z/HR), exp(-z/HA),
// the exponential of the transmission and the power 1.5 of the
// Henyey-Greenstein denominator. Six of them do not depend on the
// wavelength: integrating all wavelengths of a spectrum on one grid leaves,
// per grid point and wavelength, one exp and a little arithmetic; and the
// wavelengths are shared among the cores. The benchmark measures the
// library calls on the arguments of a real integration, f as built and as
// written, calcResults per grid point and wavelength and on 1, 2, 4, 8 and
// all cores, whole runs of both programs on a 3648-pixel spectrum with as
// many cores, and the peak memory of runs of 10^4 to 10^6 lines, and prints
// the figures at the end. Before any timing it checks that both programs
// write the same bytes on a table of parameter files and wavelengths; it
// fails if they do not.
//
// Run: build/bench/holvane_bench   (prints the figures at the end)
#include "../toolbox/written.h"
#include "../model/optics.h"
#include "../model/ray.h"
#include "../model/response.h"
#include "../numeric/integrate.h"
#include "../toolbox/process_posix.h"
#include "../toolbox/support.h"
#include "../driver/config.h"
#include "../driver/pass.h"
#include "../driver/spectrum.h"
#include "../driver/platform.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

using namespace holvane;

namespace {

// The parameter set and the wavelength that the single-wavelength
// functions below are timed at: the last configure() read, and what the
// benchmark sets.
Model bench = modelOf(Parameters{});
double lambda_um = 0.55;

void configure(const char* text)
{
    Parameters p;
    ::configure(text, p);
    bench = modelOf(p);
}

// Every argument the seven library calls get in one integration of the
// widest configuration at 550 nm.
struct Arguments {
    std::vector<double> theta, psi, exp_R, exp_A, exp_T, pow_base;
} args;

// f as the program builds it, with the parameter set and the wavelength
// fixed once by fixIntegrand().
Model fixed;
Depths fixed_depths;
void fixIntegrand()
{
    fixed = bench;
    fixed_depths = depthsAt(fixed, lambda_um);
}
double fixedIntegrand(double theta)
{
    return integrandAt(fixed, fixed_depths, rayGeometry(fixed, theta));
}

std::vector<double>* recording;
double recordingIntegrand(double theta)
{
    recording->push_back(theta);
    return fixedIntegrand(theta);
}

void collectArguments()
{
    configure(WIDE);
    lambda_um = 0.55;
    fixIntegrand();
    recording = &args.theta;
    AdaptiveIntegral(-bench.z_rad, bench.z_max, recordingIntegrand, Grid::additive, RESPONSE_STEP, RESPONSE_TOLERANCE);
    const Model& o = fixed;
    const Depths& d = fixed_depths;
    for (double theta : args.theta) {
        const double psi = o.psi_0 - theta;
        const double z = rayHeight(o, std::tan(theta));
        const double above_R = std::exp(-z / o.HR);
        const double above_A = std::exp(-z / o.HA);
        args.psi.push_back(psi);
        args.exp_R.push_back(-z / o.HR);
        args.exp_A.push_back(-z / o.HA);
        args.exp_T.push_back(transmissionExponent(legs(o, std::cos(theta)), d.total, d.R * above_R,
                                                  d.A * above_A));
        args.pow_base.push_back(o.hg.base - std::cos(psi) * o.hg.two_g);
    }
}

// The cost of one library function over an argument list.
template <double (*fn)(double)>
void sweep(benchmark::State& state, const std::vector<double>& xs)
{
    for (auto _ : state)
        for (double x : xs)
            benchmark::DoNotOptimize(fn(x));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()));
}

double tan_(double x) { return std::tan(x); }
double cos_(double x) { return std::cos(x); }
double exp_(double x) { return std::exp(x); }
double pow15(double x) { return std::pow(x, 1.5); }

void BM_tan_theta(benchmark::State& s) { sweep<tan_>(s, args.theta); }
void BM_cos_theta(benchmark::State& s) { sweep<cos_>(s, args.theta); }
void BM_cos_psi(benchmark::State& s) { sweep<cos_>(s, args.psi); }
void BM_exp_molecular(benchmark::State& s) { sweep<exp_>(s, args.exp_R); }
void BM_exp_aerosol(benchmark::State& s) { sweep<exp_>(s, args.exp_A); }
void BM_exp_transmission(benchmark::State& s) { sweep<exp_>(s, args.exp_T); }
void BM_pow_phase(benchmark::State& s) { sweep<pow15>(s, args.pow_base); }

const char* const LIBRARY[] = {"BM_tan_theta", "BM_cos_theta", "BM_cos_psi", "BM_exp_molecular",
                               "BM_exp_aerosol", "BM_exp_transmission", "BM_pow_phase"};

// The integrands through a function pointer, as the integrator calls them.
void integrand(benchmark::State& state, double (*fn)(double))
{
    configure(WIDE);
    lambda_um = 0.55;
    fixIntegrand();
    double (*volatile call)(double) = fn;
    for (auto _ : state)
        for (double theta : args.theta)
            benchmark::DoNotOptimize(call(theta));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(args.theta.size()));
}
void BM_f_built(benchmark::State& s) { integrand(s, fixedIntegrand); }
double writtenF(double theta)
{
    return written::f(bench, lambda_um, theta);
}
void BM_f_written(benchmark::State& s) { integrand(s, writtenF); }

// A 3648-pixel CCD spectrum from 350 to 900 nm, a common spectrometer.
std::vector<double> ccdWavelengthsNm()
{
    std::vector<double> nm;
    for (int i = 0; i < 3648; ++i)
        nm.push_back(350 + i * (550.0 / 3647));
    return nm;
}

// The wavelengths the program integrates for the CCD spectrum, and the
// grid points that all their integrations evaluate together, counted by
// integrating each on its own.
std::vector<double> ccd_um;
double ccd_points;
double countingIntegrand(double theta)
{
    ++ccd_points;
    return fixedIntegrand(theta);
}

void countCcdPoints()
{
    configure(WIDE);
    for (double nm : ccdWavelengthsNm())
        ccd_um.push_back(nm / 1000);
    ccd_um.push_back(0.6);
    ccd_um.push_back(0.45);
    for (double wavelength_um : ccd_um) {
        lambda_um = wavelength_um;
        fixIntegrand();
        AdaptiveIntegral(-bench.z_rad, bench.z_max, countingIntegrand, Grid::additive, RESPONSE_STEP, RESPONSE_TOLERANCE);
    }
}

// The core counts measured: 1, 2, 4, 8 and all this process may use.
std::vector<int> coreCounts()
{
    const int all = usableCores();
    std::vector<int> counts;
    for (int n : {1, 2, 4, 8})
        if (n < all)
            counts.push_back(n);
    counts.push_back(all);
    return counts;
}

void BM_calcResults_per_point(benchmark::State& state)
{
    configure(WIDE);
    std::vector<double> responses(ccd_um.size());
    for (auto _ : state)
        calcResults(bench, ccd_um.data(), static_cast<int>(ccd_um.size()), responses.data(), nullptr, 1);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ccd_points));
}

// The CCD spectrum's responses at 60/90 on this many threads.
void BM_calcResults_threads(benchmark::State& state)
{
    configure(WIDE);
    std::vector<double> responses(ccd_um.size());
    for (auto _ : state)
        calcResults(bench, ccd_um.data(), static_cast<int>(ccd_um.size()), responses.data(), nullptr,
                    static_cast<int>(state.range(0)));
    state.SetItemsProcessed(state.iterations());
}

// The integrations of the CCD spectrum's wavelengths alone, as a run does
// them: at 60/90 (range 0 = 0) or 45/45 (1); by the trapezoid rule alone
// (range 1 = 0), exactly (1), or both, as a default run does with its check
// (2); on range 2 threads.
const char* const GEOMETRIES[] = {WIDE, REFERENCE};

void BM_integration(benchmark::State& state)
{
    configure(GEOMETRIES[state.range(0)]);
    const Model s = bench;
    const std::size_t n = ccd_um.size();
    std::vector<Integral> trapezoid(n), exact(n);
    // range 1: 0 the trapezoid alone, 1 the exact alone (--exact), 2 the
    // trapezoid with the check's exact integration.
    const MethodRow* trapezoid_alone[] = {&methodRow(Method::trapezoid)};
    const MethodRow* exact_alone[] = {&methodRow(Method::exact)};
    const MethodRow* checked[] = {&methodRow(Method::trapezoid), &EXACT_CHECK};
    const MethodRow* const* methods =
        state.range(1) == 0 ? trapezoid_alone : state.range(1) == 1 ? exact_alone : checked;
    Integral* const outs[] = {trapezoid.data(), exact.data()};
    Integral* const* out = state.range(1) == 1 ? outs + 1 : outs;
    const int count = state.range(1) == 2 ? 2 : 1;
    for (auto _ : state)
        integrateResponses(s, ccd_um.data(), static_cast<int>(n), methods, count, out,
                           static_cast<int>(state.range(2)));
    state.SetItemsProcessed(state.iterations());
}

const char* const CONFIGS[] = {REFERENCE, NARROW, WIDE};

void response(benchmark::State& state, double (*fn)(const Model&, double))
{
    configure(CONFIGS[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(fn(bench, 0.55));
    state.SetItemsProcessed(state.iterations());
}
void BM_calcResult_built(benchmark::State& s) { response(s, calcResult); }
void BM_calcResult_written(benchmark::State& s) { response(s, written::calcResult); }

// One folder with a parameter file and a spectrum; both programs run in it.
struct Case {
    fs::path dir;
    std::string out, file; // the first run's outputs
};

Case makeCase(const std::string& config, const std::string& spectrum)
{
    Case c{makeTempFolder("holvane-bench-"), "", ""};
    spit(c.dir / "holvaneconfig.txt", config);
    spit(c.dir / "s.txt", spectrum);
    return c;
}

// Runs exe on the case: the first run's outputs are kept, and every later
// run, of either program, must write the same bytes.
bool runCase(Case& c, const char* exe, const std::vector<std::string>& args = {"s.txt"})
{
    const Outcome r = runProgram(exe, c.dir, args);
    const std::string file = slurp(c.dir / "s_cor.txt");
    if (r.status != 0)
        return false;
    if (c.out.empty()) {
        c.out = r.out;
        c.file = file;
        return true;
    }
    return r.out == c.out && file == c.file;
}

// Whole runs on the CCD spectrum: the wide configuration, where the
// integrations dominate, and the reference one, where process start and
// text I/O do.
Case ccd_wide, ccd_reference, ccd_wide_exact, ccd_reference_exact;

void wholeRun(benchmark::State& state, Case& c, const char* exe,
              const std::vector<std::string>& args = {"s.txt"})
{
    if (state.range(0) > 0)
        useCores(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!runCase(c, exe, args))
            state.SkipWithError("the run failed or wrote other bytes than an earlier one");
    useCores(0);
    state.SetItemsProcessed(state.iterations());
}
void BM_run_wide_built(benchmark::State& s) { wholeRun(s, ccd_wide, HOLVANE_EXE); }
void BM_run_wide_written(benchmark::State& s) { wholeRun(s, ccd_wide, HOLVANE_AS_WRITTEN_EXE); }
void BM_run_reference_built(benchmark::State& s) { wholeRun(s, ccd_reference, HOLVANE_EXE); }
void BM_run_reference_written(benchmark::State& s) { wholeRun(s, ccd_reference, HOLVANE_AS_WRITTEN_EXE); }
void BM_run_wide_exact(benchmark::State& s) { wholeRun(s, ccd_wide_exact, HOLVANE_EXE, {"--exact", "s.txt"}); }
void BM_run_reference_exact(benchmark::State& s)
{
    wholeRun(s, ccd_reference_exact, HOLVANE_EXE, {"--exact", "s.txt"});
}

// Both programs write the same bytes: the reference and edge parameter
// files, on wavelengths that repeat, those of the suppression figure, one
// whose kilo-to-micro conversion rounds differently when multiplied, and a
// far-ultraviolet line that runs its integration to the pass cap.
int checkIdentical()
{
    const std::string lines = "# repeated, suppression and odd wavelengths\n"
                              "550 1000\n450 1000\n550 2000\n600 1000\n551.3 1000\n350 1\n899.7 1\n";
    std::vector<Case> cases;
    for (int c = 0; c < EDGE_CONFIG_COUNT; ++c)
        cases.push_back(makeCase(EDGE_CONFIGS[c].text, lines));
    cases.push_back(makeCase(REFERENCE, "64.7 1\n550 1\n"));
    int different = 0;
    for (Case& c : cases) {
        if (!runCase(c, HOLVANE_EXE) || !runCase(c, HOLVANE_AS_WRITTEN_EXE)) {
            ++different;
            std::printf("outputs differ from holvane_as_written in %s\n", c.dir.string().c_str());
        } else {
            fs::remove_all(c.dir);
        }
    }
    std::printf("outputs identical to holvane_as_written: %d of %zu cases\n\n",
                static_cast<int>(cases.size()) - different, cases.size());
    return different;
}

// The peak memory of whole runs on long spectra at 45/45 (the CCD's
// wavelengths over and over), on all cores: it must not grow with the
// number of lines. Measured first, while this process is small: a child's
// peak counts what it shared of this process before it started the
// program.
std::vector<std::pair<long, long>> peakMemory()
{
    std::vector<std::pair<long, long>> peaks;
    const std::vector<double> nm = ccdWavelengthsNm();
    for (long lines : {10000L, 100000L, 1000000L}) {
        Case c = makeCase(REFERENCE, "");
        std::FILE* spectrum = std::fopen((c.dir / "s.txt").string().c_str(), "w");
        if (!spectrum)
            return {};
        for (long i = 0; i < lines; ++i)
            std::fprintf(spectrum, "%.17g\t%ld\n", nm[static_cast<std::size_t>(i) % nm.size()], 1000 + i % 97);
        std::fclose(spectrum);
        const Outcome r = runProgram(HOLVANE_EXE, c.dir, {"s.txt"});
        peaks.push_back({lines, r.status == 0 ? r.peak_kib : -1});
        fs::remove_all(c.dir);
    }
    rusage self = {};
    getrusage(RUSAGE_SELF, &self);
    peaks.push_back({0, self.ru_maxrss});
    return peaks;
}

// Collects the time per item of every benchmark, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns_per_item;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, only the median counts.
            if (run.repetitions > 1 && run.aggregate_name != "median")
                continue;
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end() && it->second.value > 0)
                ns_per_item[run.run_name.function_name
                            + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                    1e9 / it->second.value;
        }
    }
};

double of(const RatioReporter& r, const std::string& name)
{
    const auto it = r.ns_per_item.find(name);
    return it == r.ns_per_item.end() ? NAN : it->second;
}

void printFigures(const RatioReporter& r, const std::vector<std::pair<long, long>>& peaks)
{
    double floor_ns = 0;
    for (const char* name : LIBRARY)
        floor_ns += of(r, name);
    const double exp_ns = of(r, "BM_exp_transmission");
    std::printf("\ncores: %d; %zu evaluations of f per integration (widest configuration, 550 nm)\n",
                usableCores(), args.theta.size());
    std::printf("the seven library calls:              %8.2f ns\n", floor_ns);
    std::printf("one exp call:                         %8.2f ns\n", exp_ns);
    std::printf("f as built / seven calls:             %8.3f\n", of(r, "BM_f_built") / floor_ns);
    std::printf("f as written / seven calls:           %8.3f\n", of(r, "BM_f_written") / floor_ns);
    const double point_ns = of(r, "BM_calcResults_per_point");
    std::printf("calcResults per point and wavelength: %8.2f ns = %.2f exp calls on one core (goal <= 2)\n",
                point_ns, point_ns / exp_ns);
    const char* names[] = {"reference", "narrow", "widest"};
    for (int i = 0; i < 3; ++i)
        std::printf("calcResult built / written, %-9s %8.3f\n", names[i],
                    of(r, "BM_calcResult_built/" + std::to_string(i))
                        / of(r, "BM_calcResult_written/" + std::to_string(i)));

    std::printf("\n3648 lines         cores   calcResults    whole run at 60/90    whole run at 45/45\n");
    const double calc_one = of(r, "BM_calcResults_threads/1");
    const double wide_one = of(r, "BM_run_wide_built/1");
    const double reference_one = of(r, "BM_run_reference_built/1");
    for (int n : coreCounts()) {
        const std::string at = "/" + std::to_string(n);
        const double calc = of(r, "BM_calcResults_threads" + at);
        const double wide = of(r, "BM_run_wide_built" + at);
        const double reference = of(r, "BM_run_reference_built" + at);
        std::printf("                   %5d   %7.1f ms %5.2fx   %7.1f ms %5.2fx   %7.1f ms %5.2fx\n", n,
                    calc / 1e6, calc_one / calc, wide / 1e6, wide_one / wide, reference / 1e6,
                    reference_one / reference);
    }
    const std::string all = "/" + std::to_string(usableCores());
    std::printf("whole run at 60/90, built on all cores / written: %8.4f  (%.3f s against %.2f s;"
                " goal <= 0.006)\n",
                of(r, "BM_run_wide_built" + all) / of(r, "BM_run_wide_written/0"),
                of(r, "BM_run_wide_built" + all) / 1e9, of(r, "BM_run_wide_written/0") / 1e9);
    std::printf("whole run at 45/45, built on all cores / written: %8.4f  (%.4f s against %.3f s)\n",
                of(r, "BM_run_reference_built" + all) / of(r, "BM_run_reference_written/0"),
                of(r, "BM_run_reference_built" + all) / 1e9, of(r, "BM_run_reference_written/0") / 1e9);

    std::printf("\nexact integration (--exact) against the default, 3648 lines:\n");
    std::printf("                        cores   integration: trapezoid   exact      exact/trapezoid"
                "   whole run: default   --exact   --exact/default   the check / default run\n");
    const char* geometry_names[] = {"60/90", "45/45"};
    const char* run_names[][2] = {{"BM_run_wide_built", "BM_run_wide_exact"},
                                  {"BM_run_reference_built", "BM_run_reference_exact"}};
    for (int g = 0; g < 2; ++g) {
        for (int n : std::set<int>{1, usableCores()}) {
            const std::string at = "/" + std::to_string(n);
            const std::string integration = "BM_integration/" + std::to_string(g);
            const double trapezoid = of(r, integration + "/0" + at);
            const double exact = of(r, integration + "/1" + at);
            const double both = of(r, integration + "/2" + at);
            const double run_default = of(r, run_names[g][0] + at);
            const double run_exact = of(r, run_names[g][1] + at);
            std::printf("  %s  %5d   %19.2f ms %7.2f ms %12.3f      %15.1f ms %7.1f ms %12.3f %20.1f%%\n",
                        geometry_names[g], n, trapezoid / 1e6, exact / 1e6, exact / trapezoid,
                        run_default / 1e6, run_exact / 1e6, run_exact / run_default,
                        100 * (both - trapezoid) / run_default);
        }
    }
    std::printf("goals: exact/trapezoid at 60/90 <= 0.05; --exact/default on one core <= 0.1;"
                " the check <= 5%% of a default run\n");
    for (int g = 0; g < 2; ++g) {
        const std::string name = "BM_integration/" + std::to_string(g) + "/1/1";
        const double text = of(r, run_names[g][1] + std::string("/1")) - of(r, name);
        std::printf("the rest of a whole --exact run at %s on one core (start, reading, writing): %.1f ms\n",
                    geometry_names[g], text / 1e6);
    }
    std::printf("\npeak memory of a whole run at 45/45 on all cores:\n");
    for (const auto& [lines, kib] : peaks)
        if (lines > 0)
            std::printf("  %8ld lines: %7.1f MB\n", lines, kib / 1024.0);
        else
            std::printf("  (this benchmark's own when it started them: %.1f MB)\n", kib / 1024.0);
}

// Reading 10^6 lines of one grid, told apart and their numbers read on
// every core: blank-separated numbers as they are, and the same numbers as
// a semicolon export with decimal commas and as a tab export whose header
// decides the columns (each line's fields counted, its marks' shapes
// kept). The exports should cost at most 1.2 times the plain file.
void BM_read_spectrum(benchmark::State& state)
{
    static const char* const heads[] = {"", "Wavelength [nm];Counts\n", "Wavelength [nm]\tCounts\n"};
    const int form = static_cast<int>(state.range(0));
    std::string text = heads[form];
    for (long i = 0; i < 1000000; ++i) {
        const std::string line = formatText("%.2f\t%ld\n", 350 + (i % 3648) * 0.15, 1000 + i % 97);
        text += form == 1 ? std::string(line).replace(line.find('\t'), 1, ";").replace(line.find('.'), 1, ",")
                          : line;
    }
    long lines = 0;
    for (auto _ : state) {
        std::FILE* in = fmemopen(text.data(), text.size(), "r");
        SpectrumReader reader(in);
        std::vector<SpectrumLine> block;
        while (readBlock(reader, block))
            lines += static_cast<long>(block.size());
        std::fclose(in);
    }
    benchmark::DoNotOptimize(lines);
    state.SetLabel(form == 0 ? "plain" : form == 1 ? "semicolons, decimal commas" : "tabs under a header");
}

} // namespace

BENCHMARK(BM_read_spectrum)->DenseRange(0, 2)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The per-call figures are medians of many short repetitions, run in random
// order among each other: a ratio of two of them should hang neither on one
// noisy run nor on the machine's drift between two benchmarks.
#define PER_CALL(fn) BENCHMARK(fn)->MinTime(0.05)->Repetitions(25)->ReportAggregatesOnly(true)
PER_CALL(BM_tan_theta);
PER_CALL(BM_cos_theta);
PER_CALL(BM_cos_psi);
PER_CALL(BM_exp_molecular);
PER_CALL(BM_exp_aerosol);
PER_CALL(BM_exp_transmission);
PER_CALL(BM_pow_phase);
PER_CALL(BM_f_built);
PER_CALL(BM_f_written);
BENCHMARK(BM_calcResults_per_point)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_calcResult_built)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_calcResult_written)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

namespace {

// --exact on 10^6 distinct wavelengths (the bundled example's parameters,
// 350 to 900 nm), best of three: on one core; on every core this process
// may use; and as many independent copies at once, each on one thread with
// its own wavelengths, which is what the cores can do at all. Goals: at
// least 80% of the copies' work on all cores.
void exactOnDistinctWavelengths()
{
    Parameters p;
    p.TAU_A0 = 0.25;
    p.LAMBDA_0 = 0.55;
    p.ALPHA = 1.3;
    p.ASY = 0.7;
    p.HA_km = 1.5;
    p.Q_0 = 1;
    p.z_max_deg = 85;
    const Model m = modelOf(p);
    const int n = 1000000;
    std::vector<double> um(n);
    for (int i = 0; i < n; ++i)
        um[i] = 0.35 + 0.55 * i / n;
    const auto best = [](const std::function<void()>& work) {
        double seconds = HUGE_VAL;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            work();
            seconds = std::min(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return seconds;
    };
    std::vector<double> out(n);
    const double one = best([&] { exactResults(m, um.data(), n, out.data(), nullptr, 1); });
    const int cores = usableCores();
    const double all = best([&] { exactResults(m, um.data(), n, out.data(), nullptr, cores); });
    std::vector<std::vector<double>> copies(static_cast<std::size_t>(cores), std::vector<double>(n));
    const double copied = best([&] {
        std::vector<std::thread> each;
        for (int c = 0; c < cores; ++c)
            each.emplace_back([&, c] { exactResults(m, um.data(), n, copies[static_cast<std::size_t>(c)].data(), nullptr, 1); });
        for (std::thread& t : each)
            t.join();
    });
    const double all_speed = one / all, copies_speed = cores * one / copied;
    std::printf("\n--exact on 10^6 distinct wavelengths: one core %.3f s; %d cores %.3f s, %.2f times one core;"
                " %d independent copies %.2f times one core's work: the run reaches %.0f%% of them (goal: 80%%)\n",
                one, cores, all, all_speed, cores, copies_speed, 100 * all_speed / copies_speed);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    const auto peaks = peakMemory();
    startingCores(); // before any run narrows them
    // On 1, 2, 4, 8 and all cores: the runs of one count of cores back to
    // back (real time, as the user waits), the counts in random order.
    for (int n : coreCounts()) {
        benchmark::RegisterBenchmark("BM_calcResults_threads", BM_calcResults_threads)
            ->Arg(n)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_run_wide_built", BM_run_wide_built)
            ->Arg(n)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_run_reference_built", BM_run_reference_built)
            ->Arg(n)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (int n : std::set<int>{1, usableCores()}) {
        for (int g = 0; g < 2; ++g)
            for (int method = 0; method < 3; ++method)
                benchmark::RegisterBenchmark("BM_integration", BM_integration)
                    ->Args({g, method, n})->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)
                    ->UseRealTime()->Unit(benchmark::kMillisecond);
        for (auto run : {BM_run_wide_exact, BM_run_reference_exact})
            benchmark::RegisterBenchmark(run == BM_run_wide_exact ? "BM_run_wide_exact" : "BM_run_reference_exact",
                                         run)
                ->Arg(n)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    }
    // The formulas as written on one core: one run at 60/90 takes seconds.
    benchmark::RegisterBenchmark("BM_run_wide_written", BM_run_wide_written)
        ->Arg(0)->Iterations(1)->Repetitions(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_run_reference_written", BM_run_reference_written)
        ->Arg(0)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    if (checkIdentical() != 0)
        return 1;
    collectArguments();
    countCcdPoints();
    std::string ccd = "# 3648-pixel CCD spectrum\n";
    int i = 0;
    for (double nm : ccdWavelengthsNm()) {
        char line[64];
        std::snprintf(line, sizeof line, "%.17g\t%d\n", nm, 1000 + i++ % 97);
        ccd += line;
    }
    ccd_wide = makeCase(WIDE, ccd);
    ccd_reference = makeCase(REFERENCE, ccd);
    ccd_wide_exact = makeCase(WIDE, ccd);
    ccd_reference_exact = makeCase(REFERENCE, ccd);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printFigures(reporter, peaks);
    exactOnDistinctWavelengths();
    fs::remove_all(ccd_wide.dir);
    fs::remove_all(ccd_reference.dir);
    fs::remove_all(ccd_wide_exact.dir);
    fs::remove_all(ccd_reference_exact.dir);
    benchmark::Shutdown();
    return 0;
}
