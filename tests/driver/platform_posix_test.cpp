// What the Linux platform file reads of the system: the threads a user or
// a container allows.
#include "../../driver/platform.h"
#include "../../driver/platform_linux.h"
#include "../../driver/platform_posix.h"
#include "../../toolbox/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace holvane;

namespace fs = std::filesystem;

namespace {

// A container's quota, on its own cgroup or one above it, in whole cores
// rounded up; "max" and a file of another form are no quota.
TEST(Cores, TheCgroupQuotaIsTheSmallestOnTheWayUp)
{
    const fs::path root = makeTempFolder("holvane-cgroup-");
    fs::create_directories(root / "job" / "step");
    const struct {
        const char *job, *step;
        int cores;
    } cases[] = {
        {"max 100000\n", "max 100000\n", 0},
        {"max 100000\n", "250000 100000\n", 3},
        {"100000 100000\n", "400000 100000\n", 1},
        {"50000 100000\n", nullptr, 1},
        {"not a quota\n", "200000 100000\n", 2},
    };
    for (const auto& c : cases) {
        fs::remove(root / "job" / "step" / "cpu.max");
        spit(root / "job" / "cpu.max", c.job);
        if (c.step)
            spit(root / "job" / "step" / "cpu.max", c.step);
        EXPECT_EQ(quotaCores(root.string(), "0::/job/step\n"), c.cores) << c.job << " " << (c.step ? c.step : "");
    }
    EXPECT_EQ(quotaCores(root.string(), "12:cpu:/job\n"), 0) << "a cgroup v1 line";
    fs::remove_all(root);
}

// cgroup v1's quota, as this kind of machine has it: the cpu controller's
// hierarchy, on its own cgroup or one above it; -1 is no quota.
TEST(Cores, TheCgroupV1QuotaIsHonoured)
{
    const fs::path root = makeTempFolder("holvane-cgroup-v1-");
    fs::create_directories(root / "cpu,cpuacct" / "job" / "step");
    const struct {
        const char *job, *step;
        int cores;
    } cases[] = {
        {"-1\n", "-1\n", 0},
        {"-1\n", "250000\n", 3},
        {"100000\n", "400000\n", 1},
        {"800000\n", nullptr, 8},
    };
    for (const auto& c : cases) {
        fs::remove(root / "cpu,cpuacct" / "job" / "step" / "cpu.cfs_quota_us");
        for (const char* folder : {"job", "job/step"})
            spit(root / "cpu,cpuacct" / folder / "cpu.cfs_period_us", "100000\n");
        spit(root / "cpu,cpuacct" / "job" / "cpu.cfs_quota_us", c.job);
        if (c.step)
            spit(root / "cpu,cpuacct" / "job" / "step" / "cpu.cfs_quota_us", c.step);
        const std::string own = "4:memory:/job/step\n3:cpu,cpuacct:/job/step\n0::/\n";
        EXPECT_EQ(quotaCoresV1(root.string(), own), c.cores) << c.job << " " << (c.step ? c.step : "");
    }
    // A quota larger than the cores the process may use gives those cores,
    // a smaller one its own; the smaller of v1's and v2's holds.
    EXPECT_EQ(coresWithin(2, root.string(), "3:cpu,cpuacct:/job\n"), 2) << "affinity of 2, quota of 8";
    spit(root / "cpu,cpuacct" / "job" / "cpu.cfs_quota_us", "200000\n");
    EXPECT_EQ(coresWithin(15, root.string(), "3:cpu,cpuacct:/job\n"), 2);
    fs::create_directories(root / "job");
    spit(root / "job" / "cpu.max", "100000 100000\n");
    EXPECT_EQ(coresWithin(15, root.string(), "3:cpu,cpuacct:/job\n0::/job\n"), 1);
    EXPECT_EQ(quotaCoresV1(root.string(), "0::/job\n"), 0) << "a cgroup v2 line";
    // Controllers whose names begin as cpu's does are not the cpu controller.
    for (const char* other : {"cpuset", "cpuacct"}) {
        fs::create_directories(root / other / "job");
        spit(root / other / "job" / "cpu.cfs_quota_us", "100000\n");
        spit(root / other / "job" / "cpu.cfs_period_us", "100000\n");
        EXPECT_EQ(quotaCoresV1(root.string(), "5:" + std::string(other) + ":/job\n"), 0) << other;
    }
    fs::remove_all(root);
}

// HOLVANE_THREADS: a whole number of 1 or more, capped to the cores with a
// note; anything else is refused with a message naming the variable.
TEST(Cores, HolvaneThreadsSetsTheCount)
{
    const int system = systemCores();
    const struct {
        const char* value;
        int threads;
        bool capped;
    } cases[] = {{"1", 1, false}, {"3", std::min(3, system), system < 3}, {"4096", system, true},
                 {"99999999999999999999", system, true}, {"00002", std::min(2, system), system < 2},
                 {"", system, false}};
    for (const auto& c : cases) {
        // Equal to the cores: no note.
        const std::string value = *c.value ? c.value : std::to_string(system);
        setenv("HOLVANE_THREADS", value.c_str(), 1);
        const ThreadRequest request = threadRequest();
        EXPECT_EQ(request.threads, c.threads) << "HOLVANE_THREADS=" << value;
        EXPECT_EQ(usableCores(), c.threads) << "HOLVANE_THREADS=" << c.value;
        EXPECT_EQ(request.refusal, "");
        const std::string cores = system == 1 ? "1 core" : std::to_string(system) + " cores";
        const std::string threads = system == 1 ? "1 thread" : std::to_string(system) + " threads";
        EXPECT_EQ(request.note, c.capped ? "holvane: HOLVANE_THREADS=" + value + " is more than the " + cores
                                               + " this process may use: it runs on " + threads + "\n"
                                         : "")
            << value;
    }
    // Blanks on either side and signs by one rule: refused; a control
    // character shown as its escape, the message on one line.
    const struct {
        const char *value, *shown;
    } refused[] = {{"0", "0"},     {"-1", "-1"},   {"-2", "-2"}, {"abc", "abc"}, {"two", "two"},  {"4x", "4x"},
                   {"", ""},       {"2.5", "2.5"}, {" 2", " 2"}, {"2 ", "2 "},   {"+2", "+2"},    {"2\n", "2\\n"},
                   {"\t2", "\\t2"}, {"2\x01", "2\\x01"}};
    for (const auto& c : refused) {
        setenv("HOLVANE_THREADS", c.value, 1);
        const ThreadRequest request = threadRequest();
        EXPECT_EQ(request.refusal, "Unable to use HOLVANE_THREADS=\"" + std::string(c.shown)
                                       + "\": the number of threads must be a whole number of 1 or more\n");
        EXPECT_EQ(usableCores(), system) << c.shown;
    }
    unsetenv("HOLVANE_THREADS");
    EXPECT_EQ(threadRequest().threads, 0);
    EXPECT_EQ(usableCores(), system);
}

} // namespace
