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

// For each of `processors`, the tasks of other programs found running or
// ready on it, walking the tasks the system shows this program. The walk
// ends early once `enough` such tasks have been found on any processors, or
// when `budget` has passed; nothing when the tasks cannot be listed.
std::optional<std::vector<int32_t>> other_tasks_on(const std::vector<int32_t>& processors,
                                                   int64_t enough,
                                                   std::chrono::microseconds budget);

}  // namespace corvanta
