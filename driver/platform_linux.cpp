// Linux: what it does its own way for the POSIX platform file
// (platform_posix.h): the cores this process may use, from its own
// sched_getaffinity and the cgroups' CPU quotas (platform_linux.h); a file
// without a name (O_TMPFILE, named through /proc); which folders compare
// names without regard to case; and the corrected file's stream, glibc's
// fopencookie.
#include "platform.h"
#include "platform_linux.h"
#include "platform_posix.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace holvane {

// Whether the folder's file system compares names without regard to case:
// FAT, exFAT, NTFS and HFS+, or a casefolded ext4 or F2FS folder.
bool caselessFolder(const std::string& dir)
{
    struct statfs fs;
    if (statfs(dir.c_str(), &fs) == 0) {
        switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x4d44:     // FAT (msdos, vfat)
        case 0x2011bab0: // exFAT
        case 0x5346544e: // NTFS (ntfs, ntfs3)
        case 0x7366746e: // NTFS (ntfs3)
        case 0x482b:     // HFS+
            return true;
        }
    }
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool casefold = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
    close(fd);
    return casefold;
}

// A file without a name in the target's folder, which no end of the
// process can leave behind; -1 where the file system makes none (or /proc,
// through which it is named later, is missing).
int createUnnamed(const std::string& dir)
{
    static const bool nameable = access("/proc/self/fd", X_OK) == 0;
    if (!nameable) {
        errno = ENOSYS;
        return -1;
    }
    return open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

bool linkUnnamed(int fd, const std::string& path)
{
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

namespace {

// Whole cores, rounded up, of a quota of `quota` microseconds in each
// `period`; 0 for none.
int wholeCores(double quota, double period)
{
    return quota > 0 && period > 0 ? static_cast<int>(std::max(1.0, std::ceil(quota / period))) : 0;
}

// The smaller of two quotas in cores, 0 meaning none.
int smaller(int a, int b)
{
    return a == 0 ? b : b == 0 ? a : std::min(a, b);
}

// The cgroup's path in own_cgroup (the text of /proc/self/cgroup) on the
// line whose controllers field satisfies `is`, and that field.
bool cgroupLine(const std::string& own_cgroup, bool (*is)(const std::string& controllers), std::string& controllers,
                std::string& path)
{
    std::istringstream lines(own_cgroup);
    for (std::string line; std::getline(lines, line);) {
        // "12:cpu,cpuacct:/job" (v1), "0::/job" (v2)
        const std::string::size_type first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        controllers = line.substr(first + 1, second - first - 1);
        if (is(controllers)) {
            path = line.substr(second + 1);
            return true;
        }
    }
    return false;
}

bool unified(const std::string& controllers)
{
    return controllers.empty();
}

bool hasCpu(const std::string& controllers)
{
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');)
        if (name == "cpu")
            return true;
    return false;
}

// From the cgroup at path up to the root of its hierarchy, the smallest
// quota that quotaAt reads in a folder.
template <class QuotaAt>
int smallestOnTheWayUp(const std::string& root, std::string path, QuotaAt quotaAt)
{
    int cores = 0;
    for (;;) {
        cores = smaller(cores, quotaAt(root + path));
        if (path.empty() || path == "/")
            return cores;
        path = path.substr(0, path.rfind('/'));
    }
}

} // namespace

int quotaCores(const std::string& cgroup_root, const std::string& own_cgroup)
{
    std::string controllers, path;
    if (!cgroupLine(own_cgroup, unified, controllers, path))
        return 0;
    // A quota on the cgroup or on any above it holds: the smallest.
    return smallestOnTheWayUp(cgroup_root, path, [](const std::string& folder) {
        std::ifstream max(folder + "/cpu.max");
        std::string quota;
        double period = 0;
        return max >> quota >> period && quota != "max" ? wholeCores(std::strtod(quota.c_str(), nullptr), period) : 0;
    });
}

int quotaCoresV1(const std::string& cgroup_root, const std::string& own_cgroup)
{
    std::string controllers, path;
    if (!cgroupLine(own_cgroup, hasCpu, controllers, path))
        return 0;
    // The cpu controller's hierarchy is mounted under its controllers'
    // names ("cpu,cpuacct"), with "cpu" a link to it on most systems.
    int cores = 0;
    for (const std::string& hierarchy : {cgroup_root + "/cpu", cgroup_root + "/" + controllers}) {
        cores = smaller(cores, smallestOnTheWayUp(hierarchy, path, [](const std::string& folder) {
            std::ifstream quota_file(folder + "/cpu.cfs_quota_us"), period_file(folder + "/cpu.cfs_period_us");
            double quota = -1, period = 0;
            return quota_file >> quota && period_file >> period ? wholeCores(quota, period) : 0;
        }));
        if (controllers == "cpu")
            break;
    }
    return cores;
}

int coresWithin(int affinity, const std::string& cgroup_root, const std::string& own_cgroup)
{
    const int quota = smaller(quotaCores(cgroup_root, own_cgroup), quotaCoresV1(cgroup_root, own_cgroup));
    return quota > 0 ? std::min(affinity, quota) : affinity;
}

int systemCores()
{
    // Linux's own call: the cores taskset, a container or a job scheduler gave.
    // (the C library's count of the cores online reads a file: only where
    // that call fails).
    cpu_set_t set;
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0
                          ? CPU_COUNT(&set)
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // The cgroups' quotas are files to read, dearer than a short call from
    // Python that asks for them: read again at most every second.
    static std::mutex reading;
    static std::chrono::steady_clock::time_point read_at;
    static int quota = 0; // coresWithin of an affinity without bound: the quota alone
    const std::lock_guard<std::mutex> guard(reading);
    const auto now = std::chrono::steady_clock::now();
    if (quota == 0 || now - read_at > std::chrono::seconds(1)) {
        std::ifstream own("/proc/self/cgroup");
        const std::string own_cgroup((std::istreambuf_iterator<char>(own)), std::istreambuf_iterator<char>());
        quota = coresWithin(std::numeric_limits<int>::max(), "/sys/fs/cgroup", own_cgroup);
        read_at = now;
    }
    return std::min(cores, quota);
}

bool reserveRoom(int fd, off_t size)
{
    return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0;
}

std::FILE* streamOver(void* sink, SinkWrite write)
{
    cookie_io_functions_t io = {};
    io.write = write;
    io.close = [](void*) { return 0; }; // what the sink writes to is its owner's
    return fopencookie(sink, "w", io);
}

} // namespace holvane
