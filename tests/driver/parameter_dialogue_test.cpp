/*
 * Tests the dialogue that builds a parameter file. create_parameter_file reads the answers from a
 * stream, writes each question to the console stream and each refusal or note to the error stream,
 * and returns either the RunParameters or a Stop. Each test types a set of answers and compares
 * the exact sequence of questions and error lines. It then checks the written file record by
 * record and reads it back with read_parameter_file, which must give the same parameters. The last
 * tests check that an early end of input or an existing file stops the dialogue, and that
 * obtain_run_parameters asks only when the file is missing.
 */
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

// The run option menu as printed. The blanks at the ends of items 5 and 6 belong to the expected
// text, because consoles are compared byte for byte.
const std::string kMenu =
    "\n"
    " Enter 1 for de-striping\n"
    " Enter 2 for sinusoid picking\n"
    " Enter 3 for breakout picking\n"
    " Enter 4 for sharpening\n"
    " Enter 5 for de-striping + sharpening \n"
    " Enter 6 for unscoring \n";
// Printed after a menu or polarity answer that is not taken, before the question is shown again.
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
const std::string kMinAngle = "\n Define minimum core angle (deg): \n";
// The maximum angle and increment questions have no leading empty line, so the three core angle
// questions print as one block.
const std::string kMaxAngle = " Define maximum core angle (deg): \n";
const std::string kAngleStep = " Define core angle increment (deg): \n";
const std::string kThick = "\n Define minimum TRUE thickness considered \"thick\" (mm): \n";
const std::string kContinuity =
    "\n Enter high continuity cutoff (%), moderate continuity cutoff (%):\n";
const std::string kAppmax = "\n Define maximum APPARENT thickness to be picked (mm):\n";
const std::string kBlankingAsk = "\n Define a blanking file (Y/N)? \n";
const std::string kBlankingName = "\n Enter blanking file name: \n";

// A dialogue's result together with everything it wrote to the console and error streams.
struct Dialogue {
  OrStop<RunParameters> result;
  std::string console;
  std::string errors;
};

// The answers come as text of newline-ended lines. The file name defaults to new.par, which the
// later checks read.
Dialogue run_dialogue(const std::string& answers, const std::string& name = "new.par") {
  std::istringstream in(answers);
  std::ostringstream out;
  std::ostringstream err;
  auto result = create_parameter_file(name, in, out, err);
  return {std::move(result), out.str(), err.str()};
}

// Ends each answer with a newline, so an empty string becomes an empty line that the dialogue sees
// as no answer.
std::string lines_of(const std::vector<std::string>& answers) {
  std::string text;
  for (const std::string& a : answers) text += a + "\n";
  return text;
}

// A Stop is reported as a test failure showing its second line, which holds the reason. Default
// parameters are returned so the later comparisons fail instead of std::get throwing.
RunParameters answered(const Dialogue& d) {
  if (const Stop* s = std::get_if<Stop>(&d.result)) {
    ADD_FAILURE() << "unexpected stop: " << (s->lines.size() > 1 ? s->lines[1] : "");
    return {};
  }
  return std::get<RunParameters>(d.result);
}

// The file the dialogue wrote, read back as a later run would.
RunParameters read_back(const std::string& name) {
  // The console output of the reading is captured and dropped.
  std::ifstream file(name);
  std::ostringstream console;
  auto r = read_parameter_file(file, name, console);
  if (!std::holds_alternative<RunParameters>(r)) {
    ADD_FAILURE() << "file written by the dialogue does not read back";
    return {};
  }
  return std::get<RunParameters>(r);
}

// Compares field by field so that a failure names the field that differs.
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
  write_file("well.wai", "");
  // An empty line is no answer: the menu comes again, without a word.
  const Dialogue d = run_dialogue("999.0,1010.0\n9\n\n1\n216\nwell.wai\n");
  const RunParameters p = answered(d);
  EXPECT_EQ(d.console, kDepths + kMenu + kUnknown + kMenu + kMenu + kDiameter + kScanName);
  EXPECT_EQ(d.errors, "");
  EXPECT_EQ(p.IOPT, 1);
  EXPECT_EQ(p.run_code, 3);
  EXPECT_EQ(p.scan_file, "well.wai");
  EXPECT_EQ(p.ICOLOR, 0);
  // A .wai scan gives ICOLOR 0 and channel X without asking for a channel.
  EXPECT_EQ(p.CHANNEL, 'X');
  // Six value records: groups 1, 2, 3, 10, 11 and 12.
  EXPECT_EQ(read_lines("new.par"), (std::vector<std::string>{" 999.0 1010.0", " 1", " 216.0",
                                                              " well.wai", " 0", " X"}));
  expect_same(read_back("new.par"), p);
}

