// What the Linux platform file reads of the system, for its tests.
#pragma once

#include <string>

namespace holvane {

// The CPU quota of the cgroup v2 named in own_cgroup (the text of
// /proc/self/cgroup) and of those above it, under cgroup_root (such as
// /sys/fs/cgroup): the smallest quota in whole cores, rounded up, or 0
// where none is set.
int quotaCores(const std::string& cgroup_root, const std::string& own_cgroup);

} // namespace holvane
