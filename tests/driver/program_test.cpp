// The built program driven from outside, with the real engine: its console,
// exit status and files for stops, bad inputs, a batch with an engine error,
// an interactive run, and the picks of the example image.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

struct ProgramRun {
  int status = -1;
  std::vector<std::string> lines;   // standard output
  std::vector<std::string> errors;  // standard error
};

// How a program is started beyond its arguments and input.
struct StartOptions {
  std::string tag;                         // its streams go to stdout<tag>.txt and stderr<tag>.txt
  std::vector<std::string> environment;    // added to this process's
  rlim_t file_size_limit = RLIM_INFINITY;  // RLIMIT_FSIZE of the program alone
};

struct Started {
  pid_t pid = -1;
  std::string tag;
};

// Starts corvanta100 in the current folder with `input` as its standard input.
Started start_program(const std::vector<std::string>& args, const std::string& input,
                      const StartOptions& options = {}) {
  const std::string in_name = "stdin" + options.tag + ".txt";
  const std::string out_name = "stdout" + options.tag + ".txt";
  const std::string err_name = "stderr" + options.tag + ".txt";
  write_file(in_name, input);
  // Everything the child needs is made before the fork: after it only
  // async-signal-safe calls.
  std::vector<std::string> argv_text = {CORVANTA100_PROGRAM};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = options.environment;
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(nullptr);
  const rlimit limit{options.file_size_limit, options.file_size_limit};
  Started started;
  started.tag = options.tag;
  started.pid = fork();
  if (started.pid == 0) {
    const int in = open(in_name.c_str(), O_RDONLY);
    const int out = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
      _exit(127);
    if (options.file_size_limit != RLIM_INFINITY) setrlimit(RLIMIT_FSIZE, &limit);
    execve(CORVANTA100_PROGRAM, argv.data(), env.data());
    _exit(127);
  }
  if (started.pid < 0) ADD_FAILURE() << "cannot start " << CORVANTA100_PROGRAM;
  return started;
}