TEST(ParameterDialogue, SinusoidPickingWithCutoffsAndBlanking) {
  TempDir dir;
  std::filesystem::create_directory("data");
  write_file("data/well.wai", "");
  write_file("blank.txt", "Blanked\nintervals\n1001.00,1001.20\n");
  // Polarity 5 is refused once, then -1 is taken. The apparent thickness answered as 50 (mm) is
  // kept as 0.05, while the file keeps 50.0.
  const Dialogue d = run_dialogue(
      "999,1010\n2\n216\n5\n-1\n5%\n2.0\n20\n80\n10\n2.0\n60,30\n50\n"
      "data/well.wai\ny\nblank.txt\n");
  const RunParameters p = answered(d);
  EXPECT_EQ(d.console, kDepths + kMenu + kDiameter + kPolarity + kUnknown + kPolarity + kAmpmin +
                           kFden + kMinAngle + kMaxAngle + kAngleStep + kThick + kContinuity +
                           kAppmax + kScanName + kBlankingAsk + kBlankingName);
  // The AMPMIN note goes to the error stream, not the console, and follows the polarity refusal.
  EXPECT_EQ(d.errors,
            " **** The event polarity must be -1 (low amplitude events) or 1 (high amplitude "
            "events), not 5\n"
            " AMPMIN 5% = 25.0 on the -500 to +500 scale (5.0% of full scale)\n");
  EXPECT_EQ(p.IAMP, -1);
  EXPECT_EQ(p.AMPMIN, 25.0f);
  EXPECT_EQ(p.APPMAX, 0.05f);
  EXPECT_EQ(p.scan_file, "data/well.wai");
  EXPECT_EQ(p.blanking_file, "blank.txt");
  // AMPMIN is written as typed, APPMAX in millimetres.
  EXPECT_EQ(read_lines("new.par"),
            (std::vector<std::string>{" 999.0 1010.0", " 2", " 216.0", " -1", " 5%", " 2.0",
                                      " 20.0", " 80.0", " 10.0", " 2.0 60.0 30.0", " 50.0",
                                      " data/well.wai", " 0", " X", " blank.txt"}));
  expect_same(read_back("new.par"), p);
}

TEST(ParameterDialogue, BreakoutPickingOfAColourScan) {
  TempDir dir;
  std::filesystem::create_directory("my scans");
  write_file("my scans/well.wag", "");
  // Breakout picking asks for lengths in metres in place of core angles. The .wag scan brings the
  // RGB channel question, and the quoted name keeps its blank. "N" skips the blanking file name
  // question.
  const Dialogue d = run_dialogue(
      "999 1010\n3\n216\n1\n12\n1.5\n0.05\n0.5\n0.05\n\"my scans/well.wag\"\ng\nN\n");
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
  // Option 3 gives run_code -1, where option 1 above gave 3.
  EXPECT_EQ(p.run_code, -1);
  EXPECT_EQ(p.AMPMIN, 12.0f);
  EXPECT_EQ(p.scan_file, "my scans/well.wag");
  EXPECT_EQ(p.ICOLOR, 1);
  EXPECT_EQ(p.CHANNEL, 'G');  // typed in lower case
  EXPECT_FALSE(p.blanking_file.has_value());
  // A name with a blank is quoted so that it reads back whole.
  EXPECT_EQ(read_lines("new.par"),
            (std::vector<std::string>{" 999.0 1010.0", " 3", " 216.0", " 1", " 12", " 1.5",
                                      " 0.05", " 0.5", " 0.05", " \"my scans/well.wag\"", " 1",
                                      " G"}));
  expect_same(read_back("new.par"), p);
}

