#include "driver/run_threads.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvanta {
namespace {

TEST(RunThreads, ProcessorsLeftWithinAffinityAndQuota) {
  struct Case {
    const char* what;
    ProcessorLoad load;
    int32_t threads;
  };
  // Tasks found by a whole walk, or by one cut short after finding `anywhere`.
  const auto F = [](std::vector<int32_t> on, int64_t anywhere) {
    return TasksFound{std::move(on), anywhere, true};
  };
  const auto cut = [](std::vector<int32_t> on, int64_t anywhere) {
    return TasksFound{std::move(on), anywhere, false};
  };
  const Case cases[] = {
      {"quiet machine", {8, 8, {}, 1, 1, {}}, 8},
      {"three other tasks", {8, 8, {}, 4, 1, {}}, 5},
      {"every processor busy", {8, 8, {}, 9, 1, {}}, 1},
      {"more busy tasks than processors", {8, 8, {}, 30, 1, {}}, 1},
      // Idle threads of the previous run that spin are this program's own.
      {"own spinning threads", {8, 8, {}, 8, 8, {}}, 8},
      {"own spinning threads and two others", {8, 8, {}, 10, 8, {}}, 6},
      {"statistics unknown", {8, 8, {}, -1, 0, {}}, 8},
      // Pinned to 4 of 8 processors: only tasks found on those count.
      {"pinned, others elsewhere", {4, 8, {}, 5, 1, F({0, 0, 0, 0}, 4)}, 4},
      {"pinned, two of ours busy", {4, 8, {}, 5, 1, F({1, 0, 2, 0}, 4)}, 2},
      {"pinned, all of ours busy", {4, 8, {}, 9, 1, F({1, 1, 3, 1}, 8)}, 1},
      {"pinned, where they run unknown", {4, 8, {}, 9, 1, {}}, 4},
      // A task that only passed is in one look but not in the fewest.
      {"pinned, fewer others than found", {4, 8, {}, 3, 1, F({1, 1, 1, 1}, 4)}, 2},
      {"pinned, nobody else runs", {4, 8, {}, 1, 1, F({}, 0)}, 4},
      // Tasks in another container are not shown: only those found count.
      {"pinned, others not shown", {4, 8, {}, 9, 1, F({0, 1, 0, 0}, 1)}, 3},
      // Cut short: the 6 not found are spread, 6 x 4 / 8 = 3 more busy
      // beside the one found; then 2 x 4 / 8 = 1.
      {"pinned, walk cut short", {4, 8, {}, 9, 1, cut({0, 1, 0, 0}, 2)}, 1},
      {"pinned, walk cut short early", {4, 8, {}, 3, 1, cut({0, 0, 0, 0}, 0)}, 3},
      // The quota in processors, rounded up.
      {"quota of 2", {8, 8, 2.0, 1, 1, {}}, 2},
      {"quota of 1.5", {8, 8, 1.5, 1, 1, {}}, 2},
      {"quota of 2.01", {8, 8, 2.01, 1, 1, {}}, 3},
      {"quota of 0.5", {8, 8, 0.5, 1, 1, {}}, 1},
      {"quota above the processors", {4, 8, 6.0, 1, 1, F({0, 0, 0, 0}, 0)}, 4},
      {"quota of 2, five busy", {8, 8, 2.0, 6, 1, {}}, 2},
      {"quota of 2, seven busy", {8, 8, 2.0, 8, 1, {}}, 1},
      {"quota of 3, statistics unknown", {8, 8, 3.0, -1, 0, {}}, 3},
      {"one processor", {1, 8, {}, 1, 1, F({0}, 0)}, 1},
      {"processors unknown", {0, 0, {}, 1, 1, {}}, 1},
      {"machine size unknown", {4, 0, {}, 3, 1, {}}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(run_threads(c.load), c.threads) << c.what;
}

}  // namespace
}  // namespace corvanta