// Waits for a started program and collects its status and streams. A
// program killed by a signal has status 128 + the signal's number.
ProgramRun finish_program(const Started& started) {
  ProgramRun run;
  if (started.pid < 0) return run;
  // A program that waits for input it will never get is a failure, not a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  int wstatus = 0;
  while (waitpid(started.pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(started.pid, SIGKILL);
      waitpid(started.pid, &wstatus, 0);
      ADD_FAILURE() << "corvanta100 did not end";
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  for (const char* stream : {"stdin", "stdout", "stderr"}) {
    const std::string name = stream + started.tag + ".txt";
    if (std::string(stream) == "stdout") run.lines = read_lines(name);
    if (std::string(stream) == "stderr") run.errors = read_lines(name);
    fs::remove(name);
  }
  return run;
}

ProgramRun run_program(const std::vector<std::string>& args, const std::string& input,
                       const StartOptions& options = {}) {
  return finish_program(start_program(args, input, options));
}

size_t read_lines_of(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<std::string> tail(const std::vector<std::string>& lines, size_t n) {
  return {lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end()};
}

std::vector<std::string> result_files() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string ext = e.path().extension().string();
    if (ext == ".war" || ext == ".waj" || ext == ".wax") names.push_back(e.path().filename());
  }
  return names;
}

// A grey scan of `rows` records from 1000 m every 0.01 m, 64 columns.
void write_scan(const std::string& name, int64_t rows) {
  example::ExampleScan scan;
  scan.rows = rows;
  scan.columns = 64;
  scan.step = 0.01;
  ASSERT_TRUE(example::write_example_scan(name, scan));
}

const std::string kPause = " Press Enter to close";

TEST(Program, StopsAndBadInputs) {
  struct Case {
    std::vector<std::string> args;
    const char* list;  // written as jobs.lst; nullptr: none
    std::vector<std::string> tail;    // of standard output
    std::vector<std::string> errors;  // standard error
    int status;
  };
  const std::string dashes(52, '-');
  // The input has ended, so no stop asks for Enter.
  const std::string at_line1 = " **** The batch stops at line 1 of jobs.lst";
  const std::string not_two = "must hold two file names, the image file's and the parameter "
                              "file's; no run for it";
  const Case cases[] = {
      {{"jobs.lst"}, "well.wai nosuch.par\n",
       {"", " **** Parameter file must already exist in batch mode:",
        " **** Cannot open nosuch.par", ""},
       {at_line1},
       1},
      {{"jobs.lst"}, "nosuch.wai f1.par\n",
       {"", "", " DE-STRIPING THE SCAN", " **** Problem opening scan file: nosuch.wai"}, {at_line1},
       1},
      {{"jobs.lst"}, "flat.wai f1.par\n",
       {" Parameter file = f1.par", "", " Actual depth increment = 0.0000 (m)", "",
        " Actual depth increment too small", " *** STOP called from CORVANTA17_INTERFACE ***"},
       {at_line1},
       1},
      {{"jobs.lst"}, "well.wai reversed.par\n",
       {" Parameter file = reversed.par", "", " Actual depth increment = 0.0000 (m)", "",
        " Actual depth increment too small", " *** STOP called from CORVANTA17_INTERFACE ***"},
       {" **** No record of well.wai lies in the depth window 1010.0 to 999.0 m (its top lies "
        "below its bottom); its depths run from 1000.0 to 1004.49 m",
        at_line1},
       1},
      {{"nosuch.lst"}, nullptr, {" " + std::string(63, '-')},
       {"", " **** Cannot open batch list file: nosuch.lst"}, 1},
      {{"jobs.lst"}, "\n  \ndepths.wai f1.par\n",
       {" Parameter file = f1.par"},
       {"", " **** Fewer than 2 columns in scan file depths.wai (line 3)",
        " **** The batch stops at line 3 of jobs.lst"},
       2},
      {{"jobs.lst"}, "well.wai noevents.par\n", {" BREAKOUT PICKING"},
       {"", " **** F_DEN must be a positive number of events per metre, not 0.0 in noevents.par "
            "(line 6)",
        at_line1},
       2},
      // Lines that do not hold two names run nothing, and the batch goes on.
      {{"jobs.lst"}, "\"well.wai\",,\nwell.wai\nf1.par\nwell.wai f1.par f1.par\n\"\" f1.par\n",
       {"", " ----------Done----------", " end batch run"},
       {"", " **** Line 1 of jobs.lst " + not_two, "", " **** Line 2 of jobs.lst " + not_two, "",
        " **** Line 3 of jobs.lst " + not_two, "", " **** Line 4 of jobs.lst " + not_two, "",
        " **** Line 5 of jobs.lst " + not_two},
       3},
      {{}, nullptr, {" (If this file does not exist, it will be created)"},
       {"", " **** End of input before the parameter file name"}, 2},
      {{"jobs.lst"}, "", {"", " ----------Done----------", " end batch run"}, {}, 0},
      // Names are taken whole; a name after the list's is ignored.
      {{"jobs.lst.v2", "extra.txt"}, nullptr,
       {"", " ----------Done----------", " end batch run"}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.args.empty() ? std::string("(no argument)") : c.args[0]) + " " +
                 (c.list ? c.list : ""));
    TempDir dir;
    write_scan("well.wai", 450);
    write_file("flat.wai", "Depth,Ampl,Ampl\nm,,\n1000.0,1,2\n1000.0,3,4\n1000.0,5,6\n");
    write_file("depths.wai", "Depth\nm\n1000.0\n1000.1\n");  // no column
    write_file("f1.par", "999.0,1010.0\n1\n216\nwell.wai\n0\nX\n");
    write_file("reversed.par", "1010.0,999.0\n1\n216\nwell.wai\n0\nX\n");
    write_file("noevents.par", "999.0,1010.0\n3\n216\n-1\n5%\n0\n0.05\n0.5\n0.05\nwell.wai\n0\nX\n");
    write_file("jobs.lst.v2", "");
    if (c.list) write_file("jobs.lst", c.list);
    const ProgramRun run = run_program(c.args, "");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(tail(run.lines, c.tail.size()), c.tail);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(result_files(), std::vector<std::string>{});
  }
}