TEST(ParameterDialogue, OptionsWithAnglesReadBack) {
  struct Case {
    const char* answers;
    const char* prompt;
    const char* group2;
    const char* errors;
  };
  // Options -6 and 7 ask next for a line that repeats the option followed by its values. The
  // errors field is the exact text expected on the error stream.
  const Case cases[] = {
      {"-6\n-6, 10, 20\n", " Enter -6, ANGC, ANGS for unscoring: \n", " -6 10.0 20.0", ""},
      {"7\n7,30,40,50,100\n", " Enter 7, ANGC, ANGS, WHEAD, WSHLD for unscore & high-cut: \n",
       " 7 30.0 40.0 50.0 100.0", ""},
      // Another option given with the values is a slip: the menu comes again.
      {"-6\n3, 10, 20\n-6\n-6 10 20\n", " Enter -6, ANGC, ANGS for unscoring: \n",
       " -6 10.0 20.0", ""},
      {"-7\n-6\n-6 10 20\n", " Enter -6, ANGC, ANGS for unscoring: \n", " -6 10.0 20.0", ""},
      // Values that are no numbers ask for the line again, the option kept.
      {"7\n7,30,1e50,50,100\n7,30,40,50mm,100\n7,30,40,50,100\n",
       " Enter 7, ANGC, ANGS, WHEAD, WSHLD for unscore & high-cut: \n", " 7 30.0 40.0 50.0 100.0",
       " **** ANGS 1e50 is too large\n **** WHEAD \"50mm\" is not a number\n"},
      // A line with fewer or more values than its option takes, or a bad one
      // among too few, is refused at once; an empty line asks again.
      {"-6\n-6,10\n\n-6,10,20,30\n-6,x\n-6,10,20\n", " Enter -6, ANGC, ANGS for unscoring: \n",
       " -6 10.0 20.0",
       " **** Three values are expected (-6, ANGC and ANGS), not 2\n"
       " **** Three values are expected (-6, ANGC and ANGS), not 4\n"
       " **** ANGC \"x\" is not a number\n"},
      // The menu takes the option alone.
      {"-6,10,20\n-6\n-6,10,20\n", " Enter -6, ANGC, ANGS for unscoring: \n", " -6 10.0 20.0",
       " **** One value is expected (the run option), not 3; -6 and 7 ask for their values "
       "next\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    TempDir dir;
    write_file("well.wax", "");
    // The depth line and the answers after the option are the same in every case, and the .wax
    // scan adds no channel question.
    const Dialogue d = run_dialogue("999,1010\n" + std::string(c.answers) + "216\nwell.wax\n");
    const RunParameters p = answered(d);
    EXPECT_NE(d.console.find(c.prompt), std::string::npos);
    EXPECT_EQ(d.errors, c.errors);
    const std::vector<std::string> lines = read_lines("new.par");
    // These options write six records: depths, option line, diameter, scan name, ICOLOR and
    // channel.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], c.group2);
    expect_same(read_back("new.par"), p);
  }
  TempDir dir;
  write_file("well.wax", "");
  // The slip shows the menu twice.
  const Dialogue d = run_dialogue("999,1010\n-6\n3, 10, 20\n-6\n-6 10 20\n216\nwell.wax\n");
  // Trace: -6 brings its prompt, and "3, 10, 20" is refused with kUnknown and the menu. The second
  // -6 brings the prompt again, and its values are taken.
  EXPECT_EQ(d.console, kDepths + kMenu + " Enter -6, ANGC, ANGS for unscoring: \n" + kUnknown +
                           kMenu + " Enter -6, ANGC, ANGS for unscoring: \n" + kDiameter +
                           kScanName);
  // Unusable values ask for the same line again, without the menu.
  const Dialogue again = run_dialogue("999,1010\n-6\n-6,x,20\n-6,10,20\n216\nwell.wax\n");
  // The value "x" is refused with only the prompt repeated, with no kUnknown and no menu.
  EXPECT_EQ(again.console, kDepths + kMenu + " Enter -6, ANGC, ANGS for unscoring: \n" +
                               " Enter -6, ANGC, ANGS for unscoring: \n" + kDiameter + kScanName);
}

// A mistake at every question of a sinusoid picking run: each gets one line
// on the error stream saying why, the question comes again, and the answers
// given before it are kept.
TEST(ParameterDialogue, EveryQuestionAsksAgain) {
  TempDir dir;
  std::filesystem::create_directory("scans");
  write_file("scans/well.wai", "");
  write_file("blank.txt", "Blanked\nintervals\n1001.00,1001.20\n");
  // Rejected and accepted answers are in question order. The tab and carriage return inside quotes
  // are rejected as control characters, and the error text shows them as '?'.
  const std::vector<std::string> answers = {
      "top,bottom", "1010,999", "999,1010",          // depths
      "2",                                           // option
      "50mm", "0", "216",                            // diameter
      "x", "1",                                      // polarity
      "five%", "1e50%", "5%",                        // AMPMIN
      "nan", "0", "2",                               // F_DEN
      "1e39", "20", "10", "80", ",", "10",           // core angles
      "50mm", "2",                                   // thickness
      "60,x", "60,30",                               // cutoffs
      "1e50", "50",                                  // apparent thickness
      "nosuch.wai", "scans", "\"a\tb.wai\"", "scans/well.wai",
      "y", "\"bl\rank.txt\"", "nosuch.txt", "blank.txt"};
  const Dialogue d = run_dialogue(lines_of(answers));
  const RunParameters p = answered(d);
  // Each refused answer prints its question once more. Only the polarity refusal adds kUnknown,
  // and "y" is taken at once, so the blanking question prints a single time.
  EXPECT_EQ(d.console, kDepths + kDepths + kDepths + kMenu + kDiameter + kDiameter + kDiameter +
                           kPolarity + kUnknown + kPolarity + kAmpmin + kAmpmin + kAmpmin + kFden +
                           kFden + kFden + kMinAngle + kMinAngle + kMaxAngle + kMaxAngle +
                           kAngleStep + kAngleStep + kThick + kThick + kContinuity + kContinuity +
                           kAppmax + kAppmax + kScanName + kScanName + kScanName + kScanName +
                           kBlankingAsk + kBlankingName + kBlankingName + kBlankingName);
  // One error line per refusal, in the order typed. The AMPMIN note falls where the "5%" answer
  // was taken, between the AMPMIN and F_DEN refusals.
  EXPECT_EQ(d.errors,
            " **** The minimum depth \"top\" is not a number\n"
            " **** The minimum depth 1010.0 is greater than the maximum depth 999.0\n"
            " **** The borehole diameter \"50mm\" is not a number\n"
            " **** The borehole diameter must be above 0 mm, not 0.0\n"
            " **** The event polarity must be -1 (low amplitude events) or 1 (high amplitude "
            "events), not \"x\"\n"
            " **** AMPMIN \"five%\" is not a number\n"
            " **** AMPMIN 1e50% is too large\n"
            " AMPMIN 5% = 25.0 on the -500 to +500 scale (5.0% of full scale)\n"
            " **** F_DEN \"nan\" is not a number\n"
            " **** F_DEN must be above 0 events per metre, not 0.0\n"
            " **** The minimum core angle 1e39 is too large\n"
            " **** The maximum core angle 10.0 is below the minimum core angle 20.0\n"
            " **** The core angle increment is missing\n"
            " **** The minimum true thickness considered thick \"50mm\" is not a number\n"
            " **** The moderate continuity cutoff \"x\" is not a number\n"
            " **** The maximum apparent thickness 1e50 is too large\n"
            " **** The scan file \"nosuch.wai\" does not exist\n"
            " **** The scan file \"scans\" is not a file\n"
            " **** The scan file name \"a?b.wai\" holds a control character\n"
            " **** The blanking file name \"bl?ank.txt\" holds a control character\n"
            " **** The blanking file \"nosuch.txt\" cannot be used: No such file or directory\n");
  EXPECT_EQ(read_lines("new.par"),
            (std::vector<std::string>{" 999.0 1010.0", " 2", " 216.0", " 1", " 5%", " 2.0",
                                      " 20.0", " 80.0", " 10.0", " 2.0 60.0 30.0", " 50.0",
                                      " scans/well.wai", " 0", " X", " blank.txt"}));
  expect_same(read_back("new.par"), p);
}

// Answers a file could not hold or a later run could not use, and answers
// of another number of values than the question takes, are refused at the
// prompt: one line on the error stream says why (an empty line needs no
// word), the question comes again, and nothing typed is taken for the next
// question. The answer that follows is taken and the file reads back to it.
TEST(ParameterDialogue, RefusedAnswersLeaveAFileThatReadsBack) {
  // A complete sinusoid picking run with a blanking file, one answer for each question in
  // questions.
  const std::vector<std::string> base = {"999,1010", "2",  "216",   "-1",     "5%",
                                         "2",        "20", "80",    "10",     "2",
                                         "60,30",    "50", "well.wai", "y", "blank.txt"};
  // The console's question for each answer of `base`.
  const std::vector<std::string> questions = {
      kDepths,   kMenu,  kDiameter,   kPolarity, kAmpmin,   kFden,        kMinAngle,    kMaxAngle,
      kAngleStep, kThick, kContinuity, kAppmax,   kScanName, kBlankingAsk, kBlankingName};
  // Positions in base and questions, used as the place where a bad answer is put in.
  enum { kDepthAt = 0, kOptionAt = 1, kDiamAt = 2, kPolarityAt = 3, kAmpAt = 4, kFdenAt = 5,
         kMinAt = 6, kMaxAt = 7, kIncAt = 8, kThickAt = 9, kCutAt = 10, kAppAt = 11, kScanAt = 12,
         kYesAt = 13, kBlankAt = 14 };
  struct Case {
    int at;  // the answer is given before base[at]
    std::string bad;
    std::string why;  // "": none
    // Set for the polarity answers, which print kUnknown before the question comes again.
    bool unknown = false;  // the menu's own line comes first
  };
  const std::string two_depths =
      " **** Two values are expected (the minimum depth and the maximum depth), not ";
  const std::string two_cutoffs = " **** Two values are expected (the high continuity cutoff and "
                                  "the moderate continuity cutoff), not ";
  // Appended to the error for a name split at a blank into two values.
  const std::string quote = "; a name that holds blanks or commas goes in quotes";
  const Case cases[] = {
      {kDepthAt, "1e50,1010", " **** The minimum depth 1e50 is too large"},
      {kDepthAt, "999,NaN", " **** The maximum depth \"NaN\" is not a number"},
      // A line of one value is never completed from the next line.
      {kDepthAt, "abc", " **** The minimum depth \"abc\" is not a number"},
      {kDepthAt, "999", two_depths + "1"},
      {kDepthAt, "999,1010,1020", two_depths + "3"},
      {kDepthAt, "999 1010m", " **** The maximum depth \"1010m\" is not a number"},
      {kDepthAt, "", ""},
      {kDepthAt, "  \t", ""},
      {kOptionAt, "", ""},
      {kOptionAt, "2 5",
       " **** One value is expected (the run option), not 2; -6 and 7 ask for their values next"},
      {kDiamAt, "-216", " **** The borehole diameter must be above 0 mm, not -216.0"},
      {kDiamAt, "inf", " **** The borehole diameter \"inf\" is not a number"},
      {kDiamAt, "6,30,10", " **** One value is expected (the borehole diameter), not 3"},
      {kDiamAt, "", ""},
      {kPolarityAt, "0",
       " **** The event polarity must be -1 (low amplitude events) or 1 (high amplitude events), "
       "not 0",
       true},
      {kPolarityAt, "-1.0",
       " **** The event polarity must be -1 (low amplitude events) or 1 (high amplitude events), "
       "not \"-1.0\"",
       true},
      {kPolarityAt, "-1 1", " **** One value is expected (the event polarity), not 2"},
      {kPolarityAt, "", ""},
      {kAmpAt, "1e38%", " **** AMPMIN 1e38% is too large"},
      {kAmpAt, "5%%", " **** AMPMIN \"5%%\" is not a number"},
      {kAmpAt, "5 %", " **** One value is expected (AMPMIN), not 2"},
      {kFdenAt, "1e50", " **** F_DEN 1e50 is too large"},
      {kMinAt, "-1e50", " **** The minimum core angle -1e50 is too large"},
      {kMaxAt, "80 90", " **** One value is expected (the maximum core angle), not 2"},
      {kIncAt, "NaN", " **** The core angle increment \"NaN\" is not a number"},
      {kThickAt, "1e39", " **** The minimum true thickness considered thick 1e39 is too large"},
      {kCutAt, "1e40,30", " **** The high continuity cutoff 1e40 is too large"},
      {kCutAt, "x", " **** The high continuity cutoff \"x\" is not a number"},
      {kCutAt, "60", two_cutoffs + "1"},
      {kCutAt, "60,30,10", two_cutoffs + "3"},
      {kAppAt, "50mm", " **** The maximum apparent thickness \"50mm\" is not a number"},
      {kScanAt, std::string("well\0.wai", 9),
       " **** The scan file name \"well?.wai\" holds a control character"},
      {kScanAt, "\"well.wai\r\"", " **** The scan file name \"well.wai?\" holds a control character"},
      {kScanAt, "\"well\t.wai\"", " **** The scan file name \"well?.wai\" holds a control character"},
      {kScanAt, "WELL.WAI", " **** The scan file \"WELL.WAI\" does not exist"},
      {kScanAt, "my well.wai", " **** One value is expected (the scan file name), not 2" + quote},
      {kYesAt, "maybe", " **** Answer Y or N, not \"maybe\""},
      {kYesAt, "yes", " **** Answer Y or N, not \"yes\""},
      {kYesAt, "y n", " **** One value is expected (Y or N), not 2"},
      {kYesAt, "", ""},
      {kBlankAt, std::string("bl\0ank.txt", 10),
       " **** The blanking file name \"bl?ank.txt\" holds a control character"},
      {kBlankAt, "\"blank\t.txt\"", " **** The blanking file name \"blank?.txt\" holds a control character"},
      {kBlankAt, std::string(513, 'b'), " **** The blanking file name is longer than 512 characters"},
      {kBlankAt, "", ""},
      {kBlankAt, "blank.txt blank.txt",
       " **** One value is expected (the blanking file name), not 2" + quote},
      // A run would not be made without the intervals the file names.
      {kBlankAt, "nosuch.txt",
       " **** The blanking file \"nosuch.txt\" cannot be used: No such file or directory"},
      {kBlankAt, "torn.txt",
       " **** The blanking file \"torn.txt\" cannot be used: line 3: \"x\" is not a depth"},
      {kBlankAt, "split.txt",
       " **** The blanking file \"split.txt\" cannot be used: line 4 holds 1 value, not two "
       "depths"},
      {kBlankAt, "three.txt",
       " **** The blanking file \"three.txt\" cannot be used: line 3 holds 3 values, not two "
       "depths"},
      {kBlankAt, "scans", " **** The blanking file \"scans\" cannot be used: not a file"},
  };
  // Printed once "5%" is taken. A refusal at AMPMIN or an earlier question comes before it, and a
  // later one comes after it.
  const std::string note = " AMPMIN 5% = 25.0 on the -500 to +500 scale (5.0% of full scale)\n";

  TempDir dir;
  write_file("well.wai", "");
  write_file("blank.txt", "Blanked\nintervals\n1001.00,1001.20\n");
  write_file("torn.txt", "Blanked\nintervals\n1001.00,x\n");
  write_file("split.txt", "Blanked\nintervals\n1001.0,1001.2\n1001.5\n");
  write_file("three.txt", "Blanked\nintervals\n1001.5,1001.7,1001.9\n");
  std::filesystem::create_directory("scans");
  // The run without mistakes gives the expected parameters and the exact bytes of the file that
  // every case must match.
  const Dialogue plain = run_dialogue(lines_of(base));
  const RunParameters expected = answered(plain);
  const std::string expected_file = read_file("new.par");
  std::string plain_console;
  for (const std::string& q : questions) plain_console += q;
  EXPECT_EQ(plain.console, plain_console);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad + " before " + base[size_t(c.at)]);
    // Removed before each case because the dialogue refuses to replace an existing file, as
    // NeverReplacesAFile shows.
    std::filesystem::remove("new.par");
    std::vector<std::string> answers = base;
    // For example, at kDiamAt the answers become "999,1010", "2", the bad answer, then "216" and
    // the rest of base.
    answers.insert(answers.begin() + c.at, c.bad);
    const Dialogue d = run_dialogue(lines_of(answers));
    expect_same(answered(d), expected);
    std::string console;
    for (size_t q = 0; q < questions.size(); ++q) {
      // The question at c.at prints twice, with kUnknown between the two when the case sets
      // unknown. An empty why adds no error line.
      if (q == size_t(c.at)) console += questions[q] + (c.unknown ? kUnknown : "");
      console += questions[q];
    }
    EXPECT_EQ(d.console, console);
    const std::string why = c.why.empty() ? "" : c.why + "\n";
    EXPECT_EQ(d.errors, c.at <= kAmpAt ? why + note : note + why);
    // The file is byte for byte the same as the plain run's, so the refused answer left nothing in
    // it.
    EXPECT_EQ(read_file("new.par"), expected_file);
    expect_same(read_back("new.par"), expected);
  }
}

