/*
 * Finds the tightest CPU quota, in processors, that the process's control groups set. The
 * process's unified and cpu-controller paths come from /proc/self/cgroup, and their mounts from
 * /proc/self/mountinfo. Each path is mapped to its folder under the mount and every ancestor up to
 * the mount point. cpu.max or the cfs quota and period files are read in each folder. The smallest
 * quota/period ratio is returned, or nothing when no limit is found or the system files cannot be
 * read.
 */
#include "driver/cpu_quota.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "driver/system_text.h"

namespace corvanta {

namespace {

// Empty parts are kept: "a,,b" gives "a", "", "b", and an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    const size_t end = text.find(separator, at);
    parts.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return parts;
    at = end + 1;
  }
}

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool has_item(std::string_view list, std::string_view item) {
  for (std::string_view part : split(list, ','))
    if (part == item) return true;
  return false;
}

// Mount points and roots write blanks and backslashes as octal escapes.
std::string unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto octal = [&text](size_t at) { return text[at] >= '0' && text[at] <= '7'; };
    // Only a backslash followed by three octal digits is an escape, so "\040" becomes a blank. Any
    // other backslash is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                               (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<int64_t> whole_number(std::string_view text) {
  text = trimmed(text);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole trimmed text must be the number: " 100000\n" passes, while "100x" and "" do not.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> processors(std::optional<int64_t> quota, std::optional<int64_t> period) {
  // A non-positive quota or period gives no bound. A quota of 150000 over a period of 100000 gives
  // 1.5 processors.
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return static_cast<double>(*quota) / static_cast<double>(*period);
}

}  // namespace

CgroupMembership parse_cgroup_membership(std::string_view text) {
  CgroupMembership m;
  for (std::string_view line : split(text, '\n')) {
    // hierarchy:controllers:path, where the path may itself hold ':'.
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(trimmed(line.substr(second + 1)));
    if (path.empty() || path[0] != '/') continue;
    // Hierarchy 0 with an empty controller list is the unified line. A line whose controllers
    // include the item cpu, as in "cpu,cpuacct", gives the cpu path. A later matching line
    // replaces an earlier one.
    if (id == "0" && controllers.empty())
      m.unified = path;
    else if (has_item(controllers, "cpu"))
      m.cpu = path;
  }
  return m;
}

CgroupMounts parse_cgroup_mounts(std::string_view mountinfo) {
  CgroupMounts mounts;
  for (std::string_view line : split(mountinfo, '\n')) {
    const std::vector<std::string_view> f = split(trimmed(line), ' ');
    // id parent device root point options [optional...] - type source super
    const auto dash = std::find(f.begin(), f.end(), "-");
    // Each line needs six fixed fields and three after the "-" separator. f[3] is the mount's root
    // within its hierarchy and f[4] its mount point.
    if (f.size() < 6 || dash == f.end() || f.end() - dash < 4) continue;
    const std::string_view type = dash[1];
    const std::string_view super = dash[3];
    CgroupMount mount{unescaped(f[3]), unescaped(f[4])};
    if (type == "cgroup2")
      mounts.unified.push_back(std::move(mount));
    else if (type == "cgroup" && has_item(super, "cpu"))
      mounts.cpu.push_back(std::move(mount));
  }
  return mounts;
}

std::vector<std::string> cgroup_folders(const std::vector<CgroupMount>& mounts,
                                        std::string_view path) {
  std::vector<std::string> folders;
  for (const CgroupMount& mount : mounts) {
    std::string_view root = mount.root;
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    std::string_view below;
    // The path must equal the root or lie below it at a '/' boundary: root /a matches /a/b but not
    // /ab. Only the first matching mount is used.
    if (root == "/")
      below = path;
    else if (path == root)
      below = {};
    else if (path.substr(0, root.size()) == root && path.size() > root.size() &&
             path[root.size()] == '/')
      below = path.substr(root.size());
    else
      continue;
    const std::vector<std::string_view> parts = split(below, '/');
    // A ".." part yields no folders at all, so nothing outside the mount is read.
    if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return folders;
    std::string folder = mount.point;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folders.push_back(folder);
    for (std::string_view part : parts) {
      if (part.empty() || part == ".") continue;
      folder += '/';
      folder += part;
      folders.push_back(folder);
    }
    // After the reversal the list runs from the process's own folder upward: mount /sys/fs/cgroup
    // with path /a/b gives /sys/fs/cgroup/a/b, /sys/fs/cgroup/a, /sys/fs/cgroup.
    std::reverse(folders.begin(), folders.end());
    return folders;
  }
  return folders;
}

std::optional<double> cpu_max_processors(std::string_view cpu_max) {
  const std::vector<std::string_view> f = split(trimmed(cpu_max), ' ');
  // The quota "max" means no limit: "max 100000" gives nothing, and "50000 100000" gives 0.5.
  if (f.size() != 2 || f[0] == "max") return std::nullopt;
  return processors(whole_number(f[0]), whole_number(f[1]));
}

std::optional<double> cfs_processors(std::string_view quota_us, std::string_view period_us) {
  return processors(whole_number(quota_us), whole_number(period_us));
}

std::optional<double> cgroup_cpu_quota() {
  const std::optional<std::string> membership = read_system_text("/proc/self/cgroup");
  const std::optional<std::string> mountinfo = read_system_text("/proc/self/mountinfo");
  if (!membership || !mountinfo) return std::nullopt;
  const CgroupMembership m = parse_cgroup_membership(*membership);
  const CgroupMounts mounts = parse_cgroup_mounts(*mountinfo);
  std::optional<double> least;
  // The smallest ratio read from any folder of either hierarchy is kept.
  const auto bound = [&least](std::optional<double> q) {
    if (q && (!least || *q < *least)) least = q;
  };
  if (m.unified)
    for (const std::string& folder : cgroup_folders(mounts.unified, *m.unified))
      if (const auto text = read_system_text(folder + "/cpu.max")) bound(cpu_max_processors(*text));
  if (m.cpu)
    for (const std::string& folder : cgroup_folders(mounts.cpu, *m.cpu)) {
      const auto quota = read_system_text(folder + "/cpu.cfs_quota_us");
      const auto period = read_system_text(folder + "/cpu.cfs_period_us");
      // A folder lacking either file adds no bound.
      if (quota && period) bound(cfs_processors(*quota, *period));
    }
  return least;
}

}  // namespace corvanta