// Splits the console into the lines of each run, from its title to its
// elapsed time.
std::vector<std::vector<std::string>> runs_of(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> runs;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == " ----------Done----------") break;
    if (i >= 2 && lines[i - 2].empty() && lines[i - 1].empty() && lines[i].size() > 1 &&
        lines[i][0] == ' ' && std::isupper(static_cast<unsigned char>(lines[i][1])))
      runs.emplace_back();
    if (!runs.empty()) runs.back().push_back(lines[i]);
  }
  for (auto& run : runs)
    while (!run.empty() && run.back().empty()) run.pop_back();
  return runs;
}

TEST(Program, BatchGoesOnAfterAnEngineError) {
  TempDir dir;
  write_scan("well.wai", 450);
  write_scan("short.wai", 100);  // too few rows for the depth tails: IERR 1
  write_file("f1.par", "999.0,1010.0\n1\n216\nwell.wai\n0\nX\n");
  write_file("f4.par", "999.0,1010.0\n4\n216\nwell.wai\n0\nX\n");
  write_file("jobs.lst", "well.wai f1.par\nshort.wai f1.par\nwell.wai f4.par\n");
  const ProgramRun run = run_program({"jobs.lst"}, "");
  EXPECT_EQ(run.status, 3);
  const auto runs = runs_of(run.lines);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(tail(runs[1], 4), (std::vector<std::string>{"", " **** Error: IERR=1",
                                                        " **** STOP called", runs[1].back()}));
  EXPECT_EQ(runs[1].back().rfind("  Elapsed time: ", 0), 0u);
  // Before the engine's error, the driver says what the window lacks.
  EXPECT_EQ(run.errors, std::vector<std::string>{" **** The depth window of short.wai holds 100 "
                                                 "rows; a run needs at least 401 rows, 4.000 m at "
                                                 "its depth step of 0.0100 m"});
  EXPECT_EQ(tail(run.lines, 3),
            (std::vector<std::string>{"", " ----------Done----------", " end batch run"}));
  EXPECT_FALSE(fs::exists("short+f1.wax"));

  for (int r : {0, 2}) {
    const char* name = r == 0 ? "well+f1.wax" : "well+f4.wax";
    SCOPED_TRACE(name);
    const std::vector<std::string> wax = read_lines(name);
    ASSERT_EQ(wax.size(), 452u);
    // The engine's grid width NX follows from the header; every record has
    // a depth and NX values.
    ASSERT_EQ((wax[0].size() - 5) % 10, 0u);
    const size_t NX = (wax[0].size() - 5) / 10;
    EXPECT_GE(NX, 32u);
    EXPECT_EQ(wax[1], "m,0" + std::string() + [&] {
      std::string s;
      for (size_t i = 0; i < NX; ++i) s += ", ";
      return s;
    }());
    EXPECT_EQ(wax[2].substr(0, 9), "1000.000,");
    EXPECT_EQ(wax[451].substr(0, 9), "1004.490,");
    for (size_t k = 2; k < wax.size(); ++k) ASSERT_EQ(wax[k].size(), 8 + 13 * NX) << k;
  }
}