// Files of every kind, with values at the edges of what a number or a name
// can hold, read back to the parameters the dialogue gave the run.
TEST(ParameterDialogue, WrittenFilesReadBackToTheSameRun) {
  // The cases are edge values: float limits for the depths, a diameter of 1e-30, -0.0 and the
  // smallest normal float as angles, and 1e30 and -1e30 among option 7's values. Others cover a
  // negative percentage, and quoted names holding commas, blanks and doubled quotes.
  const char* cases[] = {
      "-3.4028235e38,3.4028235e38\n1\n1e-30\nwell.wai\n",
      "999.123456789,1010.987654321\n-6\n-6,-0.0,1.17549435e-38\n0.001\nwell.wai\n",
      "999,1010\n7\n7,1e30,-1e30,0.1,3.4e38\n216\nwell.wai\n",
      "999,1010\n4\n216\n\"odd, 'name' \"\"here\"\".wai\"\n",
      "999,1010\n2\n216\n1\n-2%\n0.5\n0\n90\n0\n0.5\n-5\nwell.wai\nn\n",
      ("999,1010\n2\n216\n-1\n3.3%\n1e-3\n1\n89.5\n0.1\n-2\n0.5,0.25\n1e30\nwell.wai\ny\n"
       "\"blanks and, commas.txt\"\n"),
      "999,1010\n3\n216\n1\n12\n1e9\n0.1\n0.1\n-1\ncolour.wag\nA\nY\n\"\"\n",
      "999,1010\n3\n216\n-1\n100%\n2\n0.1\n3\n0\ncolour.wag\nRed\nn\n",
  };
  for (const char* answers : cases) {
    SCOPED_TRACE(answers);
    TempDir dir;
    // Each scan name a case gives must exist for the dialogue to accept it.
    for (const char* name : {"well.wai", "colour.wag", "odd, 'name' \"here\".wai"}) write_file(name, "");
    // A blanking file of only its two heading lines, with no intervals, is accepted.
    write_file("blanks and, commas.txt", "Blanked\nintervals\n");
    const Dialogue d = run_dialogue(answers);
    const RunParameters p = answered(d);
    expect_same(read_back("new.par"), p);
  }
}

