// The built program's threads. Whole runs with 1, 2, 3 and 8 threads: every
// result file, the picks list and the listing (apart from its time line) are
// the same bytes, on an image whose row and column counts divide evenly
// among none of these teams. And how its idle threads wait, however the
// program is started.

#include <gtest/gtest.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/example_scan.h"

extern char** environ;

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::read_lines;
using testing::TempDir;
using testing::write_file;

// How the program is started: the file executed and the arguments before the
// list file's name, the first of them the name the program is given.
struct Start {
  std::string file;
  std::vector<std::string> args;
};

Start directly() { return {CORVANTA100_PROGRAM, {CORVANTA100_PROGRAM}}; }

// Runs the program on `list` in the current folder, with the environment
// less the variables named in `unset` and plus the `added` ones; standard
// output goes to console.txt, standard error to errors.txt. Its exit status.
int run_program(const std::string& list, const std::vector<std::string>& unset,
                const std::vector<std::string>& added, const Start& start = directly()) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool keep = true;
    for (const std::string& name : unset) keep = keep && entry.rfind(name + "=", 0) != 0;
    if (keep) env_text.push_back(entry);
  }
  env_text.insert(env_text.end(), added.begin(), added.end());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = start.args;
  args.push_back(list);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, start.file.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_with_threads(const std::string& list, int threads) {
  return run_program(list, {"OMP_NUM_THREADS"}, {"OMP_NUM_THREADS=" + std::to_string(threads)});
}

// The listing without the line that says how long the preparation took.
std::string listing_without_time() {
  std::string text;
  for (const std::string& line : read_lines("CORVANTA17.OUT"))
    if (line.find("time =") == std::string::npos) text += line + '\n';
  return text;
}

TEST(ThreadCounts, SameBytesInEveryResultFile) {
  TempDir dir;
  // 1201 data rows (1601 grid rows with the tails) and 203 columns.
  example::ExampleScan scan;
  scan.rows = 1201;
  scan.columns = 203;
  scan.breakouts = {{1001.2, 1001.7, 80.0, 20.0}};
  ASSERT_TRUE(example::write_example_scan("odd.wai", scan));
  write_file("blanked.txt", "Blanked intervals\nupper,lower (m)\n1002.40,1002.60\n");
  const std::map<std::string, std::string> runs = {
      {"sinusoid", "999,1010\n2\n216\n-1\n5%\n2.0\n20\n80\n10\n0.5\n50\nodd.wai\n0\nX\nblanked.txt\n"},
      {"bright", "999,1010\n2\n216\n1\n3%\n4.0\n10\n85\n5\n5,60,30\n40\nodd.wai\n0\nX\n"},
      {"breakout", "999,1010\n3\n216\n-1\n5%\n2.0\n0.1\n0.6\n0.1\nodd.wai\n0\nX\n"},
      {"filter", "999,1010\n5\n216\nodd.wai\n0\nX\n"},
      {"highcut", "999,1010\n7,40,20,0.5,0.25\n216\nodd.wai\n0\nX\n"},
  };
  const std::map<std::string, std::string> result = {
      {"sinusoid", "odd+sinusoid.war"}, {"bright", "odd+bright.war"},
      {"breakout", "odd+breakout.waj"}, {"filter", "odd+filter.wax"},
      {"highcut", "odd+highcut.wax"}};
  for (const auto& [name, par] : runs) {
    write_file(name + ".par", par);
    write_file(name + ".lst", "odd.wai " + name + ".par\n");
  }

  for (const auto& [name, par] : runs) {
    SCOPED_TRACE(name);
    std::string first_result, first_picks, first_listing;
    for (int threads : {1, 2, 3, 8}) {
      fs::remove(result.at(name));
      fs::remove("TEMP.WAR");
      ASSERT_EQ(run_with_threads(name + ".lst", threads), 0) << threads;
      const std::string bytes = read_file(result.at(name));
      const std::string picks = read_file("TEMP.WAR");
      const std::string listing = listing_without_time();
      if (threads == 1) {
        // At least one pick or image row below the two header lines.
        ASSERT_GT(std::count(bytes.begin(), bytes.end(), '\n'), 2) << bytes;
        first_result = bytes;
        first_picks = picks;
        first_listing = listing;
        continue;
      }
      EXPECT_TRUE(bytes == first_result) << threads << " threads: " << result.at(name);
      EXPECT_TRUE(picks == first_picks) << threads << " threads: TEMP.WAR";
      EXPECT_TRUE(listing == first_listing) << threads << " threads: listing";
    }
  }
}

