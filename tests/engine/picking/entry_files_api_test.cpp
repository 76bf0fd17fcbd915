// The engine's fixed-name files in the working folder: only a plain file of
// its own is used under one of their names, never what a link reaches nor a
// FIFO, directory or device; and a call waits while another run holds the
// folder's lock.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/engine/engine_caller.h"
#include "tests/support/descriptors_left.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {
namespace {

namespace fs = std::filesystem;

// What a test plants under an engine file's name; false when this system
// does not let it (a device needs the privilege to make one).
struct Planted {
  const char* what;
  const char* text;  // in the framed message: "<name> is <text>"
  bool (*plant)(const char* name);
};

// The file that a link under the engine's name would reach.
const fs::path kTarget = fs::path("elsewhere") / "precious.txt";
const std::string kTargetText = "someone else's data\n";

bool plant_target() {
  fs::create_directory("elsewhere");
  write_file(kTarget, kTargetText);
  return true;
}

const Planted kPlanted[] = {
    {"symbolic link", "a symbolic link",
     [](const char* name) {
       fs::create_symlink(fs::absolute(kTarget), name);
       return plant_target();
     }},
    {"dangling symbolic link", "a symbolic link",
     [](const char* name) {
       fs::create_directory("elsewhere");
       fs::create_symlink(fs::absolute(kTarget), name);
       return true;
     }},
    {"hard link", "a file with other names (hard links)",
     [](const char* name) {
       plant_target();
       fs::create_hard_link(kTarget, name);
       return true;
     }},
    // Nobody at its other end: opened as before, it would block the call.
    {"FIFO", "a FIFO", [](const char* name) { return ::mkfifo(name, 0644) == 0; }},
    {"directory", "a directory", [](const char* name) { return fs::create_directory(name); }},
    {"socket", "a socket",
     [](const char* name) {
       // Bound and closed: the name stays, with no one listening.
       const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
       const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
       ::close(fd);
       return bound;
     }},
    {"device", "a device",
     [](const char* name) { return ::mknod(name, S_IFCHR | 0666, ::makedev(1, 3)) == 0; }},
};

TEST(EntryFiles, OnlyPlainFilesOfTheirOwnAreUsed) {
  struct Case {
    const char* name;
    int iseq;
    int ierr;
    bool listed;  // the listing names the file in its framed message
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
    for (const Planted& p : kPlanted) {
      SCOPED_TRACE(std::string(c.name) + " iSeq " + std::to_string(c.iseq) + ", " + p.what);
      TempDir dir;
      if (!p.plant(c.name)) {
        std::printf("cannot make a %s here; not tried\n", p.what);
        continue;
      }
      struct stat before {};
      ASSERT_EQ(::lstat(c.name, &before), 0);
      const bool target_existed = fs::exists(kTarget);
      StandardRun run(c.iseq);
      run.fill_noise(7);
      call_engine(run);
      EXPECT_EQ(run.IERR, c.ierr);
      // Left as it was: the same thing, with the same other names.
      struct stat after {};
      ASSERT_EQ(::lstat(c.name, &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_nlink, before.st_nlink);
      EXPECT_EQ(fs::exists(kTarget), target_existed);
      if (target_existed) {
        EXPECT_EQ(read_file(kTarget), kTargetText);
      }
      if (std::string(c.name) != "CORVANTA17.OUT") {
        const auto lines = listing_lines();
        if (c.ierr == 38 && !c.listed) {
          EXPECT_FALSE(fs::exists("CORVANTA17.OUT"));
        } else if (c.listed) {
          ASSERT_GE(lines.size(), 3u);
          EXPECT_EQ(lines[lines.size() - 3],
                    " **** Engine file is not a plain file of its own and is not used ****");
          EXPECT_EQ(lines[lines.size() - 2], std::string(" **** ") + c.name + " is " + p.text);
          EXPECT_EQ(lines.back(), " **** IERR=38 ****");
        }
      }
      EXPECT_EQ(open_descriptors_to("precious.txt"), 0);
      EXPECT_EQ(open_descriptors_to(c.name), 0);
      EXPECT_TRUE(engine_arrays_released());
    }
  }
}

// A plain file of its own under a name is looked at before it is emptied,
// and then holds only this call's content, however long it was.
TEST(EntryFiles, PlainFilesAreWrittenFromTheirStart) {
  TempDir dir;
  const std::string old(100000, 'x');
  write_file("CORVANTA17.OUT", old + "\n");
  write_file("TEMP.WAR", old + "\n");
  StandardRun run(1);
  run.fill_noise(7);
  run.params.fCaMin = 60.0f;  // ends on its trial range, after both are written
  run.params.fCaMax = 50.0f;
  call_engine(run);
  ASSERT_EQ(run.IERR, 4);
  EXPECT_EQ(read_file("CORVANTA17.OUT").find(std::string(100, 'x')), std::string::npos);
  EXPECT_EQ(listing_lines().back(), " *** IERR=4 ***");
  EXPECT_EQ(read_lines("TEMP.WAR"),
            (std::vector<std::string>{"Depth,Azimuth,Dip,Aperture,Comment", "m,deg,deg,mm, "}));
}

// The lock file cannot be opened at all (here: no descriptor left); the
// caller learns why from errno, as nothing can be listed.
TEST(EntryFiles, LockFileThatCannotBeOpened) {
  TempDir dir;
  StandardRun run(3);
  run.fill_noise(7);
  int reason = 0;
  {
    DescriptorsLeft none(0);
    errno = 0;
    call_engine(run);
    reason = errno;
  }
  EXPECT_EQ(run.IERR, 41);
  EXPECT_EQ(reason, EMFILE);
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