// The least amplitude keeps its meaning: the console says what the answer
// became on the -500 to +500 scale, and the file keeps the form typed.
TEST(ParameterDialogue, AmplitudeAnswerKeepsItsMeaning) {
  struct Case {
    const char* typed;
    float AMPMIN;  // 5 per percent of full scale; a number without '%' as it stands
    const char* note;
  };
  // With '%' the value is 5 per percent: 2.5% gives 12.5. Without it the value stands, and the
  // note's percentage is the value divided by 5, so 5 gives 1.0%.
  const Case cases[] = {
      {"5%", 25.0f, " AMPMIN 5% = 25.0 on the -500 to +500 scale (5.0% of full scale)"},
      {"5", 5.0f, " AMPMIN 5 = 5.0 on the -500 to +500 scale (1.0% of full scale)"},
      {"2.5%", 12.5f, " AMPMIN 2.5% = 12.5 on the -500 to +500 scale (2.5% of full scale)"},
      {"100%", 500.0f, " AMPMIN 100% = 500.0 on the -500 to +500 scale (100.0% of full scale)"},
      // A negative percentage stands as written.
      {"-2%", -2.0f, " AMPMIN -2% = -2.0 on the -500 to +500 scale (-0.4% of full scale)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TempDir dir;
    write_file("well.wai", "");
    const Dialogue d = run_dialogue("999,1010\n3\n216\n1\n" + std::string(c.typed) +
                                    "\n2\n0.1\n0.5\n0.1\nwell.wai\nN\n");
    const RunParameters p = answered(d);
    EXPECT_EQ(p.AMPMIN, c.AMPMIN);
    EXPECT_EQ(d.errors, std::string(c.note) + "\n");
    // The fifth record, index 4, holds AMPMIN as typed after one leading blank, and reading it
    // back gives the same value.
    std::string written = " ";
    written += c.typed;
    EXPECT_EQ(read_lines("new.par").at(4), written);
    EXPECT_EQ(read_back("new.par").AMPMIN, c.AMPMIN);
  }
}

TEST(ParameterDialogue, EndOfInputLeavesNoFile) {
  TempDir dir;
  write_file("well.wai", "");
  // Each input ends before the dialogue is complete. Some end at the first question and some after
  // refused answers such as "x", "wide", polarity 0 or "nosuch.wai". The last ends at the blanking
  // question.
  const char* partial[] = {"",
                           "999,1010\n",
                           "999,1010\nx\nx\n",
                           "999,1010\n1\nwide\n",
                           "999,1010\n2\n216\n0\n",
                           "999,1010\n3\n216\n-1\n5%\n0\n",
                           "999,1010\n2\n216\n1\n5%\n1\n20\n80\n10\n2\n",
                           "999,1010\n1\n216\nnosuch.wai\n",
                           "999,1010\n3\n216\n1\n5%\n1\n0.1\n0.5\n0.1\nwell.wai\n"};
  for (const char* answers : partial) {
    SCOPED_TRACE(answers);
    const Dialogue d = run_dialogue(answers);
    // The Stop carries two lines, and the second names the question left unanswered.
    ASSERT_TRUE(std::holds_alternative<Stop>(d.result));
    const Stop& s = std::get<Stop>(d.result);
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[1].rfind(" **** End of input before ", 0), 0u) << s.lines[1];
    // An interrupted dialogue leaves no file.
    EXPECT_FALSE(std::filesystem::exists("new.par"));
  }
}

