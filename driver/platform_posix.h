// What each POSIX system does its own way, for the POSIX platform file
// (platform_posix.cpp); on Linux, platform_linux.cpp.
#pragma once

#include <string>

namespace holvane {

// Whether the folder's file system compares names without regard to case.
bool caselessFolder(const std::string& dir);

// A file without a name in the folder dir ("" the working directory),
// open for reading and writing, which no end of the process can leave
// behind; -1 where the system or the file system makes none (errno
// EOPNOTSUPP, EISDIR, EINVAL or ENOSYS), or another failure's errno.
int createUnnamed(const std::string& dir);

// Gives the unnamed file open at fd the name path: false with errno where
// it cannot (EEXIST: the name is taken).
bool linkUnnamed(int fd, const std::string& path);

// The CPU quota of the cgroup v2 named in own_cgroup (the text of
// /proc/self/cgroup) and of those above it, under cgroup_root (such as
// /sys/fs/cgroup): the smallest quota in whole cores, rounded up, or 0
// where none is set.
int quotaCores(const std::string& cgroup_root, const std::string& own_cgroup);

// The same of cgroup v1's cpu controller (cpu.cfs_quota_us over
// cpu.cfs_period_us, -1 for none), its hierarchy under cgroup_root/cpu or
// under its controllers' names.
int quotaCoresV1(const std::string& cgroup_root, const std::string& own_cgroup);

// The cores of an affinity of that many, within either quota.
int coresWithin(int affinity, const std::string& cgroup_root, const std::string& own_cgroup);

} // namespace holvane
