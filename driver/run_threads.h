#pragma once
// The number of threads of one run: one per processor the program may use
// (its affinity mask, and no more than its control group's CPU quota allows,
// rounded up) that no other program keeps busy when the run starts. On
// processors that other programs keep busy, threads beyond those left only
// wait for one another, and a run with many of them is slower than one with
// a single thread.

#include <cstdint>
#include <optional>

#include "driver/processor_samples.h"

namespace corvanta {

// What a run's thread count is judged from (processor_samples.h reads it).
struct ProcessorLoad {
  int32_t usable = 0;           // processors the program may run on
  int32_t online = 0;           // processors of the machine; 0 when unknown
  std::optional<double> quota;  // processors' worth of time its control group allows
  int64_t running = -1;         // tasks running or ready on the whole machine; -1 unknown
  int64_t own_running = 0;      // of them, this program's own threads
  // Other programs' running tasks found on each usable processor; only
  // looked for when the program may not use every processor.
  std::optional<TasksFound> found;
};

// The threads for a run: the usable processors, at most the quota rounded
// up, less those that other programs keep busy; at least one. This
// program's own threads (idle ones that spin included) never count as
// busy. When the program may use every processor, every task of another
// program runs on one of them; otherwise only the tasks found on its own
// processors count, and a processor counts once however many wait there.
// A walk cut short leaves some tasks unfound: they are taken as spread
// evenly over the machine.
int32_t run_threads(const ProcessorLoad& load);

// Unless the user chose the number of threads (OMP_NUM_THREADS), sets it for
// the run about to start from what the system shows now: the other
// programs' tasks are the fewest seen in a few looks over about a
// millisecond (so that a task that only passes is not counted), and where
// they run is looked for only when some run and the program may not use
// every processor. Without the statistics, every usable processor gets a
// thread, within the quota.
void set_run_threads();

}  // namespace corvanta