TEST(ParameterDialogue, NeverReplacesAFile) {
  TempDir dir;
  write_file("well.wai", "");
  write_file("new.par", "keep me\n");
  const Dialogue d = run_dialogue("999,1010\n1\n216\nwell.wai\n");
  // With new.par already present, the dialogue stops, and the existing text is kept unchanged.
  ASSERT_TRUE(std::holds_alternative<Stop>(d.result));
  EXPECT_EQ(std::get<Stop>(d.result).lines,
            (std::vector<std::string>{"", " **** Problem creating parameter file: new.par"}));
  EXPECT_EQ(read_file("new.par"), "keep me\n");
}

TEST(ParameterDialogue, InteractiveRunCreatesAMissingFile) {
  TempDir dir;
  write_file("well.wai", "");
  std::istringstream answers("999,1010\n4\n216\nwell.wai\n");
  std::ostringstream console;
  std::ostringstream errors;
  // made.par is missing, so this call runs the dialogue from answers and writes a six-record file
  // for option 4.
  auto r = obtain_run_parameters("made.par", true, answers, console, errors);
  ASSERT_TRUE(std::holds_alternative<RunParameters>(r));
  EXPECT_EQ(console.str().find("SHARPENING"), std::string::npos);  // no title for a new file
  EXPECT_EQ(read_lines("made.par").size(), 6u);
  // The next run reads it, title and all.
  console.str("");
  // The answers stream is already read to its end, so this call takes everything from the file and
  // asks nothing.
  auto again = obtain_run_parameters("made.par", true, answers, console, errors);
  ASSERT_TRUE(std::holds_alternative<RunParameters>(again));
  // The title printed comes from the file just written.
  EXPECT_EQ(console.str(), "\n\n SHARPENING THE SCAN\n");
  EXPECT_EQ(errors.str(), "");
}

}  // namespace
}  // namespace corvanta
