/*
 * Tests the reading of a run's parameter file. read_text sends a text through read_parameter_file
 * and catches its console, and params and stop_lines pick the parameters or the stop lines out of
 * the OrStop result; each records a test failure when the other one came. The cases cover each run
 * option's value groups, the AMPMIN rule, the colour flag taken from the name, stops that name the
 * file and line, the blanking-name limit, and obtain_run_parameters on an existing file, a missing
 * one and a folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/parameter_file.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using testing::TempDir;
using testing::write_file;

// The parsed result together with everything the reader wrote to its console while reading.
struct ReadOutcome {
  OrStop<RunParameters> result;
  std::string console;
};

// The name is used only in messages, so the stop cases expect "in run.par (line N)".
ReadOutcome read_text(const std::string& text, const std::string& name = "run.par") {
  std::istringstream file(text);
  std::ostringstream console;
  auto result = read_parameter_file(file, name, console);
  return {std::move(result), console.str()};
}

// On a stop, the lines are joined into the failure message and a default RunParameters is
// returned, so the caller's expectations still run against defaults instead of std::get throwing.
const RunParameters& params(const ReadOutcome& o) {
  if (const Stop* s = std::get_if<Stop>(&o.result)) {
    std::string all;
    for (const auto& l : s->lines) all += l + "\n";
    ADD_FAILURE() << "unexpected stop:\n" << all;
    // Static, so the returned reference outlives the call.
    static RunParameters none;
    return none;
  }
  return std::get<RunParameters>(o.result);
}

// On success this returns an empty vector, which no stop case expects, so the comparison that
// follows fails as well.
std::vector<std::string> stop_lines(const ReadOutcome& o) {
  if (const Stop* s = std::get_if<Stop>(&o.result)) return s->lines;
  ADD_FAILURE() << "expected a stop";
  return {};
}

// One file per run option, each with the value groups that option reads.
TEST(ParameterFile, EveryOptionReadsItsGroups) {
  struct Case {
    const char* text;
    int32_t IOPT, run_code;
    const char* title;
    float ANGC, ANGS, WHEAD, WSHLD;
  };
  // The groups after the option: diameter 216, scan file, colour flag 0 and channel X; with no
  // blanking line, blanking_file stays empty.
  const std::string tail = "216\nwell.wai\n0\nX\n";
  // run_code is not always IOPT: option 1 gives code 3. A positive 6 takes no angles, while -6
  // keeps 10 and 20 as ANGC and ANGS, even when they sit on the next line.
  const Case cases[] = {
      {"1", 1, 3, "DE-STRIPING THE SCAN", 0, 0, 0, 0},
      {"4", 4, 4, "SHARPENING THE SCAN", 0, 0, 0, 0},
      {"5", 5, 5, "DE-STRIPING & SHARPENING THE SCAN", 0, 0, 0, 0},
      {"6, 10.0, 20.0", 6, 6, "UNSCORING THE SCAN", 0, 0, 0, 0},  // extra values ignored
      {"-6, 10.0, 20.0", -6, 6, "UNSCORING THE SCAN", 10, 20, 0, 0},
      {"-6\n 10.0 20.0", -6, 6, "UNSCORING THE SCAN", 10, 20, 0, 0},  // values run on
      {"7,30.0,40.0,50.0,100.0", 7, 7, "UNSCORE & HIGH CUT", 30, 40, 50, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The depth window is always the first record, so every case shares ZMIN 999 and ZMAX 1010.
    const std::string text = "999.0,1010.0\n" + std::string(c.text) + "\n" + tail;
    const ReadOutcome o = read_text(text);
    const RunParameters& p = params(o);
    // Two empty lines, then the option's title with a leading blank.
    EXPECT_EQ(o.console, "\n\n " + std::string(c.title) + "\n");
    EXPECT_EQ(p.ZMIN, 999.0f);
    EXPECT_EQ(p.ZMAX, 1010.0f);
    EXPECT_EQ(p.IOPT, c.IOPT);
    EXPECT_EQ(p.run_code, c.run_code);
    EXPECT_EQ(p.ANGC, c.ANGC);
    EXPECT_EQ(p.ANGS, c.ANGS);
    EXPECT_EQ(p.WHEAD, c.WHEAD);
    EXPECT_EQ(p.WSHLD, c.WSHLD);
    EXPECT_EQ(p.DIAM, 216.0f);
    // -1 is the polarity left when the option reads no polarity group.
    EXPECT_EQ(p.IAMP, -1);
    EXPECT_EQ(p.scan_file, "well.wai");
    EXPECT_EQ(p.ICOLOR, 0);
    EXPECT_EQ(p.CHANNEL, 'X');
    EXPECT_FALSE(p.blanking_file.has_value());
  }
}

TEST(ParameterFile, SinusoidPickingFile) {
  // Option 2 gives run_code 1, "5%" becomes AMPMIN 25, and 50 is read as millimetres and stored as
  // APPMAX 0.05.
  const ReadOutcome o = read_text(
      "999.0,1010.0\n2\n216\n1\n5%\n2.0\n20\n80\n10\n"
      "2.0, 60, 30\n50\n/data/logs.v1/well.wag\n1\nG\n\"/data/blank ing.txt\"\n");
  const RunParameters& p = params(o);
  EXPECT_EQ(o.console, "\n\n SINUSOID PICKING\n");
  EXPECT_EQ(p.run_code, 1);
  EXPECT_TRUE(p.picking());
  EXPECT_EQ(p.IAMP, 1);
  EXPECT_EQ(p.AMPMIN, 25.0f);
  EXPECT_EQ(p.F_DEN, 2.0f);
  EXPECT_EQ(p.trial_min, 20.0f);
  EXPECT_EQ(p.trial_max, 80.0f);
  EXPECT_EQ(p.trial_inc, 10.0f);
  EXPECT_EQ(p.THICK, 2.0f);
  EXPECT_TRUE(p.cutoffs_given);
  EXPECT_EQ(p.strong_cutoff, 60.0f);
  EXPECT_EQ(p.moderate_cutoff, 30.0f);
  EXPECT_EQ(p.APPMAX, 0.05f);  // 50 mm
  EXPECT_EQ(p.scan_file, "/data/logs.v1/well.wag");  // folders read whole
  EXPECT_EQ(p.ICOLOR, 1);
  EXPECT_EQ(p.CHANNEL, 'G');
  EXPECT_EQ(p.blanking_file, "/data/blank ing.txt");
}

TEST(ParameterFile, ThickBelowOneTakesNoCutoffs) {
  // THICK 0.5 stands alone; the next record is APPMAX, not a cutoff.
  const ReadOutcome o = read_text(
      "999,1010\n2\n216\n-1\n25\n1\n20\n80\n10\n0.5, 60, 30\n40\nwell.wai\n0\nX\n");
  const RunParameters& p = params(o);
  EXPECT_EQ(p.THICK, 0.5f);
  EXPECT_FALSE(p.cutoffs_given);
  EXPECT_EQ(p.APPMAX, 0.04f);
  EXPECT_FALSE(p.blanking_file.has_value());  // the file ends before group 13

  // Roughness cutoffs with a negative THICK, running on to the next record.
  const ReadOutcome r = read_text(
      "999,1010\n2\n216\n-1\n25\n1\n20\n80\n10\n-2.0\n0.4 0.2\n40\nwell.wai\n0\nX\n");
  // A negative THICK takes two cutoffs from the next record, so APPMAX still comes from the 40
  // after them.
  const RunParameters& q = params(r);
  EXPECT_EQ(q.THICK, -2.0f);
  EXPECT_TRUE(q.cutoffs_given);
  EXPECT_EQ(q.strong_cutoff, 0.4f);
  EXPECT_EQ(q.moderate_cutoff, 0.2f);
  EXPECT_EQ(q.APPMAX, 0.04f);
}

// The CR of each CRLF is dropped, option 3 gives run_code -1, and the single quotes around the
// blanking name are removed while its backslashes stay.
TEST(ParameterFile, BreakoutPickingFileWithCrLf) {
  const ReadOutcome o = read_text(
      "999.0,1010.0\r\n3\r\n216\r\n-1\r\n5%\r\n2.0\r\n0.05\r\n0.5\r\n0.05\r\nwell.wai\r\n0\r\nX\r\n"
      "'C:\\logs\\blank.txt'\r\n");
  const RunParameters& p = params(o);
  EXPECT_EQ(o.console, "\n\n BREAKOUT PICKING\n");
  EXPECT_EQ(p.run_code, -1);
  EXPECT_EQ(p.trial_min, 0.05f);
  EXPECT_EQ(p.trial_max, 0.5f);
  EXPECT_EQ(p.trial_inc, 0.05f);
  EXPECT_EQ(p.THICK, 0.0f);  // no groups 8 and 9
  EXPECT_EQ(p.scan_file, "well.wai");
  EXPECT_EQ(p.blanking_file, "C:\\logs\\blank.txt");
}

// A '%' after a non-negative number multiplies it by 5; a D exponent counts like E, so "1.5D1%" is
// 15 × 5 = 75.
TEST(ParameterFile, AmpminRule) {
  struct Case {
    const char* text;
    float expected;
  };
  const Case cases[] = {
      {"5%", 25.0f},
      {"25", 25.0f},
      {"-2%", -2.0f},  // a negative percentage stands as written
      {"-3", -3.0f},
      {"0%", 0.0f},
      {"12.34567%", 12.34567f * 5.0f},  // read whole: the '%' beyond 8 characters counts
      {"5 %", 25.0f},
      {"1.5D1%", 75.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // -77 is never a result of the cases, so the expectation shows the value was written.
    float a = -77.0f;
    ASSERT_TRUE(ampmin_from_text(c.text, a));
    EXPECT_EQ(a, c.expected);
  }
  float a = -77.0f;
  // When the text cannot be read, false is returned and a keeps its old value.
  EXPECT_FALSE(ampmin_from_text("%", a));
  EXPECT_FALSE(ampmin_from_text("abc%", a));
  EXPECT_EQ(a, -77.0f);
}

// In every case the flag is 1 exactly when the last name's extension, or the whole last name when
// it has none, holds a 'g' of either case; folder names are not looked at.
TEST(ParameterFile, ColourFlagFromTheExtension) {
  EXPECT_EQ(colour_flag("well.wag"), 1);
  EXPECT_EQ(colour_flag("well.WAG"), 1);
  EXPECT_EQ(colour_flag("well.wai"), 0);
  EXPECT_EQ(colour_flag("well.wax"), 0);
  EXPECT_EQ(colour_flag("logfile"), 1);       // no extension: the whole name
  EXPECT_EQ(colour_flag("well"), 0);
  EXPECT_EQ(colour_flag("/home/greg/well.wai"), 0);  // folders do not count
  EXPECT_EQ(colour_flag("data.v1/logging"), 1);
  EXPECT_EQ(colour_flag("C:\\img.g\\well.wai"), 0);
}

TEST(ParameterFile, UnusableValuesStopNamingFileAndLine) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const std::string tail = "216\nwell.wai\n0\nX\n";
  const Case cases[] = {
      {"999,1010\n9\n",
       {"", " **** ERROR: Unknown option ****", " **** Run option 9 in run.par (line 2)"}},
      {"999,1010\n\n-7\n",
       {"", " **** ERROR: Unknown option ****", " **** Run option -7 in run.par (line 3)"}},
      {"999,1010\n0\n",
       {"", " **** ERROR: Unknown option ****", " **** Run option 0 in run.par (line 2)"}},
      {"999,1010\n2\n216\n0\n",
       {"", " **** Event polarity must be -1 or 1, not 0 in run.par (line 4)"}},
      {"999,1010\n1\n216\nwell.wai\n2\nX\n",
       {"", " **** Colour flag must be 0 or 1, not 2 in run.par (line 5)"}},
      {"999,1010\n1\nabc\n", {"", " **** Cannot read the borehole diameter in run.par (line 3)"}},
      {",1010\n1\n216\nwell.wai\n0\nX\n",
       {"", " **** Cannot read the depth window in run.par (line 1)"}},
      {"999,1010\n2.0\n", {"", " **** Cannot read the run option in run.par (line 2)"}},
      {"999,1010\n1\n216\nwell.wai\n",
       {"", " **** Cannot read the colour flag in run.par (end of file)"}},
      {"999,1010\n3\n216\n-1\nlots\n",
       {"", " **** Cannot read AMPMIN \"lots\" in run.par (line 5)"}},
      {"999,1010\n3\n216\n-1\n25\n0\n",
       {"", " **** F_DEN must be a positive number of events per metre, not 0.0 in run.par "
            "(line 6)"}},
      {"999,1010\n2\n216\n-1\n25\n-0.5\n",
       {"", " **** F_DEN must be a positive number of events per metre, not -0.5 in run.par "
            "(line 6)"}},
      // A group that runs short on its own line goes on into the next ones:
      // the message names the group's line too.
      {"999,1010\n-6,10\n",
       {"", " **** Cannot read the run option and its angles in run.par (end of file)",
        " **** Line 2 holds 2 of the 3 values of the run option and its angles; the others "
        "were looked for on the lines after it"}},
      {"999,1010\n2\n216\n-1\n25\n1\n20\n80\n10\n5\n50\nwell.wai\n0\nX\n",
       {"", " **** Cannot read THICK and its two cutoffs in run.par (line 12)",
        " **** Line 10 holds 1 of the 3 values of THICK and its two cutoffs; the others were "
        "looked for on the lines after it"}},
      // ... also when the values it took from them make a later group fail.
      {"999\n1\n216\nwell.wai\n0\nX\n",
       {"", " **** ERROR: Unknown option ****", " **** Run option 216 in run.par (line 3)",
        " **** Line 1 holds 1 of the 2 values of the depth window; the others were read from "
        "the lines after it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ReadOutcome o = read_text(c.text);
    EXPECT_EQ(stop_lines(o), c.lines);
    if (const Stop* s = std::get_if<Stop>(&o.result)) {
      // Every bad-input stop waits for Enter and exits with kExitBadInput.
      EXPECT_TRUE(s->pause);
      EXPECT_EQ(s->exit_status, kExitBadInput);
    }
  }
}

// 512 characters are accepted and 513 stop the read; a lone "," gives an empty value and so no
// blanking file.
TEST(ParameterFile, BlankingNameFitsTheEngineField) {
  // A breakout run (option 3) whose twelve records end with the channel, so the blanking name is
  // record 13.
  const std::string head = "999,1010\n3\n216\n-1\n25\n1\n0.1\n0.5\n0.1\nwell.wai\n0\nX\n";
  const std::string fits(512, 'b');
  EXPECT_EQ(params(read_text(head + fits + "\n")).blanking_file, fits);
  const ReadOutcome o = read_text(head + fits + "b\n");
  EXPECT_EQ(stop_lines(o),
            (std::vector<std::string>{
                "", " **** Blanking file name longer than 512 characters in run.par (line 13)"}));
  // An empty value is no blanking file.
  EXPECT_FALSE(params(read_text(head + ",\n")).blanking_file.has_value());
}

// The second argument is false for a batch run and true for an interactive one. Both output
// streams share one console, so prompts and messages land in a single string.
TEST(ParameterFile, ObtainReadsCreatesOrStops) {
  TempDir dir;
  // Names are used whole: a long name in a folder with a '.' in it.
  const std::string folder = "runs.2024/" + std::string(250, 'p');
  std::filesystem::create_directories(folder);
  const std::string name = folder + "/destriping.params";
  write_file(name, "999.0,1010.0\n1\n216\nwell.wai\n0\nX\n");

  // Empty answers: any prompt would meet the end of input.
  std::istringstream no_answers;
  std::ostringstream console;
  auto read = obtain_run_parameters(name, false, no_answers, console, console);
  ASSERT_TRUE(std::holds_alternative<RunParameters>(read));
  EXPECT_EQ(console.str(), "\n\n DE-STRIPING THE SCAN\n");

  // Batch run: a missing file stops with the two lines that name it.
  console.str("");
  auto missing = obtain_run_parameters("nosuch.par", false, no_answers, console, console);
  ASSERT_TRUE(std::holds_alternative<Stop>(missing));
  const Stop& s = std::get<Stop>(missing);
  // A batch stop leaves lines empty and puts its message in report_lines, with kExitStopped rather
  // than kExitBadInput, and creates no file.
  EXPECT_TRUE(s.lines.empty());
  EXPECT_EQ(s.report_lines, (std::vector<std::string>{
                                "", " **** Parameter file must already exist in batch mode:",
                                " **** Cannot open nosuch.par", ""}));
  EXPECT_TRUE(s.pause);
  EXPECT_EQ(s.exit_status, kExitStopped);
  EXPECT_EQ(console.str(), "");  // no prompt
  EXPECT_FALSE(std::filesystem::exists("nosuch.par"));

  // Interactive run: a folder of that name is not a file to read, nor one to replace.
  std::filesystem::create_directory("taken.par");
  // Even when interactive, a directory under the name is neither read nor replaced by a new
  // parameter file; the stop only says it cannot be opened.
  auto folder_stop = obtain_run_parameters("taken.par", true, no_answers, console, console);
  ASSERT_TRUE(std::holds_alternative<Stop>(folder_stop));
  EXPECT_EQ(std::get<Stop>(folder_stop).lines,
            (std::vector<std::string>{"", " **** Cannot open taken.par"}));
  EXPECT_TRUE(std::filesystem::is_directory("taken.par"));
}

}  // namespace
}  // namespace corvanta
