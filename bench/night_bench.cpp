// A night of spectra in one run against a run for each: 40 spectra of 3648
// lines on one pixel grid, at 60/90, on one core and on all, both
// integrations, each against the bare file steps of the same night as a C
// program does them (read each spectrum; a temporary file, its corrected
// bytes written, synced, renamed into place, the folder synced); one run
// of 40 against one run on one spectrum; the check that no two spectra
// have one corrected file, for 1000 and 10^4 names, and its memory for
// 10^6; 4 spectra of 4*10^5 lines on one grid against one; the peak memory
// of the one run against that of a run on one spectrum alone. Before any timing, every corrected
// file of the one run must have the bytes of its own run, and the writer
// of the corrected values must give printf's bytes for 10^7 random doubles
// (every bit pattern: subnormals, infinities, not-a-numbers, exponents of
// two and three digits).
//
// Run: build/bench/holvane_night_bench   (prints the figures at the end)
#include "../driver/numbers.h"
#include "../toolbox/process_posix.h"
#include "../toolbox/support.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace holvane;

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

// The file steps of the night alone, as a C program does them.
std::vector<std::string> corrected_bytes; // of each spectrum, as the program writes them
void BM_night_file_steps(benchmark::State& state)
{
    std::vector<char> buffer(1 << 16);
    for (auto _ : state)
        for (std::size_t k = 0; k < names.size(); ++k) {
            const fs::path in = night / names[k];
            const int from = open(in.c_str(), O_RDONLY);
            while (read(from, buffer.data(), buffer.size()) > 0) {
            }
            close(from);
            const fs::path target = night / ("steps-" + names[k]);
            const fs::path temporary = night / (".steps-" + names[k] + ".tmp");
            const int to = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            const std::string& bytes = corrected_bytes[k];
            if (to < 0 || write(to, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())
                || fsync(to) != 0 || close(to) != 0 || rename(temporary.c_str(), target.c_str()) != 0)
                state.SkipWithError("a file step failed");
            const int folder = open(night.c_str(), O_RDONLY | O_DIRECTORY);
            fsync(folder);
            close(folder);
        }
}

void BM_night_one_spectrum(benchmark::State& state)
{
    std::vector<std::string> args = options(static_cast<int>(state.range(1)));
    args.push_back(names[0]);
    for (auto _ : state)
        if (runProgram(HOLVANE_EXE, night, args).status != 0)
            state.SkipWithError("the run failed");
}

// The same-file check alone: range(0) names, the last two of which are one
// file, so that the run is refused once every name is checked.
fs::path crowd;
void BM_same_file_check(benchmark::State& state)
{
    std::vector<std::string> args;
    for (long i = 0; i < state.range(0); ++i)
        args.push_back("n" + std::to_string(i) + ".txt");
    args.push_back("./" + args.back());
    for (auto _ : state)
        if (runProgram(HOLVANE_EXE, crowd, args).status != 1)
            state.SkipWithError("the run was not refused");
}

// range(0) spectra of 4*10^5 lines on one grid, by the default integration
// at 45/45.
fs::path long_grid;
void BM_long_grid(benchmark::State& state)
{
    std::vector<std::string> args;
    for (long k = 0; k < state.range(0); ++k)
        args.push_back("long" + std::to_string(k) + ".txt");
    for (auto _ : state)
        if (runProgram(HOLVANE_EXE, long_grid, args).status != 0)
            state.SkipWithError("the run failed");
}

// The writer of the corrected values against printf, on 10^7 doubles of
// random bits; then both timed on 10^6 of them.
std::vector<double> randomDoubles(std::size_t n)
{
    std::mt19937_64 random(20261226);
    std::vector<double> x(n);
    for (double& v : x) {
        const std::uint64_t b = random();
        std::memcpy(&v, &b, sizeof v);
    }
    return x;
}

bool writerIsPrintf()
{
    for (double x : randomDoubles(10000000)) {
        char ours[NUMBER_ROOM], theirs[NUMBER_ROOM];
        std::snprintf(theirs, sizeof theirs, "%.3e", x);
        if (std::string(ours, writeNumber(ours, x, 3, true)) != theirs) {
            std::fprintf(stderr, "%a: printf %s, the writer %s\n", x, theirs,
                         std::string(ours, writeNumber(ours, x, 3, true)).c_str());
            return false;
        }
    }
    return true;
}

