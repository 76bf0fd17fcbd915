// The built program driven from outside, with the real engine: its console,
// exit status and files for stops, bad inputs, a batch with an engine error,
// an interactive run, and the picks of the example image.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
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
  int signal = 0;  // the signal that ended the program, if one did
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
    // Programs ended by a signal leave no core files among the test's.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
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
  if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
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
      // A list without runs says so and fails; names are taken whole, and a
      // name after the list's is ignored.
      {{"jobs.lst"}, "", {"", " ----------Done----------", " end batch run"},
       {"", " **** The batch list jobs.lst holds no run line (it is empty or blank); nothing "
            "was run"},
       3},
      {{"jobs.lst.v2", "extra.txt"}, nullptr,
       {"", " ----------Done----------", " end batch run"},
       {"", " **** The batch list jobs.lst.v2 holds no run line (it is empty or blank); nothing "
            "was run"},
       3},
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
  EXPECT_EQ(run.errors, (std::vector<std::string>{
                            " Result file written: well+f1.wax",
                            " **** The depth window of short.wai holds 100 rows; a run needs at "
                            "least 401 rows, 4.000 m at its depth step of 0.0100 m",
                            " Result file written: well+f4.wax"}));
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

// The example image's events stand out by about 2,000 on the engine's
// scale, and they are dark: a sinusoid search for events of 20,000 finds no
// candidate at all, a breakout search for bright events finds candidates of
// which none stands out enough. The report keeps its error lines; standard
// error says what they mean.
TEST(Program, PickingRunsThatFindNothing) {
  struct Case {
    const char* parameters;
    int IERR;
    std::string why;
  };
  const std::string window = "in the depth window of well.wai (1000.0 to 1004.49 m)";
  const Case cases[] = {
      {"999.0,1010.0\n2\n216\n-1\n20000\n2.0\n20\n80\n30\n0.5\n50\nwell.wai\n0\nX\n", 12,
       " **** No event found " + window + "; no result file written"},
      {"999.0,1010.0\n3\n216\n1\n5%\n2.0\n0.1\n0.5\n0.1\nwell.wai\n0\nX\n", 16,
       " **** No event accepted " + window +
           ": none of the candidates was strong enough; no result file written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.IERR);
    TempDir dir;
    write_scan("well.wai", 450);
    write_file("bright.par", c.parameters);
    write_file("jobs.lst", "well.wai bright.par\n");
    const ProgramRun run = run_program({"jobs.lst"}, "");
    EXPECT_EQ(run.status, 3);
    const auto runs = runs_of(run.lines);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(tail(runs[0], 4),
              (std::vector<std::string>{"", " **** Error: IERR=" + std::to_string(c.IERR),
                                        " **** STOP called", runs[0].back()}));
    EXPECT_EQ(runs[0].back().rfind("  Elapsed time: ", 0), 0u);
    EXPECT_EQ(tail(run.lines, 3),
              (std::vector<std::string>{"", " ----------Done----------", " end batch run"}));
    EXPECT_EQ(run.errors, std::vector<std::string>{c.why});
    EXPECT_EQ(result_files(), std::vector<std::string>{});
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
      // The empty line is no answer: the question comes again.
      " Enter parameter file name: ",
      " (If this file does not exist, it will be created)",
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
                            " **** The scan file \"wel.wai\" does not exist",
                            " Result file written: well+new.wax"}));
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
    EXPECT_EQ(run.errors, (std::vector<std::string>{" **** Warning: cannot read the depth in "
                                                    "well.wai (line 453); the depth pass ends "
                                                    "there",
                                                    " Result file written: well+s1.war"}));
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
  EXPECT_EQ(run.errors, (std::vector<std::string>{
                            " **** Warning: 1 cell of the depth window in bad.wai cannot be read "
                            "as numbers and is taken as missing; the first in line 102, column 5",
                            " Result file written: bad+f1.wax",
                            " Result file written: null+f1.wax"}));
  ASSERT_EQ(read_lines("bad+f1.wax").size(), 452u);
  EXPECT_EQ(read_file("bad+f1.wax"), read_file("null+f1.wax"));

  write_file("again.lst", "bad+f1.wax f1.par\n");
  const ProgramRun again = run_program({"again.lst"}, "");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.errors, std::vector<std::string>{" Result file written: bad+f1+f1.wax"});
  EXPECT_EQ(read_lines("bad+f1+f1.wax").size(), 452u);
}

