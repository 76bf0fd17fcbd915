#pragma once
// The processors' worth of time the program's control group may use: a
// container or a service limited to two processors' time gets no more by
// running eight threads; they only take turns, waiting for one another at
// every loop's end. The bound is the smallest quota of the program's group
// and of the groups above it, in cgroup v2 ("cpu.max") and v1
// ("cpu.cfs_quota_us" over "cpu.cfs_period_us").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// The program's group in each hierarchy, from /proc/self/cgroup: the unified
// (v2) one and the v1 one that holds the cpu controller.
struct CgroupMembership {
  std::optional<std::string> unified;
  std::optional<std::string> cpu;
};
CgroupMembership parse_cgroup_membership(std::string_view text);

// Where a hierarchy is mounted (from /proc/self/mountinfo): the group seen
// at the mount point, and the mount point.
struct CgroupMount {
  std::string root;
  std::string point;
};
struct CgroupMounts {
  std::vector<CgroupMount> unified;
  std::vector<CgroupMount> cpu;
};
CgroupMounts parse_cgroup_mounts(std::string_view mountinfo);

// The folders of the group `path` and of every group above it that the
// first fitting mount shows, the group's own first; none when no mount
// shows the group.
std::vector<std::string> cgroup_folders(const std::vector<CgroupMount>& mounts,
                                        std::string_view path);

// Processors' worth of time per period: from a "cpu.max" text ("max 100000"
// is no limit), or from the v1 quota and period texts (a quota of -1 is no
// limit). Nothing for no limit or a text that is not one.
std::optional<double> cpu_max_processors(std::string_view cpu_max);
std::optional<double> cfs_processors(std::string_view quota_us, std::string_view period_us);

// The smallest quota over the program's groups in processors; nothing when
// no group limits it or the files cannot be read.
std::optional<double> cgroup_cpu_quota();

}  // namespace corvanta
