#include "03_startup_gui/driver_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace corvanta::startup {
namespace {

namespace fs = std::filesystem;
using corvanta::testing::read_file;
using corvanta::testing::TempDir;
using corvanta::testing::write_file;

// The shebang is prepended, so body holds only commands. Permissions are replaced with owner read,
// write and execute only, enough for this user to execute the script.
void write_script(const fs::path& file, const std::string& body) {
  write_file(file, "#!/bin/sh\n" + body);
  fs::permissions(file, fs::perms::owner_all);
}

// NUL-separated fields of a record file.
std::vector<std::string> fields(const std::string& text) {
  // Only fields closed by a NUL are kept, and any text after the last NUL is dropped. The
  // recording scripts close every field with printf '%s\0', so "a\0b\0" gives {"a", "b"} and an
  // empty file gives no fields.
  std::vector<std::string> out;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1) {
    out.push_back(text.substr(begin, end - begin));
  }
  return out;
}

// Waits (boundedly) for a file the started programs write last.
bool appears(const fs::path& file) {
  // Polls every 10 ms, at most 1000 times (about ten seconds). The terminal runs on its own and
  // writes "done" only after the driver returns. A false result fails the caller's ASSERT instead
  // of hanging the test.
  for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(file);
}

// Replaces PATH for one scope and puts the earlier value back on destruction. A PATH that was
// unset comes back as an empty one, not as unset.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// A stand-in terminal that records its arguments and runs what follows -e,
// and a stand-in driver that records its folder, its session and its
// arguments.
class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() {
    fs::create_directories(bin_);
    fs::create_directories(record_);
    // The record folder is baked into both scripts as the shell variable rec, so they need nothing
    // from their environment to know where to write.
    const std::string rec = "rec='" + record_.string() + "'\n";
    // Records every argument, drops everything up to and including -e, and runs the rest with its
    // output captured in "shown". It touches "done" last, which is the file appears() waits for.
    write_script(bin_ / "corvanta-test-term",
                 rec + "printf '%s\\0' \"$@\" > \"$rec/terminal\"\n"
                       "while [ \"$#\" -gt 0 ] && [ \"$1\" != -e ]; do shift; done\n"
                       "shift\n"
                       "\"$@\" > \"$rec/shown\" 2>&1\n"
                       "touch \"$rec/done\"\n");
    // The session id is the sixth field of the script's own /proc stat line. The physical working
    // folder, the session, $# and each argument are written as NUL-separated fields.
    write_script(driver_, rec + "read -r pid comm state ppid pgrp session rest < /proc/$$/stat\n"
                                "printf '%s\\0' \"$(pwd -P)\" \"$session\" \"$#\" \"$@\" > \"$rec/driver\"\n");
    // A program of the same name in the user's folder must never be chosen.
    write_script(tmp_.path() / "corvanta-test-term", "touch '" + (record_ / "planted").string() + "'\n");
  }

  // Members initialise in declaration order, so tmp_ must stay first: the paths below are built
  // from it.
  TempDir tmp_;
  fs::path bin_ = tmp_.path() / "bin";
  fs::path record_ = tmp_.path() / "record";
  fs::path driver_ = bin_ / "corvanta100";
};

TEST_F(LauncherTest, DriverRunsInTheFolderWithTheListNameAsItsOneArgument) {
  // The folder name carries quotes, $(...) and backquote substitutions, ';', '&' and a
  // leading-dash word. The PWNED checks at the end show that none of it reached a shell as code.
  const fs::path odd = tmp_.path() / "odd & \"q\" %x% ^ $(touch PWNED) `touch PWNED`; x 'y' \\ -z";
  fs::create_directory(odd);
  const std::string list = "-jobs \"a\" & b %c% ^d $(touch PWNED) ;|<>.lst";
  // The '.' entry and the empty entry are relative and are expected to be passed over for the
  // absolute bin_ entry. The "planted" check at the end shows whether they were.
  const ScopedPath path(".::" + bin_.string() + ":/usr/bin:/bin");

  struct Case {
    const char* what;
    std::optional<std::string> list_file;
  };
  for (const Case& c : {Case{"batch", list}, Case{"interactive", std::nullopt}}) {
    SCOPED_TRACE(c.what);
    fs::remove(record_ / "done");
    const auto failure = start_driver_in_terminal({"corvanta-test-term"},
                                                  {odd.string() + "/", c.list_file, driver_.string()});
    ASSERT_FALSE(failure.has_value()) << failure->program << ": " << failure->error;
    // Nothing is left to reap: the terminal does not belong to this process.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    ASSERT_TRUE(appears(record_ / "done"));

    // The driver path reaches the fixed /bin/sh -c script as $0 and the list name as $1. The names
    // are therefore passed as data to "exec \"$0\" \"$@\"" and are never parsed as script text.
    std::vector<std::string> terminal{"-T", "Corvanta100", "-e", "/bin/sh", "-c",
                                      "echo 'Working Directory is'; pwd; exec \"$0\" \"$@\"", driver_.string()};
    // pwd -P in the driver resolves links, hence the canonical folder. The session entry is a
    // placeholder overwritten below, and "0" is the argument count of the interactive case.
    std::vector<std::string> driver{fs::canonical(odd).string(), std::to_string(getsid(0)), "0"};
    if (c.list_file) {
      terminal.push_back(list);
      driver.back() = "1";
      driver.push_back(list);
    }
    EXPECT_EQ(fields(read_file(record_ / "terminal")), terminal);
    auto got = fields(read_file(record_ / "driver"));
    ASSERT_EQ(got.size(), driver.size());
    // The session must differ from the test's own, and is then copied over so that the remaining
    // fields compare exactly.
    EXPECT_NE(got[1], driver[1]) << "the terminal runs in a session of its own";
    got[1] = driver[1];
    EXPECT_EQ(got, driver);
    EXPECT_EQ(read_file(record_ / "shown"), "Working Directory is\n" + odd.string() + "\n");
  }
  EXPECT_FALSE(fs::exists(record_ / "planted"));
  EXPECT_FALSE(fs::exists(odd / "PWNED"));
  EXPECT_FALSE(fs::exists(tmp_.path() / "PWNED"));
}