// The dialogue's lines on standard output, as they are; why an answer is
// asked again on standard error.
TEST(Program, InteractiveRunAnsweredOnStandardInput) {
  TempDir dir;
  write_scan("well.wai", 450);
  const ProgramRun run = run_program(
      {}, "\nnew.par\n999.0,1010.0\n9\n1\n216mm\n216\nwel.wai\nwell.wai\n\n");
  const std::vector<std::string> menu = {
      "",
      " Enter 1 for de-striping",
      " Enter 2 for sinusoid picking",
      " Enter 3 for breakout picking",
      " Enter 4 for sharpening",
      " Enter 5 for de-striping + sharpening ",
      " Enter 6 for unscoring ",
  };
  std::vector<std::string> expected_start = {
      "",
      " ************************* CORVANTA100 *************************",
      "                           -----------",
      "",
      "                          Build: 130114",
      "",
      " ---------------------------------------------------------------",
      " Enter parameter file name: ",
      " (If this file does not exist, it will be created)",
      "",
      " Enter minimum,maximum depths (m) for Corvanta interp: ",
  };
  auto add = [&](const std::vector<std::string>& lines) {
    expected_start.insert(expected_start.end(), lines.begin(), lines.end());
  };
  add(menu);
  add({"", " **** ERROR: Unknown option ****"});
  add(menu);
  add({
      "",
      " Enter borehole diameter (mm): ",
      "",
      " Enter borehole diameter (mm): ",
      "",
      " Define the scanfile name (WellCAD .wai, .wax, or .wag): ",
      "",
      " Define the scanfile name (WellCAD .wai, .wax, or .wag): ",
      " ----------------------------------------------------",
      " Scan file = well.wai",
      " Parameter file = new.par",
      "",
      " Actual depth increment = 0.0100 (m)",
  });
  ASSERT_GE(run.lines.size(), expected_start.size());
  EXPECT_EQ(std::vector<std::string>(run.lines.begin(),
                                     run.lines.begin() + static_cast<std::ptrdiff_t>(
                                                             expected_start.size())),
            expected_start);
  EXPECT_EQ(tail(run.lines, 4), (std::vector<std::string>{"", " ----------Done----------",
                                                          " end interactive run", kPause}));
  EXPECT_EQ(run.errors, (std::vector<std::string>{
                            " **** The borehole diameter \"216mm\" is not a number",
                            " **** The scan file \"wel.wai\" does not exist"}));
  EXPECT_EQ(read_lines("new.par"),
            (std::vector<std::string>{" 999.0 1010.0", " 1", " 216.0", " well.wai", " 0", " X"}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_lines("well+new.wax").size(), 452u);
}

struct Pick {
  double depth, azimuth, dip;
};

std::vector<Pick> read_picks(const std::string& name, int dip_field) {
  std::vector<Pick> picks;
  const std::vector<std::string> lines = read_lines(name);
  for (size_t i = 2; i < lines.size(); ++i) {
    std::vector<double> v;
    std::stringstream s(lines[i]);
    for (std::string field; std::getline(s, field, ',');) v.push_back(std::stod(field));
    picks.push_back({v[0], v[1], v[size_t(dip_field)]});
  }
  return picks;
}

double azimuth_gap(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

TEST(Program, ExampleImagePicksItsPlantedEvents) {
  TempDir dir;
  const example::ExampleScan scan;
  ASSERT_TRUE(example::write_example_scan("example.wai", scan));
  for (const char* f : {"example.lst", "sinusoid.par", "breakout.par", "filter.par", "blanked.txt"})
    fs::copy_file(fs::path(CORVANTA_EXAMPLES_DIR) / f, f);
  const ProgramRun run = run_program({"example.lst"}, "");
  const auto runs = runs_of(run.lines);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(run.status, 0);

  // Each planted plane is picked at its depth, dip and dip direction, within
  // half a trial step of dip and a few grid columns of azimuth.
  const std::vector<Pick> sinusoids = read_picks("example+sinusoid.war", 2);
  for (const example::PlantedSinusoid& s : scan.sinusoids) {
    SCOPED_TRACE("sinusoid at " + std::to_string(s.depth));
    int found = 0;
    for (const Pick& p : sinusoids)
      if (std::fabs(p.depth - s.depth) <= 0.02 && std::fabs(p.dip - s.dip) <= 5.0 &&
          azimuth_gap(p.azimuth, s.azimuth) <= 5.0)
        ++found;
    EXPECT_EQ(found, 1);
  }

  // Breakout rows come as twins half a turn apart: row k and row k + n/2.
  const std::vector<Pick> breakouts = read_picks("example+breakout.waj", 2);
  ASSERT_EQ(breakouts.size() % 2, 0u);
  const size_t half = breakouts.size() / 2;
  for (size_t k = 0; k < half; ++k) {
    EXPECT_EQ(breakouts[k + half].depth, breakouts[k].depth);
    EXPECT_NEAR(azimuth_gap(breakouts[k + half].azimuth, breakouts[k].azimuth), 180.0, 0.011);
  }
  for (const example::PlantedBreakout& b : scan.breakouts) {
    int inside = 0;
    for (const Pick& p : breakouts)
      if (p.depth >= b.top - 0.05 && p.depth <= b.bottom + 0.05 &&
          std::min(azimuth_gap(p.azimuth, b.azimuth), azimuth_gap(p.azimuth, b.azimuth + 180.0)) <=
              0.5 * b.width)
        ++inside;
    EXPECT_GE(inside, 2);
  }
  EXPECT_EQ(read_lines("example+filter.wax").size(), static_cast<size_t>(scan.rows) + 2);
}

const std::string kWaiting =
    " Waiting for another run in this folder to end (CORVANTA17.LCK is locked)";

// Two sinusoid runs on different images, their lists and parameter files.
void write_two_runs() {
  example::ExampleScan a;
  example::ExampleScan b;
  b.rows = 1800;
  b.seed = 777;
  b.sinusoids = {{1001.2, 40.0, 200.0}, {1002.9, 70.0, 20.0}};
  ASSERT_TRUE(example::write_example_scan("a.wai", a));
  ASSERT_TRUE(example::write_example_scan("b.wai", b));
  const std::string par = "999.0,1006.0\n2\n216\n-1\n5%\n2.0\n20\n80\n10\n0.5\n50\nx.wai\n0\nX\n";
  write_file("s.par", par);
  write_file("a.lst", "a.wai s.par\n");
  write_file("b.lst", "b.wai s.par\n");
}

// A depth written beyond the float range once passed the depth-step check as
// infinity and overflowed the pick capacity; the sanitizer build runs this
// too. Now the depth pass ends there with its warning and the run goes on
// with the records before it; its status says that it had to.
TEST(Program, DepthBeyondTheFloatRange) {
  for (const char* window : {"999.0,1e40", "999.0,1100.0"}) {
    SCOPED_TRACE(window);
    TempDir dir;
    write_scan("well.wai", 450);
    std::string scan = read_file("well.wai");
    const std::string last = scan.substr(scan.rfind('\n', scan.size() - 2) + 1);
    write_file("well.wai", scan + "1e39" + last.substr(last.find(',')));
    write_file("s1.par", std::string(window) +
                             "\n2\n216\n-1\n5%\n2.0\n20\n80\n30\n0.5\n50\nwell.wai\n0\nX\n");
    write_file("jobs.lst", "well.wai s1.par\n");
    const ProgramRun run = run_program({"jobs.lst"}, "");
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.errors,
              std::vector<std::string>{" **** Warning: cannot read the depth in well.wai "
                                       "(line 453); the depth pass ends there"});
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), " Actual depth increment = 0.0100 (m)"),
              run.lines.end());
    EXPECT_EQ(read_lines("well+s1.war").size() >= 2, true);
  }
}

