/*
 * Reads the system's own view of processors and tasks from /proc and from the affinity mask,
 * without judging any of it. Text parsing (running_tasks, parse_task_stat) is kept apart from file
 * reading, so the parsers take plain strings. other_tasks_on walks every process folder and goes
 * down into the task folder of each process with more than one thread. It stops early on a count
 * or a time budget. found_in_both then merges two such walks.
 */
#include "driver/processor_samples.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <string>

#include "driver/system_text.h"

namespace corvanta {

// Uses the first line that starts with the key. Trailing blanks and carriage returns are trimmed,
// and anything other than a bare non-negative number gives -1. For example, "procs_running 3\n"
// gives 3.
int64_t running_tasks(std::string_view stat) {
  constexpr std::string_view kKey = "procs_running ";
  for (size_t at = 0; at < stat.size();) {
    const size_t end = std::min(stat.find('\n', at), stat.size());
    const std::string_view line = stat.substr(at, end - at);
    if (line.substr(0, kKey.size()) == kKey) {
      std::string_view number = line.substr(kKey.size());
      while (!number.empty() && (number.back() == ' ' || number.back() == '\r'))
        number.remove_suffix(1);
      int64_t n = 0;
      const auto [stop, error] = std::from_chars(number.data(), number.data() + number.size(), n);
      return error == std::errc() && stop == number.data() + number.size() && n >= 0 ? n : -1;
    }
    // At the last line, end equals stat.size(), so at becomes size + 1 and the loop ends.
    at = end + 1;
  }
  return -1;
}

std::optional<TaskState> parse_task_stat(std::string_view stat) {
  // The command name in parentheses may hold blanks and parentheses itself.
  const size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // Fields from the state (the 3rd) on: threads are the 20th, the processor
  // the 39th.
  TaskState task;
  // Fields are counted from 3, and each one is found by skipping blanks. A text that ends before
  // field 39 gives nothing, even when the state and threads were already read.
  for (int field = 3; field <= 39; ++field) {
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    const size_t end = std::min(rest.find_first_of(" \n"), rest.size());
    const std::string_view value = rest.substr(0, end);
    rest.remove_prefix(end);
    int64_t n = 0;
    const bool number = std::from_chars(value.data(), value.data() + value.size(), n).ptr ==
                        value.data() + value.size();
    if (field == 3) {
      if (value.size() != 1) return std::nullopt;
      task.state = value[0];
    } else if (field == 20) {
      if (!number) return std::nullopt;
      task.threads = n;
    } else if (field == 39) {
      if (!number || n < 0 || n > INT32_MAX) return std::nullopt;
      task.processor = static_cast<int32_t>(n);
    }
  }
  return task;
}

std::vector<int32_t> usable_processors() {
  std::vector<int32_t> ids;
  // The mask may be wider than the default set on machines with very many
  // processors.
  for (int size = 1024; size <= (1 << 20); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) return ids;
    const size_t bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, set);
    const int got = sched_getaffinity(0, bytes, set);
    // errno is saved at once so that CPU_FREE cannot change it before the check below.
    const int error = errno;
    if (got == 0)
      for (int id = 0; id < size; ++id)
        if (CPU_ISSET_S(id, bytes, set)) ids.push_back(id);
    CPU_FREE(set);
    if (got == 0 || error != EINVAL) return ids;
  }
  return ids;
}

int32_t online_processors() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, and that is reported as 0.
  return n > 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
}

int64_t running_tasks_now() {
  const std::optional<std::string> stat = read_system_text("/proc/stat");
  return stat ? running_tasks(*stat) : -1;
}

namespace {

struct CloseDir {
  void operator()(DIR* d) const { closedir(d); }
};
using Dir = std::unique_ptr<DIR, CloseDir>;

// The folder `name` below the folder `parent`, for listing.
Dir open_dir(int parent, const char* name) {
  // With AT_FDCWD, an absolute name is opened as it stands.
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* d = fdopendir(fd);
  // When fdopendir succeeds, the DIR owns fd and closedir will close it. Only a failed fdopendir
  // leaves fd to be closed here.
  if (d == nullptr) close(fd);
  return Dir(d);
}

bool is_number(const char* name) {
  // An empty name is rejected, and so are ".", ".." and names like "self".
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name)
    if (*name < '0' || *name > '9') return false;
  return true;
}