// The environment that loads a seam library into the started program, with
// `asan_options` added to the sanitizer's.
std::vector<std::string> preloading(const char* library, const std::string& asan_options = "") {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {std::string("LD_PRELOAD=") + library,
          // The sanitizer runtime would otherwise insist on being loaded first.
          std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0" +
              asan_options};
}

// A disk that cannot read a line of the image file: whichever reading of it
// meets the error fails the run, naming the line (and the row, while the
// rows are loaded), with no result file; the batch goes on with the next run.
TEST(Program, ReadErrorFailsTheRun) {
  const std::string cannot = " **** Cannot read scan file well.wai (line ";
  const std::string why = std::string("): ") + std::strerror(EIO);
  struct Case {
    const char* reading;
    int line;  // whose first byte cannot be read
    int n;     // by the n-th read that starts there: the header, depth pass or rows
    std::string error;
  };
  const Case cases[] = {
      {"header", 2, 1, cannot + "2" + why},
      {"depth pass", 102, 2, cannot + "102" + why},
      {"rows", 102, 3, cannot + "102, row 100 of its depth window" + why},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reading);
    TempDir dir;
    write_scan("well.wai", 450);
    const std::string scan = read_file("well.wai");
    size_t offset = 0;
    for (int line = 1; line < c.line; ++line) offset = scan.find('\n', offset) + 1;
    write_file("f1.par", "999.0,1010.0\n1\n216\nwell.wai\n0\nX\n");
    write_file("f2.par", "999.0,1010.0\n1\n216\nwell.wai\n0\nX\n");
    write_file("jobs.lst", "well.wai f1.par\nwell.wai f2.par\n");
    StartOptions options;
    options.environment = preloading(READ_ERROR_AT_LIBRARY);
    options.environment.push_back("CORVANTA_TEST_READ_ERROR=" + std::to_string(offset) + "," +
                                  std::to_string(c.n));
    const ProgramRun run = run_program({"jobs.lst"}, "", options);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.errors, (std::vector<std::string>{
                              "", c.error, " **** Run not made: the image file was not read whole",
                              " Result file written: well+f2.wax"}));
    EXPECT_FALSE(fs::exists("well+f1.wax"));
    EXPECT_EQ(read_lines("well+f2.wax").size(), 452u);
  }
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
      const std::string written =
          std::string(" Result file written: ") + (r == &ra ? "a+s.war" : "b+s.war");
      if (held) {
        EXPECT_EQ(r->errors, (std::vector<std::string>{kWaiting, written}));
      } else {
        ASSERT_GE(r->errors.size(), 1u);
        EXPECT_LE(r->errors.size(), 2u);
        EXPECT_EQ(r->errors.back(), written);
      }
    }
    EXPECT_FALSE(fs::exists("PICKS.fil"));
  }
}

// A run in a folder where the scan, a filter and a sinusoid parameter file lie.
void write_run_files(const char* par) {
  write_scan("well.wai", 450);
  write_file("f1.par", "999.0,1010.0\n1\n216\nwell.wai\n0\nX\n");
  write_file("s1.par", "999.0,1010.0\n2\n216\n-1\n5%\n2.0\n20\n80\n30\n0.5\n50\nwell.wai\n0\nX\n");
  write_file("jobs.lst", std::string("well.wai ") + par + "\n");
}