// One unreadable cell is one missing value: the run gives what it gives for
// the null value written in its place, warns once and says so in its status.
// The filtered image it writes reads back whole, as an image of its own.
TEST(Program, BadCellsCostOnlyThemselves) {
  TempDir dir;
  write_scan("well.wai", 450);
  std::vector<std::string> lines = read_lines("well.wai");
  // Data row 100 is line 102; its fifth value follows the fifth comma.
  auto with_cell5 = [&](const std::string& cell) {
    std::string text;
    for (size_t n = 0; n < lines.size(); ++n) {
      std::string line = lines[n];
      if (n + 1 == 102) {
        size_t at = 0;
        for (int c = 0; c < 5; ++c) at = line.find(',', at) + 1;
        line = line.substr(0, at) + cell + line.substr(line.find(',', at));
      }
      text += line + "\n";
    }
    return text;
  };
  write_file("bad.wai", with_cell5("abc"));
  write_file("null.wai", with_cell5("-999.0"));
  write_file("f1.par", "999.0,1010.0\n1\n216\nx.wai\n0\nX\n");
  write_file("jobs.lst", "bad.wai f1.par\nnull.wai f1.par\n");
  const ProgramRun run = run_program({"jobs.lst"}, "");
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.errors,
            std::vector<std::string>{" **** Warning: 1 cell of the depth window in bad.wai cannot "
                                     "be read as numbers and is taken as missing; the first in "
                                     "line 102, column 5"});
  ASSERT_EQ(read_lines("bad+f1.wax").size(), 452u);
  EXPECT_EQ(read_file("bad+f1.wax"), read_file("null+f1.wax"));

  write_file("again.lst", "bad+f1.wax f1.par\n");
  const ProgramRun again = run_program({"again.lst"}, "");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.errors, std::vector<std::string>{});
  EXPECT_EQ(read_lines("bad+f1+f1.wax").size(), 452u);
}