// Each failure must come back from the call itself with its errno and the program it concerns, and
// leave no child behind. A missing or non-folder working folder is charged to the terminal. A
// driver file without the execute bit is expected as ENOENT, not EACCES.
TEST_F(LauncherTest, FailuresAreReportedAtOnce) {
  const ScopedPath path(".:" + bin_.string());
  const std::string term = (bin_ / "corvanta-test-term").string();
  const std::string plain = (tmp_.path() / "plain").string();
  write_file(plain, "#!/bin/sh\n");
  struct Case {
    const char* what;
    std::string terminal;
    std::string driver;
    std::string folder;
    int error;
    std::string program;
  };
  const std::vector<Case> cases{
      {"missing folder", term, driver_.string(), (tmp_.path() / "gone/").string(), ENOENT, term},
      {"folder is a file", term, driver_.string(), (driver_.string() + "/"), ENOTDIR, term},
      {"no such terminal", "no-such-terminal", driver_.string(), tmp_.path().string(), ENOENT, "no-such-terminal"},
      {"no driver", term, (bin_ / "missing").string(), tmp_.path().string(), ENOENT, (bin_ / "missing").string()},
      {"driver not executable", term, plain, tmp_.path().string(), ENOENT, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto failure = start_driver_in_terminal({c.terminal}, {c.folder, std::nullopt, c.driver});
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->error, c.error);
    EXPECT_EQ(failure->program, c.program);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  }
  // No case got as far as running the terminal script, since that script would have written this
  // record.
  EXPECT_FALSE(fs::exists(record_ / "terminal"));
  EXPECT_EQ(start_detached({"relative/program"}, tmp_.path().string()), EINVAL);
}

// A name holding a slash skips the PATH search; the test expects the relative "bin/..." name back
// as the absolute path of bin_'s script. An empty or '.' entry is never searched, and a folder
// matching the name is not a program.
TEST_F(LauncherTest, ProgramsAreFoundOnlyThroughAbsolutePathEntries) {
  const std::string found = (bin_ / "corvanta-test-term").string();
  struct Case {
    const char* what;
    std::string path;
    std::string name;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      {"dot before the folder", ".:" + bin_.string(), "corvanta-test-term", found},
      {"empty entry before the folder", ":" + bin_.string() + "/", "corvanta-test-term", found},
      {"only relative entries", ".:bin", "corvanta-test-term", std::nullopt},
      {"absolute name", "", found, found},
      {"relative name with a slash", "", "bin/corvanta-test-term", found},
      {"folder, not a program", tmp_.path().string(), "bin", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedPath path(c.path);
    EXPECT_EQ(resolve_program(c.name), c.expected);
  }
}

// The first entry is the driver beside the running executable, then the "driver" folder beside
// that executable's folder, then the configured driver. Worked case: ".../bin/../bin/corvanta100"
// normalises to the own place, so it is listed once.
TEST(DriverPlaces, SameBuildOrInstallationFirstThenTheConfiguredDriver) {
  struct Case {
    const char* what;
    std::string own;
    std::string configured;
    std::vector<std::string> places;
  };
  const std::vector<Case> cases{
      {"build tree", "/src/build/03_startup_gui/corvantastart_x64", "/usr/local/bin/corvanta100",
       {"/src/build/03_startup_gui/corvanta100", "/src/build/driver/corvanta100",
        "/usr/local/bin/corvanta100"}},
      {"installed where configured", "/opt/corvanta/bin/corvantastart_x64",
       "/opt/corvanta/bin/../bin/corvanta100", {"/opt/corvanta/bin/corvanta100"}},
      {"installed elsewhere", "/home/u/corvanta/bin/corvantastart_x64", "/opt/corvanta/bin/corvanta100",
       {"/home/u/corvanta/bin/corvanta100", "/opt/corvanta/bin/corvanta100"}},
      {"own executable unknown", "", "/opt/corvanta/bin/corvanta100", {"/opt/corvanta/bin/corvanta100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(driver_places(c.own, c.configured), c.places);
  }
  // The test program knows where it is.
  EXPECT_EQ(fs::path(own_executable()).filename(), "startup_gui_tests");
}

// Places are tried in the given order. Missing files, files without the execute bit and folders
// are passed over. A relative place or an empty list gives nullopt.
TEST(DriverPlaces, TheFirstExecutableFileIsTheDriver) {
  TempDir tmp;
  const fs::path plain = tmp.path() / "plain";
  const fs::path folder = tmp.path() / "folder";
  const fs::path first = tmp.path() / "first";
  const fs::path second = tmp.path() / "second";
  write_file(plain, "#!/bin/sh\n");
  fs::create_directory(folder);
  write_script(first, "");
  write_script(second, "");
  EXPECT_EQ(find_driver({(tmp.path() / "none").string(), plain.string(), folder.string(),
                         first.string(), second.string()}),
            first.string());
  EXPECT_EQ(find_driver({second.string(), first.string()}), second.string());
  // A relative place would depend on the folder the window was started in.
  EXPECT_EQ(find_driver({"first", plain.string()}), std::nullopt);
  EXPECT_EQ(find_driver({}), std::nullopt);
}

}  // namespace
}  // namespace corvanta::startup
