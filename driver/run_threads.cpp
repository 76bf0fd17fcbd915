#include "driver/run_threads.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "driver/cpu_quota.h"
#include "driver/processor_samples.h"

namespace corvanta {

int32_t run_threads(const ProcessorLoad& load) {
  int64_t cap = std::max(load.usable, 1);
  if (load.quota && *load.quota > 0.0)
    cap = std::min(cap, std::max<int64_t>(1, static_cast<int64_t>(std::ceil(*load.quota))));
  const int64_t own = std::max<int64_t>(load.own_running, 0);
  const int64_t others = load.running < 0 ? 0 : std::max<int64_t>(load.running - own, 0);
  int64_t busy = 0;
  if (others > 0) {
    if (load.online <= load.usable) {
      busy = others;
    } else if (load.found) {
      const TasksFound& f = *load.found;
      busy = std::count_if(f.on.begin(), f.on.end(), [](int32_t n) { return n > 0; });
      if (!f.whole && load.online > 0)
        busy += std::llround(static_cast<double>(std::max<int64_t>(others - f.anywhere, 0)) *
                             load.usable / load.online);
      busy = std::min(busy, others);
    }
  }
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{load.usable} - busy, 1, cap));
}

namespace {

// Other programs' running tasks, the fewest of a few looks over about a
// millisecond, so that a task that only passes is not counted; `load` takes
// the look that saw them. -1 when the first look cannot count them (a later
// one that cannot leaves `load` without a count).
int64_t fewest_other_tasks(ProcessorLoad& load) {
  int64_t fewest = -1;
  for (int look = 0; look < 4 && fewest != 0; ++look) {
    if (look > 0) std::this_thread::sleep_for(std::chrono::microseconds(250));
    const int64_t running = running_tasks_now();
    const int64_t own = running < 0 ? 0 : own_running_threads();
    if (running < 0 || own < 0) {
      load.running = -1;
      break;
    }
    const int64_t others = std::max<int64_t>(running - own, 0);
    if (fewest < 0 || others < fewest) {
      fewest = others;
      load.running = running;
      load.own_running = own;
    }
  }
  return fewest;
}

// Where the other programs' tasks run among `processors`. Only a walk that
// found some on this program's processors is worth a second look, and a
// processor then counts only what both walks found there.
std::optional<TasksFound> tasks_on_own_processors(const std::vector<int32_t>& processors,
                                                  int64_t fewest) {
  constexpr auto kBudget = std::chrono::milliseconds(5);
  std::optional<TasksFound> found = other_tasks_on(processors, fewest, kBudget);
  const auto on_own = [](const TasksFound& f) {
    return std::any_of(f.on.begin(), f.on.end(), [](int32_t n) { return n > 0; });
  };
  if (found && on_own(*found)) {
    std::this_thread::sleep_for(std::chrono::microseconds(250));
    if (const auto again = other_tasks_on(processors, fewest, kBudget))
      found = found_in_both(*found, *again);
  }
  return found;
}

}  // namespace

void set_run_threads() {
  if (std::getenv("OMP_NUM_THREADS") != nullptr) return;
  const std::vector<int32_t> processors = usable_processors();
  ProcessorLoad load;
  load.usable = processors.empty() ? omp_get_num_procs() : static_cast<int32_t>(processors.size());
  load.online = online_processors();
  load.quota = cgroup_cpu_quota();
  if (run_threads(load) > 1) {
    const int64_t fewest = fewest_other_tasks(load);
    // A walk over the machine's tasks costs a few microseconds a task, so
    // it is made only when other programs run and some of the processors
    // are not this program's, and it stops once it has found them.
    if (fewest > 0 && load.online > load.usable && !processors.empty())
      load.found = tasks_on_own_processors(processors, fewest);
  }
  omp_set_num_threads(run_threads(load));
}

}  // namespace corvanta