// Idle threads spin only briefly before they sleep, unless the user chose
// how they wait; the runtime itself reports the setting it took.
TEST(ThreadCounts, IdleThreadsSpinBrieflyUnlessTheUserChose) {
  TempDir dir;
  write_file("empty.lst", "");
  const std::vector<std::string> waiting = {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "OMP_DISPLAY_ENV"};
  struct Case {
    std::vector<std::string> env;
    const char* reported;
  };
  const Case cases[] = {
      {{}, "GOMP_SPINCOUNT = '30000'"},
      {{"GOMP_SPINCOUNT=5"}, "GOMP_SPINCOUNT = '5'"},
      {{"OMP_WAIT_POLICY=passive"}, "GOMP_SPINCOUNT = '0'"},
      {{"OMP_WAIT_POLICY=active"}, "OMP_WAIT_POLICY = 'ACTIVE'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = c.env;
    env.push_back("OMP_DISPLAY_ENV=verbose");
    // A list without runs starts the program and ends it soon, with status 3.
    EXPECT_EQ(run_program("empty.lst", waiting, env), 3);
    const std::string errors = read_file("errors.txt");
    EXPECT_NE(errors.find(c.reported), std::string::npos) << errors;
    // The settings are reported once: the program started once more at most.
    EXPECT_EQ(errors.find("OPENMP DISPLAY ENVIRONMENT BEGIN", errors.find("END")), std::string::npos);
  }
}

// The dynamic loader named in a program file; empty when none is.
std::string loader_of(const std::string& program) {
  std::ifstream file(program, std::ios::binary);
  ElfW(Ehdr) header{};
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return {};
  for (int i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    file.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment));
    if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) return {};
    if (segment.p_type != PT_INTERP) continue;
    std::string name(segment.p_filesz, '\0');
    file.seekg(static_cast<std::streamoff>(segment.p_offset));
    if (!file.read(name.data(), static_cast<std::streamsize>(name.size()))) return {};
    return name.substr(0, name.find('\0'));
  }
  return {};
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Started through the dynamic loader, through a link or under another name,
// the program runs once with its own arguments and never runs another file
// (a list file that is a program is read as a list). It starts itself again
// for the short spin only when it can be sure it starts its own file.
TEST(ThreadCounts, StartedAnyWayItRunsItselfOnce) {
  TempDir dir;
  write_file("empty.lst", "");
  fs::copy_file(LIST_FILE_PROGRAM, "program.lst");  // executable, as the program is
  fs::create_symlink(CORVANTA100_PROGRAM, "linked");
  const std::string loader = loader_of(CORVANTA100_PROGRAM);
  ASSERT_FALSE(loader.empty());
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string program = CORVANTA100_PROGRAM;
  struct Case {
    const char* what;
    Start start;
    std::vector<std::string> env;
    bool short_spin;
  };
  const Case cases[] = {
      {"directly", directly(), {}, true},
      {"through a link", {"./linked", {"./linked"}}, {}, true},
      {"under another name", {program, {"another name"}}, {}, true},
      {"through the loader", {loader, {loader, program}}, {}, false},
      {"unable to start again", directly(),
       {std::string("LD_PRELOAD=") + EXEC_FAILS_LIBRARY,
        // The sanitizer runtime would otherwise insist on being loaded first.
        std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"},
       false},
  };
  const std::vector<std::string> unset = {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "OMP_DISPLAY_ENV",
                                          "ASAN_OPTIONS"};
  for (const Case& c : cases) {
    for (const std::string list : {"empty.lst", "./program.lst"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + list);
      std::vector<std::string> env = c.env;
      env.push_back("OMP_DISPLAY_ENV=verbose");
      if (asan != nullptr && c.env.empty()) env.push_back(std::string("ASAN_OPTIONS=") + asan);
      const int status = run_program(list, unset, env, c.start);
      const std::string console = read_file("console.txt");
      const std::string errors = read_file("errors.txt");
      EXPECT_EQ(occurrences(console, "*** CORVANTA100 ***"), 1u) << console << errors;
      EXPECT_EQ(occurrences(errors, "OPENMP DISPLAY ENVIRONMENT BEGIN"), 1u) << errors;
      EXPECT_EQ(errors.find("GOMP_SPINCOUNT = '30000'") != std::string::npos, c.short_spin)
          << errors;
      // Removed when there, so that each case shows its own fault.
      EXPECT_FALSE(fs::remove("list-file-ran"));
      if (list == "empty.lst") {
        EXPECT_EQ(status, 3);  // a list without runs
        EXPECT_NE(console.find("end batch run"), std::string::npos) << console;
      }
    }
  }
}

}  // namespace
}  // namespace corvanta
