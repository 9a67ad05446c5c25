// What only Linux has, beside the POSIX platform: the CPU quotas of its
// cgroups, which the cores a process may use are held within.
#pragma once

#include <string>

namespace holvane {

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
