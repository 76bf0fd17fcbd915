#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/parameter_file.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using testing::read_file;
using testing::read_lines;
using testing::TempDir;
using testing::write_file;

const std::string kMenu =
    "\n"
    " Enter 1 for de-striping\n"
    " Enter 2 for sinusoid picking\n"
    " Enter 3 for breakout picking\n"
    " Enter 4 for sharpening\n"
    " Enter 5 for de-striping + sharpening \n"
    " Enter 6 for unscoring \n";
const std::string kUnknown = "\n **** ERROR: Unknown option ****\n";
const std::string kDepths = "\n Enter minimum,maximum depths (m) for Corvanta interp: \n";
const std::string kDiameter = "\n Enter borehole diameter (mm): \n";
const std::string kScanName = "\n Define the scanfile name (WellCAD .wai, .wax, or .wag): \n";
const std::string kPolarity =
    "\n Enter -1 for low amplitude events \n Enter 1 for high amplitude events: \n";
const std::string kAmpmin =
    "\n Define minimum acceptable amplitude, AMPMIN \n"
    " AMPMIN is percentage of scan maximum value\n"
    " Enter AMPMIN (include % symbol): \n";
const std::string kFden =
    "\n Define maximum acceptable event frequency, F_DEN \n"
    " F_DEN is expressed as number per m \n"
    " Enter F_DEN: \n";
const std::string kBlankingAsk = "\n Define a blanking file (Y/N)? \n";

struct Dialogue {
  OrStop<RunParameters> result;
  std::string console;
};

Dialogue run_dialogue(const std::string& answers, const std::string& name = "new.par") {
  std::istringstream in(answers);
  std::ostringstream out;
  auto result = create_parameter_file(name, in, out);
  return {std::move(result), out.str()};
}

RunParameters answered(const Dialogue& d) {
  if (const Stop* s = std::get_if<Stop>(&d.result)) {
    ADD_FAILURE() << "unexpected stop: " << (s->lines.size() > 1 ? s->lines[1] : "");
    return {};
  }
  return std::get<RunParameters>(d.result);
}

// The file the dialogue wrote, read back as a later run would.
RunParameters read_back(const std::string& name) {
  std::ifstream file(name);
  std::ostringstream console;
  auto r = read_parameter_file(file, name, console);
  if (!std::holds_alternative<RunParameters>(r)) {
    ADD_FAILURE() << "file written by the dialogue does not read back";
    return {};
  }
  return std::get<RunParameters>(r);
}

void expect_same(const RunParameters& a, const RunParameters& b) {
  EXPECT_EQ(a.ZMIN, b.ZMIN);
  EXPECT_EQ(a.ZMAX, b.ZMAX);
  EXPECT_EQ(a.IOPT, b.IOPT);
  EXPECT_EQ(a.run_code, b.run_code);
  EXPECT_EQ(a.ANGC, b.ANGC);
  EXPECT_EQ(a.ANGS, b.ANGS);
  EXPECT_EQ(a.WHEAD, b.WHEAD);
  EXPECT_EQ(a.WSHLD, b.WSHLD);
  EXPECT_EQ(a.DIAM, b.DIAM);
  EXPECT_EQ(a.IAMP, b.IAMP);
  EXPECT_EQ(a.AMPMIN, b.AMPMIN);
  EXPECT_EQ(a.F_DEN, b.F_DEN);
  EXPECT_EQ(a.trial_min, b.trial_min);
  EXPECT_EQ(a.trial_max, b.trial_max);
  EXPECT_EQ(a.trial_inc, b.trial_inc);
  EXPECT_EQ(a.THICK, b.THICK);
  EXPECT_EQ(a.cutoffs_given, b.cutoffs_given);
  EXPECT_EQ(a.strong_cutoff, b.strong_cutoff);
  EXPECT_EQ(a.moderate_cutoff, b.moderate_cutoff);
  EXPECT_EQ(a.APPMAX, b.APPMAX);
  EXPECT_EQ(a.scan_file, b.scan_file);
  EXPECT_EQ(a.ICOLOR, b.ICOLOR);
  EXPECT_EQ(a.CHANNEL, b.CHANNEL);
  EXPECT_EQ(a.blanking_file, b.blanking_file);
}