TEST(Program, TwoRunsInOneFolderTakeTurns) {
  std::string alone_a, alone_b;
  {
    TempDir dir;
    write_two_runs();
    ASSERT_EQ(run_program({"a.lst"}, "").status, 0);
    ASSERT_EQ(run_program({"b.lst"}, "").status, 0);
    alone_a = read_file("a+s.war");
    alone_b = read_file("b+s.war");
  }
  ASSERT_GT(read_lines_of(alone_a), 2u);
  ASSERT_GT(read_lines_of(alone_b), 2u);
  ASSERT_NE(alone_a, alone_b);

  // Held: a third party (this test) holds the folder when both start, so
  // both must wait and then take turns. Not held: they start together.
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "folder held" : "started together");
    TempDir dir;
    write_two_runs();
    int holder = -1;
    if (held) {
      holder = open("CORVANTA17.LCK", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_EQ(flock(holder, LOCK_EX), 0);
    }
    StartOptions as_a, as_b;
    as_a.tag = "a";
    as_b.tag = "b";
    const Started a = start_program({"a.lst"}, "", as_a);
    const Started b = start_program({"b.lst"}, "", as_b);
    if (held) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!(read_lines("stderra.txt") == std::vector<std::string>{kWaiting} &&
               read_lines("stderrb.txt") == std::vector<std::string>{kWaiting}) &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_FALSE(fs::exists("a+s.war") || fs::exists("b+s.war"));
      close(holder);
    }
    const ProgramRun ra = finish_program(a);
    const ProgramRun rb = finish_program(b);
    EXPECT_EQ(ra.status, 0);
    EXPECT_EQ(rb.status, 0);
    EXPECT_EQ(read_file("a+s.war"), alone_a);
    EXPECT_EQ(read_file("b+s.war"), alone_b);
    for (const ProgramRun* r : {&ra, &rb}) {
      if (held)
        EXPECT_EQ(r->errors, std::vector<std::string>{kWaiting});
      else
        EXPECT_LE(r->errors.size(), 1u);
    }
    EXPECT_FALSE(fs::exists("PICKS.fil"));
  }
}

TEST(Program, EngineFilesUnderLinksAreNamed) {
  struct Case {
    const char* name;
    const char* par;
  };
  const Case cases[] = {
      {"CORVANTA17.LCK", "f1.par"},
      {"CORVANTA17.OUT", "f1.par"},
      {"TEMP.WAR", "s1.par"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_scan("well.wai", 450);
    write_file("f1.par", "999.0,1010.0\n1\n216\nwell.wai\n0\nX\n");
    write_file("s1.par",
               "999.0,1010.0\n2\n216\n-1\n5%\n2.0\n20\n80\n30\n0.5\n50\nwell.wai\n0\nX\n");
    write_file("jobs.lst", std::string("well.wai ") + c.par + "\n");
    fs::create_directory("elsewhere");
    write_file("elsewhere/precious.txt", "kept\n");
    fs::create_symlink(fs::absolute("elsewhere/precious.txt"), c.name);
    const ProgramRun run = run_program({"jobs.lst"}, "");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), " **** Error: IERR=38"),
              run.lines.end());
    EXPECT_EQ(run.errors, std::vector<std::string>{std::string(" **** ") + c.name +
                                                   " in this folder is a symbolic link; the "
                                                   "engine does not follow it"});
    EXPECT_EQ(read_file("elsewhere/precious.txt"), "kept\n");
    EXPECT_TRUE(fs::is_symlink(c.name));
    EXPECT_EQ(result_files(), std::vector<std::string>{});
  }
}

// Names of files that a result's temporary could leave behind.
std::vector<std::string> temporaries() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().filename().string().rfind(".cv", 0) == 0) names.push_back(e.path().filename());
  return names;
}

