#include "driver/processor_samples.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace corvanta {
namespace {

TEST(ProcessorSamples, RunningTasksFromTheSystemStatistics) {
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

TEST(ProcessorSamples, TaskStateThreadsAndProcessor) {
  // A line of /proc/<pid>/stat as the system writes it (the process ran on
  // processor 5, with one thread); the command names below hold blanks and
  // parentheses, which only the last ')' ends.
  const std::string rest =
      " 8153 8153 9031 0 -1 4194304 99 0 0 0 0 0 0 0 20 0 1 0 145113 3133440 381 "
      "18446744073709551615 94149723258880 94149723278761 140725913767024 0 0 0 0 0 0 0 0 0 "
      "17 5 0 0 0 0 0 94149723294768 94149723296384 94150406541312 140725913770635 "
      "140725913770655 140725913770655 140725913772011 0\n";
  struct Case {
    std::string line;
    std::optional<TaskState> task;
  };
  const Case cases[] = {
      {"8155 (cat) R" + rest, TaskState{'R', 1, 5}},
      {"8155 (a (b) c) S" + rest, TaskState{'S', 1, 5}},
      {"8155 (x) y) R" + rest, TaskState{'R', 1, 5}},
      // Twelve threads, on processor 131.
      {"77 (java) S 1 77 77 0 -1 0 0 0 0 0 0 0 0 0 20 0 12 0 1 2 3 4 5 6 7 8 9 0 0 0 0 0 0 0 "
       "17 131 0 0",
       TaskState{'S', 12, 131}},
      {"8155 (cat) R 8153 8153", std::nullopt},  // cut short
      {"8155 cat R" + rest, std::nullopt},       // no command name
      {"77 (x) R 1 77 77 0 -1 0 0 0 0 0 0 0 0 0 20 0 many 0 1 2 3 4 5 6 7 8 9 0 0 0 0 0 0 0 0 17 3",
       std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<TaskState> got = parse_task_stat(c.line);
    ASSERT_EQ(got.has_value(), c.task.has_value()) << c.line;
    if (!got) continue;
    EXPECT_EQ(got->state, c.task->state) << c.line;
    EXPECT_EQ(got->threads, c.task->threads) << c.line;
    EXPECT_EQ(got->processor, c.task->processor) << c.line;
  }
}

// Two walks together: a task counts on a processor only where both found
// one; tasks that neither walk found, when both were cut short, are those
// left after the walk that found more.
TEST(ProcessorSamples, TasksFoundInBothWalks) {
  struct Case {
    TasksFound first, second;
    std::vector<int32_t> on;
    int64_t anywhere;
    bool whole;
  };
  const Case cases[] = {
      {{{1, 0, 0, 0}, 5, true}, {{0, 0, 0, 0}, 4, true}, {0, 0, 0, 0}, 5, true},
      {{{1, 2, 0, 1}, 6, true}, {{1, 1, 1, 0}, 6, true}, {1, 1, 0, 0}, 6, true},
      {{{0, 1, 0, 0}, 2, false}, {{0, 1, 0, 0}, 3, true}, {0, 1, 0, 0}, 3, true},
      {{{2, 0}, 2, false}, {{1, 3}, 7, false}, {1, 0}, 7, false},
  };
  for (const Case& c : cases) {
    const TasksFound both = found_in_both(c.first, c.second);
    EXPECT_EQ(both.on, c.on);
    EXPECT_EQ(both.anywhere, c.anywhere);
    EXPECT_EQ(both.whole, c.whole);
  }
}

// The live readings: this program's spinning threads are its own running
// ones, and another program that spins on a processor is found there.
TEST(ProcessorSamples, OwnThreadsAndOtherProgramsSeenLive) {
  const std::vector<int32_t> processors = usable_processors();
  ASSERT_FALSE(processors.empty());
  EXPECT_GE(online_processors(), static_cast<int32_t>(processors.size()));
  EXPECT_GE(running_tasks_now(), 1);

  std::atomic<bool> stop{false};
  std::vector<std::thread> spinning;
  for (int i = 0; i < 2; ++i)
    spinning.emplace_back([&stop] {
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  EXPECT_GE(own_running_threads(), 3);
  stop = true;
  for (std::thread& t : spinning) t.join();

  const int32_t last = processors.back();
  const pid_t other = fork();
  if (other == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(last, &one);
    sched_setaffinity(0, sizeof one, &one);
    volatile unsigned long spins = 0;
    for (;;) spins = spins + 1;
  }
  ASSERT_GT(other, 0);
  // Until it has moved to its processor.
  std::optional<TasksFound> found;
  for (int look = 0; look < 200; ++look) {
    found = other_tasks_on({last}, 1'000'000, std::chrono::seconds(5));
    if (found && found->on.at(0) > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->whole);
  ASSERT_EQ(found->on.size(), 1u);
  EXPECT_GE(found->on[0], 1);
  EXPECT_GE(found->anywhere, found->on[0]);
}

}  // namespace
}  // namespace corvanta