TEST(ParameterDialogue, DestripingAfterARejectedOption) {
  TempDir dir;
  const Dialogue d = run_dialogue("999.0,1010.0\n9\n\n1\n216\nwell.wai\n");
  const RunParameters p = answered(d);
  EXPECT_EQ(d.console, kDepths + kMenu + kUnknown + kMenu + kDiameter + kScanName);
  EXPECT_EQ(p.IOPT, 1);
  EXPECT_EQ(p.run_code, 3);
  EXPECT_EQ(p.scan_file, "well.wai");
  EXPECT_EQ(p.ICOLOR, 0);
  EXPECT_EQ(p.CHANNEL, 'X');
  // Six value records: groups 1, 2, 3, 10, 11 and 12.
  EXPECT_EQ(read_lines("new.par"), (std::vector<std::string>{" 999.0 1010.0", " 1", " 216.0",
                                                              " well.wai", " 0", " X"}));
  expect_same(read_back("new.par"), p);
}

TEST(ParameterDialogue, SinusoidPickingWithCutoffsAndBlanking) {
  TempDir dir;
  const Dialogue d = run_dialogue(
      "999,1010\n2\n216\n5\n-1\n5%\n2.0\n20\n80\n10\n2.0\n60,30\n50\n"
      "/data/well.wai\ny\nblank.txt\n");
  const RunParameters p = answered(d);
  EXPECT_EQ(d.console,
            kDepths + kMenu + kDiameter + kPolarity + kUnknown + kPolarity + kAmpmin + kFden +
                "\n"
                " Define minimum core angle (deg): \n"
                " Define maximum core angle (deg): \n"
                " Define core angle increment (deg): \n"
                "\n"
                " Define minimum TRUE thickness considered \"thick\" (mm): \n"
                "\n"
                " Enter high continuity cutoff (%), moderate continuity cutoff (%):\n"
                "\n"
                " Define maximum APPARENT thickness to be picked (mm):\n" +
                kScanName + kBlankingAsk + "\n Enter blanking file name: \n");
  EXPECT_EQ(p.IAMP, -1);
  EXPECT_EQ(p.AMPMIN, 25.0f);
  EXPECT_EQ(p.APPMAX, 0.05f);
  EXPECT_EQ(p.scan_file, "/data/well.wai");
  EXPECT_EQ(p.blanking_file, "blank.txt");
  // AMPMIN is written as its number, APPMAX in millimetres.
  EXPECT_EQ(read_lines("new.par"),
            (std::vector<std::string>{" 999.0 1010.0", " 2", " 216.0", " -1", " 25.0", " 2.0",
                                      " 20.0", " 80.0", " 10.0", " 2.0 60.0 30.0", " 50.0",
                                      " /data/well.wai", " 0", " X", " blank.txt"}));
  expect_same(read_back("new.par"), p);
}

TEST(ParameterDialogue, BreakoutPickingOfAColourScan) {
  TempDir dir;
  const Dialogue d = run_dialogue(
      "999 1010\n3\n216\n1\n12\n1.5\n0.05\n0.5\n0.05\n\"my scans/well.wag\"\nG\nN\n");
  const RunParameters p = answered(d);
  EXPECT_EQ(d.console, kDepths + kMenu + kDiameter + kPolarity + kAmpmin + kFden +
                           "\n"
                           " Define minimum breakout length (m): \n"
                           " Define maximum breakout length (m): \n"
                           " Define breakout length increment (m): \n" +
                           kScanName +
                           "\n Define the RGB channel to be processed\n"
                           " Enter R, G, B, or A where A is sqrt(R*R+G*G+B*B): \n" +
                           kBlankingAsk);
  EXPECT_EQ(p.run_code, -1);
  EXPECT_EQ(p.scan_file, "my scans/well.wag");
  EXPECT_EQ(p.ICOLOR, 1);
  EXPECT_EQ(p.CHANNEL, 'G');
  EXPECT_FALSE(p.blanking_file.has_value());
  // A name with a blank is quoted so that it reads back whole.
  EXPECT_EQ(read_lines("new.par"),
            (std::vector<std::string>{" 999.0 1010.0", " 3", " 216.0", " 1", " 12.0", " 1.5",
                                      " 0.05", " 0.5", " 0.05", " \"my scans/well.wag\"", " 1",
                                      " G"}));
  expect_same(read_back("new.par"), p);
}

