// A night of spectra in one run against a run for each: 40 spectra of 3648
// lines on one pixel grid, at 60/90, on one core and on all, both
// integrations; and the peak memory of the one run against that of a run
// on one spectrum alone. Before any timing, every corrected file of the one
// run must have the bytes of its own run.
//
// Run: build/bench/holvane_night_bench   (prints the figures at the end)
#include "../tests/process_posix.h"
#include "../tests/support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int SPECTRA = 40;

fs::path night;                  // the 40 spectra and their parameter file
std::vector<std::string> names;  // night01.txt ...
std::vector<std::string> options(int method)
{
    return method == 1 ? std::vector<std::string>{"--exact"} : std::vector<std::string>{};
}

// range 0: cores (0: all), range 1: 0 the default, 1 --exact.
void BM_night_one_run(benchmark::State& state)
{
    if (state.range(0) > 0)
        useCores(static_cast<int>(state.range(0)));
    std::vector<std::string> args = options(static_cast<int>(state.range(1)));
    args.insert(args.end(), names.begin(), names.end());
    for (auto _ : state)
        if (runProgram(HOLVANE_EXE, night, args).status != 0)
            state.SkipWithError("the run failed");
    useCores(0);
}

void BM_night_40_runs(benchmark::State& state)
{
    if (state.range(0) > 0)
        useCores(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const std::string& name : names) {
            std::vector<std::string> args = options(static_cast<int>(state.range(1)));
            args.push_back(name);
            if (runProgram(HOLVANE_EXE, night, args).status != 0)
                state.SkipWithError("a run failed");
        }
    useCores(0);
}

class Figures : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                ns[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime() * 1e6; // ms to ns
        ConsoleReporter::ReportRuns(runs);
    }
};

// Each corrected file of the one run is the file of its own run.
bool sameAsAlone()
{
    for (int method = 0; method < 2; ++method) {
        std::vector<std::string> args = options(method);
        args.insert(args.end(), names.begin(), names.end());
        if (runProgram(HOLVANE_EXE, night, args).status != 0)
            return false;
        std::vector<std::string> together;
        for (const std::string& name : names)
            together.push_back(slurp(night / (name.substr(0, name.size() - 4) + "_cor.txt")));
        for (std::size_t k = 0; k < names.size(); ++k) {
            std::vector<std::string> one = options(method);
            one.push_back(names[k]);
            if (runProgram(HOLVANE_EXE, night, one).status != 0
                || slurp(night / (names[k].substr(0, names[k].size() - 4) + "_cor.txt")) != together[k])
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    startingCores(); // before any run narrows them
    night = makeTempFolder("holvane-night-");
    spit(night / "holvaneconfig.txt", WIDE);
    for (int k = 0; k < SPECTRA; ++k) {
        std::string spectrum = "# spectrum " + std::to_string(k + 1) + " of the night\n";
        for (int i = 0; i < 3648; ++i)
            spectrum += std::to_string(350 + i * (550.0 / 3647)) + " " + std::to_string(1000 + k + i % 17) + "\n";
        char name[32];
        std::snprintf(name, sizeof name, "night%02d.txt", k + 1);
        names.push_back(name);
        spit(night / name, spectrum);
    }
    if (!sameAsAlone()) {
        std::fprintf(stderr, "a corrected file of the one run differs from its own run's\n");
        return 1;
    }
    const int all = startingCores();
    for (int cores : {1, all})
        for (int method = 0; method < 2; ++method) {
            benchmark::RegisterBenchmark("BM_night_one_run", BM_night_one_run)
                ->Args({cores, method})->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)
                ->UseRealTime()->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_night_40_runs", BM_night_40_runs)
                ->Args({cores, method})->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)
                ->UseRealTime()->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    Figures figures;
    benchmark::RunSpecifiedBenchmarks(&figures);

    std::printf("\n40 spectra of 3648 lines on one grid at 60/90: one run against 40 runs\n");
    std::printf("cores  method     one run     40 runs    ratio (goal on all cores: <= 0.1)\n");
    for (int cores : {1, all})
        for (int method = 0; method < 2; ++method) {
            const std::string at = "/" + std::to_string(cores) + "/" + std::to_string(method);
            const double one = figures.ns["BM_night_one_run" + at];
            const double forty = figures.ns["BM_night_40_runs" + at];
            std::printf("%5d  %-8s %8.1f ms %8.1f ms   %.3f\n", cores, method ? "--exact" : "default", one / 1e6,
                        forty / 1e6, one / forty);
        }
    std::vector<std::string> args(names.begin(), names.end());
    const Outcome together = runProgram(HOLVANE_EXE, night, args);
    const Outcome alone = runProgram(HOLVANE_EXE, night, {names[0]});
    std::printf("peak memory: one run on 40 spectra %ld KiB, one spectrum alone %ld KiB: %+ld KiB"
                " (goal: <= 1024)\n",
                together.peak_kib, alone.peak_kib, together.peak_kib - alone.peak_kib);
    fs::remove_all(night);
    return 0;
}
