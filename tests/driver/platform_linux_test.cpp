// What the Linux platform file reads of the system: the threads a user or
// a container allows.
#include "../../driver/platform.h"
#include "../../driver/platform_linux.h"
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

TEST(Cores, HolvaneThreadsSetsTheCount)
{
    const int system = systemCores();
    const struct {
        const char* value;
        int threads;
    } cases[] = {{"3", 3}, {"1", 1}, {"0", system}, {"-2", system}, {"two", system}, {"4x", system}, {"", system}};
    for (const auto& c : cases) {
        setenv("HOLVANE_THREADS", c.value, 1);
        EXPECT_EQ(usableCores(), c.threads) << "HOLVANE_THREADS=" << c.value;
    }
    unsetenv("HOLVANE_THREADS");
    EXPECT_EQ(usableCores(), system);
}

} // namespace