TEST(ParameterDialogue, OptionsWithAnglesReadBack) {
  struct Case {
    const char* answers;
    const char* prompt;
    const char* group2;
  };
  const Case cases[] = {
      {"-6\n-6, 10, 20\n", " Enter -6, ANGC, ANGS for unscoring: \n", " -6 10.0 20.0"},
      {"7\n7,30,40,50,100\n", " Enter 7, ANGC, ANGS, WHEAD, WSHLD for unscore & high-cut: \n",
       " 7 30.0 40.0 50.0 100.0"},
      // Another option given with the values is a slip: the menu comes again.
      {"-6\n3, 10, 20\n-6\n-6 10 20\n",
       " Enter -6, ANGC, ANGS for unscoring: \n",
       " -6 10.0 20.0"},
      {"-7\n-6\n-6 10 20\n", " Enter -6, ANGC, ANGS for unscoring: \n", " -6 10.0 20.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    TempDir dir;
    const Dialogue d = run_dialogue("999,1010\n" + std::string(c.answers) + "216\nwell.wax\n");
    const RunParameters p = answered(d);
    EXPECT_NE(d.console.find(c.prompt), std::string::npos);
    const std::vector<std::string> lines = read_lines("new.par");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], c.group2);
    expect_same(read_back("new.par"), p);
  }
  // The slip cases show the menu twice.
  TempDir dir;
  const Dialogue d = run_dialogue("999,1010\n-6\n3, 10, 20\n-6\n-6 10 20\n216\nwell.wax\n");
  EXPECT_EQ(d.console, kDepths + kMenu + " Enter -6, ANGC, ANGS for unscoring: \n" + kUnknown +
                           kMenu + " Enter -6, ANGC, ANGS for unscoring: \n" + kDiameter +
                           kScanName);
}

TEST(ParameterDialogue, EndOfInputLeavesNoFile) {
  TempDir dir;
  const char* partial[] = {"", "999,1010\n", "999,1010\nx\nx\n", "999,1010\n2\n216\n0\n",
                           "999,1010\n2\n216\n1\n5%\n1\n20\n80\n10\n2\n",
                           "999,1010\n3\n216\n1\n5%\n1\n0.1\n0.5\n0.1\nwell.wai\n"};
  for (const char* answers : partial) {
    SCOPED_TRACE(answers);
    const Dialogue d = run_dialogue(answers);
    ASSERT_TRUE(std::holds_alternative<Stop>(d.result));
    const Stop& s = std::get<Stop>(d.result);
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[1].rfind(" **** End of input before ", 0), 0u) << s.lines[1];
    EXPECT_FALSE(std::filesystem::exists("new.par"));
  }
  const Dialogue bad = run_dialogue("999,1010\n1\nwide\n");
  ASSERT_TRUE(std::holds_alternative<Stop>(bad.result));
  EXPECT_EQ(std::get<Stop>(bad.result).lines,
            (std::vector<std::string>{"", " **** Cannot read the borehole diameter from the console"}));
  EXPECT_FALSE(std::filesystem::exists("new.par"));
  // No depth windows, and so no pick capacity, follow from a frequency of 0.
  const Dialogue no_events = run_dialogue("999,1010\n3\n216\n-1\n5%\n0\n");
  ASSERT_TRUE(std::holds_alternative<Stop>(no_events.result));
  EXPECT_EQ(std::get<Stop>(no_events.result).lines,
            (std::vector<std::string>{
                "", " **** F_DEN must be a positive number of events per metre, not 0.0"}));
  EXPECT_FALSE(std::filesystem::exists("new.par"));
}

TEST(ParameterDialogue, NeverReplacesAFile) {
  TempDir dir;
  write_file("new.par", "keep me\n");
  const Dialogue d = run_dialogue("999,1010\n1\n216\nwell.wai\n");
  ASSERT_TRUE(std::holds_alternative<Stop>(d.result));
  EXPECT_EQ(std::get<Stop>(d.result).lines,
            (std::vector<std::string>{"", " **** Problem creating parameter file: new.par"}));
  EXPECT_EQ(read_file("new.par"), "keep me\n");
}

TEST(ParameterDialogue, InteractiveRunCreatesAMissingFile) {
  TempDir dir;
  std::istringstream answers("999,1010\n4\n216\nwell.wai\n");
  std::ostringstream console;
  auto r = obtain_run_parameters("made.par", true, answers, console, console);
  ASSERT_TRUE(std::holds_alternative<RunParameters>(r));
  EXPECT_EQ(console.str().find("SHARPENING"), std::string::npos);  // no title for a new file
  EXPECT_EQ(read_lines("made.par").size(), 6u);
  // The next run reads it, title and all.
  console.str("");
  auto again = obtain_run_parameters("made.par", true, answers, console, console);
  ASSERT_TRUE(std::holds_alternative<RunParameters>(again));
  EXPECT_EQ(console.str(), "\n\n SHARPENING THE SCAN\n");
}

}  // namespace
}  // namespace corvanta