TEST(Program, EngineFilesThatAreNotPlainAreNamed) {
  struct Case {
    const char* name;
    const char* par;  // a run that opens it
  };
  const Case cases[] = {
      {"CORVANTA17.LCK", "f1.par"},
      {"CORVANTA17.OUT", "f1.par"},
      {"TEMP.WAR", "s1.par"},
      {"PICKS.fil", "s1.par"},
  };
  struct Kind {
    const char* what;  // as the driver says it
    bool (*plant)(const char* name);
  };
  const Kind kinds[] = {
      {"a symbolic link; the engine does not follow it",
       [](const char* name) {
         fs::create_symlink(fs::absolute("elsewhere/precious.txt"), name);
         return true;
       }},
      {"a file with other names (hard links); the engine does not use it",
       [](const char* name) {
         fs::create_hard_link("elsewhere/precious.txt", name);
         return true;
       }},
      {"a FIFO; the engine does not use it",
       [](const char* name) { return mkfifo(name, 0644) == 0; }},
      {"a directory; the engine does not use it",
       [](const char* name) { return fs::create_directory(name); }},
  };
  for (const Case& c : cases) {
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string(c.name) + " is " + k.what);
      TempDir dir;
      write_run_files(c.par);
      fs::create_directory("elsewhere");
      write_file("elsewhere/precious.txt", "kept\n");
      ASSERT_TRUE(k.plant(c.name));
      const fs::file_status before = fs::symlink_status(c.name);
      const ProgramRun run = run_program({"jobs.lst"}, "");
      EXPECT_EQ(run.status, 3);
      EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), " **** Error: IERR=38"),
                run.lines.end());
      EXPECT_EQ(run.errors, std::vector<std::string>{std::string(" **** ") + c.name +
                                                     " in this folder is " + k.what});
      EXPECT_EQ(read_file("elsewhere/precious.txt"), "kept\n");
      EXPECT_EQ(fs::symlink_status(c.name).type(), before.type());
      EXPECT_EQ(result_files(), std::vector<std::string>{});
    }
  }
}

// The folder lock on a file system that locks only files open for writing
// (NFS), and with a lock file that this user may not write. On NFS such a
// lock file cannot be locked; the driver says why.
TEST(Program, LockWhereOnlyWritableFilesLock) {
  const std::string nfs = "CORVANTA_TEST_NFS_FLOCK=1";
  const std::string not_writable = "CORVANTA_TEST_LOCK_NOT_WRITABLE=1";
  const std::string cannot = " **** The lock file CORVANTA17.LCK in this folder cannot be created "
                             "or locked: ";
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    bool lock_file_exists;
    std::vector<std::string> errors;  // the result's line alone: the run writes its result
  };
  const std::vector<std::string> written = {" Result file written: well+f1.wax"};
  const Case cases[] = {
      {"NFS", {nfs}, false, written},
      {"NFS, lock file left by an earlier run", {nfs}, true, written},
      {"lock file of another user", {not_writable}, true, written},
      {"lock file of another user on NFS", {nfs, not_writable}, true,
       {cannot + "Bad file descriptor",
        " **** It is open read-only, as this user may not write it, and this file system "
        "locks only files open for writing"}},
      {"no lock file, and this user may not make one", {not_writable}, false,
       {cannot + "Permission denied"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_run_files("f1.par");
    if (c.lock_file_exists) write_file("CORVANTA17.LCK", "");
    StartOptions options;
    options.environment = preloading(LOCK_SEAM_LIBRARY);
    options.environment.insert(options.environment.end(), c.environment.begin(),
                               c.environment.end());
    const ProgramRun run = run_program({"jobs.lst"}, "", options);
    EXPECT_EQ(run.errors, c.errors);
    if (c.errors == written) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(result_files(), std::vector<std::string>{"well+f1.wax"});
    } else {
      EXPECT_EQ(run.status, 3);
      EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), " **** Error: IERR=41"),
                run.lines.end());
      EXPECT_FALSE(fs::exists("CORVANTA17.OUT"));
      EXPECT_EQ(result_files(), std::vector<std::string>{});
    }
  }
}

// Names of files that a result's temporary could leave behind.
std::vector<std::string> temporaries() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().filename().string().rfind(".cv", 0) == 0) names.push_back(e.path().filename());
  return names;
}