TEST(Program, ResultFileUnderFaults) {
  struct Fault {
    const char* what;
    rlim_t file_size_limit;
    int signal;  // raised as the finished temporary is about to be renamed
    int status;
    std::vector<std::string> errors;
  };
  const Fault faults[] = {
      {"file-size limit", 100000, 0, 3,
       {"", " **** Problem writing result file: well+f1.wax", " **** File too large"}},
      {"SIGINT", RLIM_INFINITY, SIGINT, 128 + SIGINT, {}},
      {"SIGTERM", RLIM_INFINITY, SIGTERM, 128 + SIGTERM, {}},
      {"SIGHUP", RLIM_INFINITY, SIGHUP, 128 + SIGHUP, {}},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    TempDir dir;
    write_scan("well.wai", 450);  // a filtered image of about 380,000 bytes
    write_file("f1.par", "999.0,1010.0\n1\n216\nwell.wai\n0\nX\n");
    write_file("jobs.lst", "well.wai f1.par\n");
    write_file("well+f1.wax", "an older result\n");
    StartOptions options;
    options.file_size_limit = f.file_size_limit;
    if (f.signal != 0) {
      const char* asan = std::getenv("ASAN_OPTIONS");
      options.environment = {
          std::string("LD_PRELOAD=") + SIGNAL_AT_RENAME_LIBRARY,
          "CORVANTA_TEST_SIGNAL=" + std::to_string(f.signal),
          // The sanitizer runtime would otherwise insist on being loaded first.
          std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
    }
    const ProgramRun run = run_program({"jobs.lst"}, "", options);
    EXPECT_EQ(run.status, f.status);
    EXPECT_EQ(run.errors, f.errors);
    EXPECT_EQ(read_file("well+f1.wax"), "an older result\n");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
}

// Memory running out in a parallel loop of a filter run, the driver's or the
// engine's: each allocation made inside a parallel region is refused in turn
// (a library loaded into the program refuses it and says so), until a run
// gets through without a refusal. The program ends with a status of its
// table, never on a signal: 1 when its own reading or writing stopped, 3
// when the engine reported the code of the stage that ran short.
TEST(Program, RefusedAllocationInAParallelLoop) {
  TempDir dir;
  write_scan("well.wai", 450);
  write_file("f1.par", "999.0,1010.0\n1\n216\nwell.wai\n0\nX\n");
  write_file("jobs.lst", "well.wai f1.par\n");
  ASSERT_EQ(run_program({"jobs.lst"}, "").status, 0);
  const std::string result = read_file("well+f1.wax");
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::set<int> statuses;
  for (long n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    fs::remove("well+f1.wax");
    StartOptions options;
    options.environment = {
        std::string("LD_PRELOAD=") + REFUSED_ALLOCATION_LIBRARY,
        "CORVANTA_TEST_REFUSE_ALLOCATION=" + std::to_string(n), "OMP_NUM_THREADS=3",
        std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
    const ProgramRun run = run_program({"jobs.lst"}, "", options);
    const std::string refused = "refused allocation " + std::to_string(n);
    statuses.insert(run.status);
    if (run.status == 0) {
      // Nothing refused, or refused where the run can do without.
      EXPECT_EQ(read_file("well+f1.wax"), result);
      if (std::find(run.errors.begin(), run.errors.end(), refused) == run.errors.end()) break;
      continue;
    }
    if (run.status == 3) {
      // Background removal and resampling (39), the scan spectrum (18), the
      // filter (19).
      const auto error = std::find_if(run.lines.begin(), run.lines.end(), [](const std::string& l) {
        return l.rfind(" **** Error: IERR=", 0) == 0;
      });
      ASSERT_NE(error, run.lines.end());
      const int code = std::stoi(error->substr(18));
      EXPECT_TRUE(code == 39 || code == 18 || code == 19) << code;
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(std::find(run.errors.begin(), run.errors.end(),
                          " **** Unexpected failure: std::bad_alloc"),
                run.errors.end());
    }
    EXPECT_FALSE(fs::exists("well+f1.wax"));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(statuses, (std::set<int>{0, 1, 3}));
}

}  // namespace
}  // namespace corvanta
