#include "driver/run_threads.h"

#include <gtest/gtest.h>

#include <string>

namespace corvanta {
namespace {

TEST(RunThreads, RunningTasksFromTheSystemStatistics) {
  const std::string stat =
      "cpu  10 0 5 100 0 0 0 0 0 0\n"
      "cpu0 5 0 2 50 0 0 0 0 0 0\n"
      "ctxt 12345\n"
      "procs_running 9\n"
      "procs_blocked 0\n";
  EXPECT_EQ(running_tasks(stat), 9);
  EXPECT_EQ(running_tasks("procs_running 1"), 1);  // last line without line end
  EXPECT_EQ(running_tasks("procs_running 3\r\n"), 3);
  EXPECT_EQ(running_tasks("cpu 1 2 3\nprocs_blocked 4\n"), -1);
  EXPECT_EQ(running_tasks("procs_running x\n"), -1);
  EXPECT_EQ(running_tasks(""), -1);
}

TEST(RunThreads, ProcessorsThatOthersLeave) {
  struct Case {
    int32_t usable;
    int64_t others;
    int32_t threads;
  };
  const Case cases[] = {
      {8, 0, 8},   // a quiet machine: all of them
      {8, 3, 5},   // three kept busy
      {8, 8, 1},   // every one busy: a single thread
      {8, 20, 1},  // more busy tasks than processors
      {1, 0, 1},   {4, -1, 4}, {0, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(threads_left(c.usable, c.others), c.threads) << c.usable << " " << c.others;
}

}  // namespace
}  // namespace corvanta