// A filter run on a scan of 450 rows (a filtered image of about 380,000
// bytes) whose result replaces an older one; `environment` is added to the
// program's, with the seam that makes the result's write fail loaded.
ProgramRun filter_run_over_an_older_result(const std::vector<std::string>& environment,
                                           rlim_t file_size_limit = RLIM_INFINITY) {
  write_scan("well.wai", 450);
  write_file("f1.par", "999.0,1010.0\n1\n216\nwell.wai\n0\nX\n");
  write_file("jobs.lst", "well.wai f1.par\n");
  write_file("well+f1.wax", "an older result\n");
  StartOptions options;
  options.file_size_limit = file_size_limit;
  // The sanitizer runtime would otherwise take the faults' signals for its
  // own reports.
  options.environment = preloading(RESULT_WRITE_FAULTS_LIBRARY,
                                   ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0");
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  return run_program({"jobs.lst"}, "", options);
}

TEST(Program, ResultFileUnderFaults) {
  struct Fault {
    const char* what;
    std::vector<std::string> environment;
    rlim_t file_size_limit;
    std::string reason;
  };
  const Fault faults[] = {
      {"file-size limit", {}, 100000, "File too large"},
      {"the disk fails the flush", {"CORVANTA_TEST_FSYNC_ERROR=" + std::to_string(EIO)},
       RLIM_INFINITY, "Input/output error"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    TempDir dir;
    const ProgramRun run = filter_run_over_an_older_result(f.environment, f.file_size_limit);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.errors, (std::vector<std::string>{
                              "", " **** Problem writing result file: well+f1.wax",
                              " **** " + f.reason}));
    EXPECT_EQ(read_file("well+f1.wax"), "an older result\n");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
}

// The result is whole and in place when its folder cannot be flushed: the
// run stands, with a warning.
TEST(Program, FolderNotFlushed) {
  TempDir dir;
  const ProgramRun run = filter_run_over_an_older_result(
      {"CORVANTA_TEST_FSYNC_ERROR=" + std::to_string(EIO), "CORVANTA_TEST_FSYNC_OF=folder"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors,
            (std::vector<std::string>{
                " Result file written: well+f1.wax", "",
                " **** Warning: result file well+f1.wax written, but its folder was not "
                    "flushed to the disk (Input/output error); a power cut may yet leave the "
                    "older result, or none, under its name"}));
  EXPECT_EQ(read_lines("well+f1.wax").size(), 452u);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// Every signal whose default action ends a program and that a program can
// catch, raised while a result is written: the program ends by that
// signal, leaving neither the temporary nor a changed older result.
TEST(Program, SignalsDuringTheResultWrite) {
  const int ending[] = {SIGHUP,  SIGINT,    SIGQUIT,   SIGILL,   SIGTRAP,      SIGABRT,
                        SIGBUS,  SIGFPE,    SIGUSR1,   SIGSEGV,  SIGUSR2,      SIGPIPE,
                        SIGALRM, SIGTERM,   SIGSTKFLT, SIGXCPU,  SIGVTALRM,    SIGPROF,
                        SIGIO,   SIGPWR,    SIGSYS,    SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  struct Moment {
    const char* at;
    std::vector<int> signals;
  };
  // During the write the signal comes to one of the threads that write the
  // image's blocks.
  const Moment moments[] = {
      {"rename", std::vector<int>(std::begin(ending), std::end(ending))},
      {"write", {SIGQUIT, SIGBUS, SIGUSR1, SIGALRM, SIGPIPE}},
  };
  for (const Moment& m : moments) {
    for (const int sig : m.signals) {
      SCOPED_TRACE(std::string(m.at) + " " + strsignal(sig));
      TempDir dir;
      const ProgramRun run = filter_run_over_an_older_result(
          {"CORVANTA_TEST_SIGNAL=" + std::to_string(sig),
           std::string("CORVANTA_TEST_SIGNAL_AT=") + m.at, "OMP_NUM_THREADS=3"});
      EXPECT_EQ(run.signal, sig);
      EXPECT_EQ(run.errors, std::vector<std::string>{});
      EXPECT_EQ(read_file("well+f1.wax"), "an older result\n");
      EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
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
  std::set<int> statuses;
  for (long n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    fs::remove("well+f1.wax");
    StartOptions options;
    options.environment = preloading(REFUSED_ALLOCATION_LIBRARY);
    options.environment.push_back("CORVANTA_TEST_REFUSE_ALLOCATION=" + std::to_string(n));
    options.environment.push_back("OMP_NUM_THREADS=3");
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