void BM_format(benchmark::State& state)
{
    static const std::vector<double> values = randomDoubles(1000000);
    char text[NUMBER_ROOM];
    for (auto _ : state)
        for (double x : values) {
            if (state.range(0) == 0)
                std::snprintf(text, sizeof text, "%.3e", x);
            else
                writeNumber(text, x, 3, true);
            benchmark::DoNotOptimize(text);
        }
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
    if (!writerIsPrintf()) {
        std::fprintf(stderr, "the writer of the corrected values differs from printf\n");
        return 1;
    }
    // The corrected files as the --exact run, the last checked, left them.
    for (const std::string& name : names)
        corrected_bytes.push_back(slurp(night / (name.substr(0, name.size() - 4) + "_cor.txt")));
    crowd = makeTempFolder("holvane-crowd-");
    spit(crowd / "holvaneconfig.txt", WIDE);
    long_grid = makeTempFolder("holvane-long-grid-");
    spit(long_grid / "holvaneconfig.txt", REFERENCE);
    for (int k = 0; k < 4; ++k) {
        std::string spectrum;
        for (int i = 0; i < 400000; ++i)
            spectrum += std::to_string(350 + i * (550.0 / 399999)) + " " + std::to_string(1000 + k + i % 17) + "\n";
        spit(long_grid / ("long" + std::to_string(k) + ".txt"), spectrum);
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
    for (int method = 0; method < 2; ++method)
        benchmark::RegisterBenchmark("BM_night_one_spectrum", BM_night_one_spectrum)
            ->Args({0, method})->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)
            ->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_night_file_steps", BM_night_file_steps)
        ->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
    for (long n : {1000L, 10000L})
        benchmark::RegisterBenchmark("BM_same_file_check", BM_same_file_check)
            ->Arg(n)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    for (long n : {1L, 4L})
        benchmark::RegisterBenchmark("BM_long_grid", BM_long_grid)
            ->Arg(n)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    for (long writer : {0L, 1L})
        benchmark::RegisterBenchmark("BM_format", BM_format)
            ->Arg(writer)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()
            ->Unit(benchmark::kMillisecond);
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
    const auto ms = [&](const std::string& name) { return figures.ns[name] / 1e6; };
    const double steps = ms("BM_night_file_steps/");
    std::printf("\nthe night's file steps alone, as a C program does them: %.1f ms\n", steps);
    for (int method = 0; method < 2; ++method) {
        const std::string at = "/" + std::to_string(all) + "/" + std::to_string(method);
        std::printf("%-8s on all cores: one run of 40 %.1f ms, %.2f times the file steps%s; one spectrum alone"
                    " %.1f ms, one run of 40 %.2f times it%s\n",
                    method ? "--exact" : "default", ms("BM_night_one_run" + at), ms("BM_night_one_run" + at) / steps,
                    method ? " (goal: <= 1.5)" : "", ms("BM_night_one_spectrum/0/" + std::to_string(method)),
                    ms("BM_night_one_run" + at) / ms("BM_night_one_spectrum/0/" + std::to_string(method)),
                    method ? "" : " (goal: <= 1.2)");
    }
    for (const char* n : {"1000", "10000"})
        std::printf("the same-file check of %s names, the whole refused run: %.1f ms (goal: <= 100)\n", n,
                    ms(std::string("BM_same_file_check/") + n));
    std::printf("4 spectra of 4*10^5 lines on one grid %.1f ms, one %.1f ms: %.2f (goal: <= 1.3)\n",
                ms("BM_long_grid/4"), ms("BM_long_grid/1"), ms("BM_long_grid/4") / ms("BM_long_grid/1"));
    std::printf("10^6 values of \"%%.3e\": printf %.1f ms, the writer %.1f ms; 10^7 random doubles with"
                " printf's bytes\n",
                ms("BM_format/0"), ms("BM_format/1"));
    std::vector<std::string> args(names.begin(), names.end());
    const Outcome together = runProgram(HOLVANE_EXE, night, args);
    const Outcome alone = runProgram(HOLVANE_EXE, night, {names[0]});
    std::printf("peak memory: one run on 40 spectra %ld KiB, one spectrum alone %ld KiB: %+ld KiB"
                " (goal: <= 1024)\n",
                together.peak_kib, alone.peak_kib, together.peak_kib - alone.peak_kib);
    // The check's memory: 10^6 names from a list, the last two one file,
    // so that the run is refused once every name is checked.
    {
        std::string list;
        for (long i = 0; i < 1000000; ++i)
            list += "night/spectrum" + std::to_string(i) + ".txt\n";
        list += "night/./spectrum999999.txt\n";
        spit(crowd / "list.txt", list);
        fs::create_directories(crowd / "night");
        const Outcome refused = runProgram(HOLVANE_EXE, crowd, {"--files-from", "list.txt"});
        std::printf("the same-file check of 10^6 names from a list: peak memory %ld KiB, %.0f bytes a name%s\n",
                    refused.peak_kib, refused.peak_kib * 1024.0 / 1e6, refused.status == 1 ? "" : " (not refused!)");
    }
    fs::remove_all(crowd);
    fs::remove_all(long_grid);
    fs::remove_all(night);
    return 0;
}
