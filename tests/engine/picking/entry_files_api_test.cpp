// The engine's fixed-name files in the working folder: a symbolic link
// under one of their names is never followed, and a call waits while
// another run holds the folder's lock.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/engine/engine_caller.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {
namespace {

namespace fs = std::filesystem;

TEST(EntryFiles, PlantedLinksAreNotFollowed) {
  struct Case {
    const char* name;
    int iseq;
    int ierr;
    bool listed;  // the listing names the link in its framed message
  };
  const Case cases[] = {
      {"CORVANTA17.LCK", 3, 38, false},  // nothing may be touched without the lock
      {"CORVANTA17.OUT", 3, 38, false},
      {"TEMP.WAR", 1, 38, true},
      {"PICKS.fil", 1, 38, true},
      {"PICKS.fil", -1, 38, true},
      {"PICKS.fil", 2, 38, true},
      {"TEMP.WAR", 3, 0, false},  // a filter run does not open it
  };
  for (const Case& c : cases) {
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + " iSeq " + std::to_string(c.iseq) +
                   (dangling ? " dangling" : ""));
      TempDir dir;
      fs::create_directory("elsewhere");
      const fs::path target = fs::path("elsewhere") / "precious.txt";
      if (!dangling) write_file(target, "someone else's data\n");
      fs::create_symlink(fs::absolute(target), c.name);
      StandardRun run(c.iseq);
      run.fill_noise(7);
      call_engine(run);
      EXPECT_EQ(run.IERR, c.ierr);
      EXPECT_TRUE(fs::is_symlink(c.name));
      if (dangling)
        EXPECT_FALSE(fs::exists(target));
      else
        EXPECT_EQ(read_file(target), "someone else's data\n");
      if (std::string(c.name) != "CORVANTA17.OUT") {
        const auto lines = listing_lines();
        if (c.ierr == 38 && !c.listed) {
          EXPECT_FALSE(fs::exists("CORVANTA17.OUT"));
        } else if (c.listed) {
          ASSERT_GE(lines.size(), 3u);
          EXPECT_EQ(lines[lines.size() - 3],
                    " **** Engine file is a symbolic link and is not followed ****");
          EXPECT_EQ(lines[lines.size() - 2], std::string(" **** ") + c.name);
          EXPECT_EQ(lines.back(), " **** IERR=38 ****");
        }
      }
      EXPECT_EQ(open_descriptors_to("precious.txt"), 0);
      EXPECT_TRUE(engine_arrays_released());
    }
  }
}

TEST(EntryFiles, LockFileThatCannotBeMade) {
  TempDir dir;
  fs::create_directory("CORVANTA17.LCK");
  StandardRun run(3);
  run.fill_noise(7);
  call_engine(run);
  EXPECT_EQ(run.IERR, 41);
  EXPECT_FALSE(fs::exists("CORVANTA17.OUT"));
}

// Standard error goes to a file while the object lives.
class CapturedStderr {
 public:
  CapturedStderr() : saved_(::dup(STDERR_FILENO)) {
    const int fd = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~CapturedStderr() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

 private:
  int saved_;
};

TEST(EntryFiles, CallWaitsWhileAnotherRunHoldsTheFolder) {
  TempDir dir;
  // The other run: any open description of the lock file, here this test's own.
  const int other = ::open("CORVANTA17.LCK", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  StandardRun run(3, 401, 180, 128);
  run.fill_noise(7);
  std::atomic<bool> returned = false;
  {
    CapturedStderr captured;
    std::thread call([&] {
      call_engine(run);
      returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(returned);
    EXPECT_FALSE(fs::exists("CORVANTA17.OUT"));  // not a file touched while waiting
    ::close(other);  // the other run ends
    call.join();
  }
  EXPECT_TRUE(returned);
  EXPECT_EQ(run.IERR, 0);
  EXPECT_EQ(read_lines("stderr.txt"),
            std::vector<std::string>{
                " Waiting for another run in this folder to end (CORVANTA17.LCK is locked)"});
  // Released on return: this process can take it again at once.
  const int again = ::open("CORVANTA17.LCK", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(::flock(again, LOCK_EX | LOCK_NB), 0);
  ::close(again);
}

}  // namespace
}  // namespace corvanta::testing
