#pragma once
// What the system says, at this moment, about the processors: which ones
// this program may use, how many the machine has, how many tasks run on it,
// how many of them are this program's own threads, and on which processors
// the tasks of other programs run. Each look is one reading of files under
// /proc; judging what they mean is the thread rule's (run_threads.h).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corvanta {

// The number of tasks running or ready to run that the system's statistics
// text (/proc/stat) gives on its "procs_running" line; -1 without one.
int64_t running_tasks(std::string_view stat);

// A task's line of /proc/<pid>/stat or /proc/<pid>/task/<tid>/stat: its
// state ('R' running or ready to run), the number of threads of its
// process, and the processor it last ran on (or waits for).
struct TaskState {
  char state = '?';
  int64_t threads = 0;
  int32_t processor = -1;
};
std::optional<TaskState> parse_task_stat(std::string_view stat);

// The processors this program may run on (its affinity mask, which a
// cpuset group narrows too), by number; none when the system does not say.
std::vector<int32_t> usable_processors();

// The processors of the machine that are on line; 0 when unknown.
int32_t online_processors();

// Running or ready tasks on the whole machine, this thread among them; -1
// when /proc/stat cannot be read.
int64_t running_tasks_now();

// This program's threads that are running or ready to run (an idle thread
// that spins counts, one that sleeps does not); -1 when unknown.
int64_t own_running_threads();

// Other programs' tasks running or ready to run, as a walk over the tasks
// the system shows this program found them.
struct TasksFound {
  std::vector<int32_t> on;  // per processor asked about, the tasks found there
  int64_t anywhere = 0;     // the tasks found on any processor
  bool whole = true;        // false when the walk was cut short by its budget
};

// What two walks found together: a processor keeps only the tasks both
// found on it, so that one that only passes (a writeback, a shell woken by
// output) does not cost a run a thread; a walk cut short leaves unfound
// only what neither found.
TasksFound found_in_both(const TasksFound& first, const TasksFound& second);

// Walks the tasks of the machine for other programs' running ones, noting
// those on each of `processors`. The walk ends early once `enough` have been
// found on any processors, or (cut short) when `budget` has passed; nothing
// when the tasks cannot be listed.
std::optional<TasksFound> other_tasks_on(const std::vector<int32_t>& processors, int64_t enough,
                                         std::chrono::microseconds budget);

}  // namespace corvanta