// The state of the task `id` listed in the folder `folder` (/proc, or a
// process's task folder); nothing when it cannot be read (it may have ended).
std::optional<TaskState> task_state(int folder, const char* id) {
  // The path is relative to the folder's descriptor, for example "1234/stat".
  const std::string name = std::string(id) + "/stat";
  const auto text = read_system_text(folder, name.c_str());
  return text ? parse_task_stat(*text) : std::nullopt;
}

// Calls `seen` with the state of every thread listed in the task folder `tasks`.
template <class Seen>
void each_thread(DIR* tasks, Seen&& seen) {
  while (const dirent* e = readdir(tasks)) {
    if (!is_number(e->d_name)) continue;
    // A task that ends during the walk cannot be read and is skipped.
    if (const auto task = task_state(dirfd(tasks), e->d_name)) seen(*task);
  }
}

// Where each processor's count lies among `processors`, by processor
// number; -1 for a processor not among them.
std::vector<int32_t> count_slots(const std::vector<int32_t>& processors) {
  // For processors {4, 1} the result is {-1, 1, -1, -1, 0}. A duplicate id keeps its last index,
  // and negative ids are skipped.
  std::vector<int32_t> slot;
  for (size_t i = 0; i < processors.size(); ++i) {
    const int32_t id = processors[i];
    if (id < 0) continue;
    if (slot.size() <= static_cast<size_t>(id)) slot.resize(static_cast<size_t>(id) + 1, -1);
    slot[static_cast<size_t>(id)] = static_cast<int32_t>(i);
  }
  return slot;
}

}  // namespace

int64_t own_running_threads() {
  const Dir tasks = open_dir(AT_FDCWD, "/proc/self/task");
  if (!tasks) return -1;
  int64_t running = 0;
  // The calling thread is among those counted when it is running.
  each_thread(tasks.get(), [&running](const TaskState& t) { running += t.state == 'R'; });
  return running;
}

TasksFound found_in_both(const TasksFound& first, const TasksFound& second) {
  TasksFound both;
  both.on.resize(std::min(first.on.size(), second.on.size()));
  // The result's on is as long as the shorter of the two. For on {2, 0} and {1, 3} it gives {1,
  // 0}.
  for (size_t i = 0; i < both.on.size(); ++i) both.on[i] = std::min(first.on[i], second.on[i]);
  both.anywhere = std::max(first.anywhere, second.anywhere);
  // A walk cut short may have missed tasks that the other walk found, so one whole walk is enough.
  both.whole = first.whole || second.whole;
  return both;
}

std::optional<TasksFound> other_tasks_on(const std::vector<int32_t>& processors, int64_t enough,
                                         std::chrono::microseconds budget) {
  const auto deadline = std::chrono::steady_clock::now() + budget;
  const Dir proc = open_dir(AT_FDCWD, "/proc");
  if (!proc) return std::nullopt;
  const std::vector<int32_t> slot = count_slots(processors);
  TasksFound found;
  found.on.assign(processors.size(), 0);
  // anywhere counts every running task, including those on processors not asked about.
  const auto seen = [&](const TaskState& t) {
    if (t.state != 'R') return;
    ++found.anywhere;
    if (t.processor >= 0 && static_cast<size_t>(t.processor) < slot.size() &&
        slot[static_cast<size_t>(t.processor)] >= 0)
      ++found.on[static_cast<size_t>(slot[static_cast<size_t>(t.processor)])];
  };
  const std::string self = std::to_string(getpid());
  const int proc_fd = dirfd(proc.get());
  while (const dirent* e = readdir(proc.get())) {
    // Checked before each process, so a process with many threads can push anywhere past enough. A
    // walk stopped this way keeps whole true.
    if (found.anywhere >= enough) break;
    // The budget is checked only between processes, so one large task folder can overrun it.
    if (std::chrono::steady_clock::now() > deadline) {
      found.whole = false;
      break;
    }
    if (!is_number(e->d_name) || self == e->d_name) continue;
    const auto task = task_state(proc_fd, e->d_name);
    if (!task) continue;
    // A process's own line tells the state of its first thread only.
    if (task->threads <= 1) {
      seen(*task);
      continue;
    }
    const std::string folder = std::string(e->d_name) + "/task";
    if (const Dir tasks = open_dir(proc_fd, folder.c_str())) each_thread(tasks.get(), seen);
  }
  return found;
}

}  // namespace corvanta
