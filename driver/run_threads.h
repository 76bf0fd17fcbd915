#pragma once
// The number of threads of one run: one per processor the program may use
// that no other program keeps busy when the run starts. On a machine that
// other programs keep busy, threads beyond the processors left only wait
// for one another, and a run with many of them is slower than one with a
// single thread.

#include <cstdint>
#include <string_view>

namespace corvanta {

// The number of tasks running or ready to run that the system's statistics
// text (/proc/stat) gives on its "procs_running" line; -1 without one.
int64_t running_tasks(std::string_view stat);

// Threads for a run on `usable` processors while `others` tasks of other
// programs run: the processors they leave, at least one.
int32_t threads_left(int32_t usable, int64_t others);

// Unless the user chose the number of threads (OMP_NUM_THREADS), sets it for
// the run about to start from the tasks running now, this thread aside (the
// fewest seen in a few looks over about a millisecond, so that a task that
// only passes is not counted). Without the statistics, every usable
// processor gets a thread.
void set_run_threads();

}  // namespace corvanta
