// Where the time of a correction goes. One evaluation of the integrand needs
// seven calls of the C library that depend on the emission angle: tan theta,
// cos theta, cos psi, exp(-z/HR), exp(-z/HA), the exponential of the
// transmission and the power 1.5 of the Henyey-Greenstein denominator. Their
// summed cost, on the arguments of a real integration, is the floor for one
// evaluation. The integrand as built is compared with that floor and with
// the formulas evaluated as written; then calcResult and whole runs.
//
// Run: build/bench/holvane_bench   (prints the ratios at the end)
#include "../bench/written.h"
#include "../model/optics.h"
#include "../model/ray.h"
#include "../model/response.h"
#include "../numeric/integrate.h"
#include "../tests/process.h"
#include "../tests/support.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>


namespace {

// Every argument the seven library calls get in one integration of the
// widest configuration at 550 nm.
struct Arguments {
    std::vector<double> theta, psi, exp_R, exp_A, exp_T, pow_base;
} args;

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
    fixOptics();
    recording = &args.theta;
    AdaptiveIntegral(-z_rad, z_max, recordingIntegrand, 0, 0.1, 0.0001);
    for (double theta : args.theta) {
        const double psi = psi_0 - theta;
        const double z = rayHeight(std::tan(theta));
        const double above_R = std::exp(-z / HR);
        const double above_A = std::exp(-z / HA);
        const double tau = (tau_total - tau_R * above_R) - tau_A * above_A;
        args.psi.push_back(psi);
        args.exp_R.push_back(-z / HR);
        args.exp_A.push_back(-z / HA);
        args.exp_T.push_back(-(1 / std::cos(theta) + sec_z) * tau);
        args.pow_base.push_back(hg_base - std::cos(psi) * hg_2g);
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
    fixOptics();
    double (*volatile call)(double) = fn;
    for (auto _ : state)
        for (double theta : args.theta)
            benchmark::DoNotOptimize(call(theta));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(args.theta.size()));
}
void BM_f_built(benchmark::State& s) { integrand(s, fixedIntegrand); }
void BM_f_written(benchmark::State& s) { integrand(s, written::f); }

const char* const CONFIGS[] = {REFERENCE, NARROW, WIDE};

void response(benchmark::State& state, double (*fn)())
{
    configure(CONFIGS[state.range(0)]);
    lambda_um = 0.55;
    for (auto _ : state)
        benchmark::DoNotOptimize(fn());
    state.SetItemsProcessed(state.iterations());
}
void BM_calcResult_built(benchmark::State& s) { response(s, calcResult); }
void BM_calcResult_written(benchmark::State& s) { response(s, written::calcResult); }

// A whole run of the program on a 3648-pixel spectrum from 350 to 900 nm
// (a common CCD spectrometer) with the widest configuration.
std::filesystem::path run_dir;

void prepareRun()
{
    run_dir = makeTempFolder("holvane-bench-");
    std::ofstream(run_dir / "holvaneconfig.txt") << WIDE;
    std::ofstream spectrum(run_dir / "ccd.txt");
    spectrum << "# 3648-pixel CCD spectrum\n";
    for (int i = 0; i < 3648; ++i)
        spectrum << 350 + i * (550.0 / 3647) << '\t' << 1000 + i % 97 << '\n';
}

void wholeRun(benchmark::State& state, const char* exe)
{
    for (auto _ : state) {
        if (runProgram(exe, run_dir, {"ccd.txt"}).status != 0)
            state.SkipWithError("the run failed");
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_run_built(benchmark::State& s) { wholeRun(s, HOLVANE_EXE); }
void BM_run_written(benchmark::State& s) { wholeRun(s, HOLVANE_AS_WRITTEN_EXE); }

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

void printRatios(const RatioReporter& r)
{
    double floor_ns = 0;
    for (const char* name : LIBRARY)
        floor_ns += of(r, name);
    std::printf("\ncores: %u; %zu evaluations of f per integration (widest configuration, 550 nm)\n",
                std::thread::hardware_concurrency(), args.theta.size());
    std::printf("floor, the seven library calls:    %8.2f ns\n", floor_ns);
    std::printf("f as built / floor:                %8.3f  (goal <= 1.15)\n", of(r, "BM_f_built") / floor_ns);
    std::printf("f as written / floor:              %8.3f\n", of(r, "BM_f_written") / floor_ns);
    const char* names[] = {"reference", "narrow", "widest"};
    for (int i = 0; i < 3; ++i)
        std::printf("calcResult built / written, %-9s %6.3f\n", names[i],
                    of(r, "BM_calcResult_built/" + std::to_string(i))
                        / of(r, "BM_calcResult_written/" + std::to_string(i)));
    std::printf("whole run built / written:         %8.3f  (goal <= 0.5)\n",
                of(r, "BM_run_built") / of(r, "BM_run_written"));
}

} // namespace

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
BENCHMARK(BM_calcResult_built)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_calcResult_written)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_run_built)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_run_written)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    collectArguments();
    prepareRun();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    std::filesystem::remove_all(run_dir);
    benchmark::Shutdown();
    return 0;
}
