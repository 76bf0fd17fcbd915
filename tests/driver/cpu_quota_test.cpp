/*
 * Tests the parsing of cgroup membership lines and mount listings, and the turning of CPU quota
 * text into a count of processors. parse_cgroup_membership takes the program's cgroup v2 path and
 * its v1 cpu-controller path. parse_cgroup_mounts takes the root and mount point of each matching
 * mount. cgroup_folders then maps a group path onto the folders under those mounts.
 * cpu_max_processors reads the v2 quota form, and cfs_processors reads the v1 quota and period
 * pair.
 */
#include "driver/cpu_quota.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanta {
namespace {

TEST(CpuQuota, GroupsOfTheProgram) {
  // cgroup v2 alone; v1 beside v2 (the cpu controller in v1); v1 alone.
  const CgroupMembership unified = parse_cgroup_membership("0::/user.slice/job.scope\n");
  EXPECT_EQ(unified.unified, "/user.slice/job.scope");
  EXPECT_EQ(unified.cpu, std::nullopt);
  // Only the first two colons split a line, so the path "/batch/a:b" keeps its own colon. The
  // cpuacct-only line is not taken for cpu, and the line at "0::" gives the unified path "/".
  const CgroupMembership hybrid = parse_cgroup_membership(
      "9:name=systemd:/\n5:cpuset:/\n4:cpu,cpuacct:/batch/a:b\n1:cpuacct:/x\n0::/\n");
  EXPECT_EQ(hybrid.unified, "/");
  EXPECT_EQ(hybrid.cpu, "/batch/a:b");
  // The cpu controller counts in either place in the controller list, and the trailing carriage
  // return is not kept in the path.
  const CgroupMembership v1 = parse_cgroup_membership("2:cpuacct,cpu:/docker/abc\r\n");
  EXPECT_EQ(v1.unified, std::nullopt);
  EXPECT_EQ(v1.cpu, "/docker/abc");
  // A line without the three colon-separated fields gives nothing, and neither does a v1 line with
  // no path.
  EXPECT_EQ(parse_cgroup_membership("garbage\n3:cpu\n").cpu, std::nullopt);
}

TEST(CpuQuota, MountsAndTheFoldersOfAGroup) {
  // The filesystem type comes after the " - " separator. A cgroup2 mount goes to unified, and a
  // cgroup mount whose options name cpu goes to cpu. The proc mount and the cpuacct-only mount are
  // left out.
  const CgroupMounts mounts = parse_cgroup_mounts(
      "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
      "30 25 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec shared:9 - cgroup2 cgroup2 "
      "rw,nsdelegate\n"
      "31 25 0:27 /docker/abc /sys/fs/cgroup/cpu\\054cpuacct rw shared:10 - cgroup cgroup "
      "rw,cpu,cpuacct\n"
      "32 25 0:28 / /sys/fs/cgroup/cpuacct rw - cgroup cgroup rw,cpuacct\n");
  ASSERT_EQ(mounts.unified.size(), 1u);
  EXPECT_EQ(mounts.unified[0].root, "/");
  EXPECT_EQ(mounts.unified[0].point, "/sys/fs/cgroup");
  ASSERT_EQ(mounts.cpu.size(), 1u);
  EXPECT_EQ(mounts.cpu[0].root, "/docker/abc");
  // The escape \054 in the mount point is read as a comma.
  EXPECT_EQ(mounts.cpu[0].point, "/sys/fs/cgroup/cpu,cpuacct");

  using Folders = std::vector<std::string>;
  // Folders run from the group's own folder up to the mount point, innermost first, one per path
  // element.
  EXPECT_EQ(cgroup_folders(mounts.unified, "/a/b"),
            (Folders{"/sys/fs/cgroup/a/b", "/sys/fs/cgroup/a", "/sys/fs/cgroup"}));
  EXPECT_EQ(cgroup_folders(mounts.unified, "/"), Folders{"/sys/fs/cgroup"});
  // A container's mount shows its own group at the mount point.
  EXPECT_EQ(cgroup_folders(mounts.cpu, "/docker/abc/job"),
            (Folders{"/sys/fs/cgroup/cpu,cpuacct/job", "/sys/fs/cgroup/cpu,cpuacct"}));
  EXPECT_EQ(cgroup_folders(mounts.cpu, "/docker/abc"), Folders{"/sys/fs/cgroup/cpu,cpuacct"});
  // "/docker/abcd" begins with the same characters as the root "/docker/abc" but not with a whole
  // path element, so it is not below it.
  EXPECT_EQ(cgroup_folders(mounts.cpu, "/docker/abcd"), Folders{});  // not below the root
  EXPECT_EQ(cgroup_folders(mounts.cpu, "/elsewhere"), Folders{});
  // A path holding ".." gives no folders, and so does an empty mount list.
  EXPECT_EQ(cgroup_folders(mounts.unified, "/a/../b"), Folders{});
  EXPECT_EQ(cgroup_folders({}, "/a"), Folders{});
}

TEST(CpuQuota, QuotaInProcessors) {
  struct Case {
    const char* text;
    std::optional<double> processors;
  };
  // The text of cpu_max is "quota period", and the quota divided by the period gives the count:
  // 150000/100000 is 1.5. "max" means no limit. A lone value, a quota that is not a number, a zero
  // quota or empty text all give nothing.
  const Case cpu_max[] = {
      {"max 100000\n", std::nullopt}, {"200000 100000\n", 2.0}, {"150000 100000", 1.5},
      {"50000 100000", 0.5},          {"200000", std::nullopt}, {"x 100000", std::nullopt},
      {"0 100000", std::nullopt},     {"", std::nullopt},
  };
  for (const Case& c : cpu_max) EXPECT_EQ(cpu_max_processors(c.text), c.processors) << c.text;
  // A v1 quota of -1 means no limit. Otherwise 250000/100000 gives 2.5, and a zero period or an
  // empty quota gives nothing.
  EXPECT_EQ(cfs_processors("-1\n", "100000\n"), std::nullopt);
  EXPECT_EQ(cfs_processors("250000\n", "100000\n"), 2.5);
  EXPECT_EQ(cfs_processors("50000", "0"), std::nullopt);
  EXPECT_EQ(cfs_processors("", "100000"), std::nullopt);
}

}  // namespace
}  // namespace corvanta
