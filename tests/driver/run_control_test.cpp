// The run control with a stand-in for the engine: it records what the
// driver handed over and returns results whose files can be predicted to
// the character.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_control.h"
#include "engine/corvanta17.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using testing::read_file;
using testing::read_lines;
using testing::TempDir;
using testing::write_file;

struct EngineCall {
  ScanRunParams record;
  float THICK, APPMAX;
  int32_t NBLANKED, LX;
  bool blanked_arrays;
  std::string BXFILE;
  std::vector<float> first_row;  // data row 1 of the source image
  float filler;                  // a cell of the filler rows above
};
std::vector<EngineCall> calls;
int32_t forced_IERR = 0;  // returned by every picking run when not 0

constexpr float kSinusoidPick[9] = {1000.01f, 45.0f, 30.0f, 1.0f, 2.0e3f, 50.0f, 75.0f, 0.004f,
                                    0.5f};
constexpr float kBreakoutPick[9] = {1000.0f, 10.0f, 0.0f, 2.0f, 150.0f, 0.02f, 10.0f, 0.0f, 0.0f};

// Fails option 7 with IERR 8, picking runs with forced_IERR; filters by leaving 100 k + i in column i of
// destination row k and placing NX = 2 columns from column 2; picks one
// sinusoid or one breakout with its twin.
extern "C" void stand_in_engine(ScanRunParams* p, float* THICK, float* APPMAX, float* src,
                                float* dest, int32_t* IERR) {
  EngineCall c{*p, *THICK, *APPMAX, MODULE_BLANKED_ZONES_mp_NBLANKED, MODULE_PARAMETERS_mp_LX,
               MODULE_BLANKED_ZONES_mp_JBLANKU != nullptr &&
                   MODULE_BLANKED_ZONES_mp_JBLANKL != nullptr,
               std::string(MODULE_BLANKED_ZONES_mp_BXFILE, kBlankingFileNameLength), {}, src[0]};
  c.BXFILE.erase(c.BXFILE.find_last_not_of(' ') + 1);
  const float* row = src + size_t(p->iSrcDataOffset) * size_t(p->iSrcNbAllocCol);
  c.first_row.assign(row, row + p->iSrcNbCol);
  calls.push_back(c);
  for (int32_t i = 0; i < MODULE_BLANKED_ZONES_mp_NBLANKED; ++i)
    MODULE_BLANKED_ZONES_mp_JBLANKU[i] = MODULE_BLANKED_ZONES_mp_JBLANKL[i] = 201 + i;

  *IERR = 0;
  if (p->iSeq == 7) {
    *IERR = 8;
    return;
  }
  if (p->iSeq >= 3) {
    for (int32_t k = 1; k <= p->iDestNbAllocData; ++k)
      for (int32_t i = 1; i <= p->iDestNbAllocCol; ++i)
        dest[size_t(k - 1) * size_t(p->iDestNbAllocCol) + size_t(i - 1)] = float(100 * k + i);
    MODULE_PARAMETERS_mp_NX = 2;
    MODULE_STORE_DIMENSIONS_mp_IS17 = 2;
    MODULE_STORE_DIMENSIONS_mp_IF17 = 3;
    MODULE_STORE_DIMENSIONS_mp_JSS = 201;
    MODULE_STORE_DIMENSIONS_mp_JFF = 200 + p->iSrcNbData;
    p->iDestNbData = p->iDestNbAllocData;
    p->iDestNbCol = p->iDestNbAllocCol;
    return;
  }
  if (forced_IERR != 0) {
    *IERR = forced_IERR;
    return;
  }
  const int32_t n = p->iSeq == 1 ? 1 : 2;
  if (p->iDestNbAllocData < n || p->iDestNbAllocCol != 9) {
    *IERR = 45;
    return;
  }
  std::copy(std::begin(kSinusoidPick), std::end(kSinusoidPick), dest);
  if (p->iSeq == -1) {
    std::copy(std::begin(kBreakoutPick), std::end(kBreakoutPick), dest);
    std::copy(std::begin(kBreakoutPick), std::end(kBreakoutPick), dest + 9);
    dest[10] = 190.0f;
  }
  p->iDestNbData = n;
  p->iDestNbCol = 8;
}

// The console with every elapsed time checked for its layout and then
// replaced by T.
std::string console_of(const std::ostringstream& out) {
  const std::string text = out.str();
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find("Elapsed") != std::string::npos) {
      EXPECT_TRUE(std::regex_match(line, std::regex("  Elapsed time: [ 0-9]{7}\\.[0-9]{2}")))
          << line;
    }
  return std::regex_replace(text, std::regex("Elapsed time: +[0-9.]+"), "Elapsed time: T");
}

const std::string kBanner =
    "\n"
    " ************************* CORVANTA100 *************************\n"
    "                           -----------\n"
    "\n"
    "                          Build: 130114\n"
    "\n"
    " ---------------------------------------------------------------\n";

void write_inputs() {
  write_file("well.wai",
             "Depth,Ampl,Ampl,Ampl,Ampl\nm,,,,\n"
             "1000.00,1,2,3,4\n1000.01,5,6,7,8\n1000.02,9,10,11,12\n");
  write_file("f1.par", "999,1010\n1\n216\nother.wai\n0\nX\n");
  write_file("fail.par", "999,1010\n7,30,30,50,100\n216\nwell.wai\n0\nX\n");
  write_file("s1.par",
             "999,1010\n2\n216\n1\n5%\n100\n20\n80\n10\n2.0,60,20\n50\nwell.wai\n0\nX\nblank.txt\n");
  write_file("b1.par", "999,1010\n3\n216\n-1\n5%\n100\n0.1\n0.5\n0.1\nwell.wai\n0\nX\n");
  write_file("nb.par",
             "999,1010\n3\n216\n-1\n5%\n100\n0.1\n0.5\n0.1\nwell.wai\n0\nX\nnosuch.txt\n");
  write_file("blank.txt", "Blanked\nintervals\n1000.00,1000.01\n1000.015,1000.02\n");
}

std::string run_lines(const std::string& title, const std::string& parameters,
                      const std::string& middle, const std::string& blanking = "") {
  return "\n\n " + title + "\n" + middle + " ----------------------------------------------------\n" +
         " Scan file = well.wai\n Parameter file = " + parameters + "\n" + blanking +
         "\n Actual depth increment = 0.0100 (m)\n";
}

TEST(RunControl, BatchGoesOnAfterAnEngineError) {
  TempDir dir;
  write_inputs();
  // A pair split over two lines is two lines without a run.
  write_file("jobs.lst", "well.wai f1.par\nwell.wai fail.par\nwell.wai s1.par\nwell.wai nb.par\n"
                         "\"well.wai\",\nb1.par\nwell.wai,b1.par\n");
  const std::string not_two = " must hold two file names, the image file's and the parameter "
                              "file's; no run for it\n";
  calls.clear();
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(CORVANTA100({"jobs.lst"}, in, out, err, &stand_in_engine), 3);

  // The report, on standard output, as it was before any line was added. No
  // prompt for Enter: the input has ended.
  EXPECT_EQ(console_of(out),
            kBanner + run_lines("DE-STRIPING THE SCAN", "f1.par", "") +
                "  Elapsed time: T\n" + run_lines("UNSCORE & HIGH CUT", "fail.par", "") +
                "\n **** Error: IERR=8\n **** STOP called\n  Elapsed time: T\n" +
                run_lines("SINUSOID PICKING", "s1.par", "", " Blanking file = blank.txt\n") +
                " NACCEPT=1\n  Elapsed time: T\n" +
                "\n\n BREAKOUT PICKING\n"
                "\n ***** Problem opening blanking file:\n\n" +
                run_lines("BREAKOUT PICKING", "b1.par", "") + " NACCEPT=2\n  Elapsed time: T\n"
                "\n ----------Done----------\n end batch run\n");
  // The driver's own lines, on standard error: three rows are too few for
  // the engine (the stand-in runs anyway), the result files written, the
  // blanking file's name and what its problem does to the run, the lines
  // that name no run.
  const std::string too_few = " **** The depth window of well.wai holds 3 rows; a run needs at "
                              "least 401 rows, 4.004 m at its depth step of 0.0100 m\n";
  EXPECT_EQ(err.str(), too_few + " Result file written: well+f1.wax\n" + too_few + too_few +
                           " Result file written: well+s1.war\n"
                           " ***** nosuch.txt: No such file or directory\n"
                           " **** Run not made: it would pick without the blanked intervals of "
                           "nosuch.txt\n"
                           "\n **** Line 5 of jobs.lst" + not_two + "\n **** Line 6 of jobs.lst" +
                           not_two + too_few + " Result file written: well+b1.waj\n");

  EXPECT_EQ(read_file("well+f1.wax"),
            "Depth,Ampl     ,Ampl     \nm,0, , \n"
            "1000.000, 0.10200E+03, 0.10300E+03\n"
            "1000.010, 0.20200E+03, 0.20300E+03\n"
            "1000.020, 0.30200E+03, 0.30300E+03\n");
  EXPECT_FALSE(std::filesystem::exists("well+fail.wax"));
  EXPECT_FALSE(std::filesystem::exists("well+nb.waj"));
  EXPECT_EQ(read_file("well+s1.war"),
            "Depth,Azimuth,Dip,Aperture,Index,Amplitude,Sdeviation,Continuity,Roughness\n"
            "m,deg,deg,mm,,,,%,\n"
            "1000.010,   45.00,   30.00,    4.00,1, 0.200000E+04, 0.500000E+02, 0.750000E+02,"
            " 0.500000E+00\n");
  EXPECT_EQ(read_file("well+b1.waj"),
            " Depth,Azimuth,Tilt,Length,Opening,Index,Amplitude\n m,deg,deg,m,deg,Comment\n"
            "1000.000,   10.00,    0.00,    0.02,   10.00,2, 0.150000E+03\n"
            "1000.000,  190.00,    0.00,    0.02,   10.00,2, 0.150000E+03\n");

  ASSERT_EQ(calls.size(), 4u);
  const EngineCall& f = calls[0];
  EXPECT_EQ(f.record.iSeq, 3);
  EXPECT_EQ(f.record.iSrcNbAllocData, 403);
  EXPECT_EQ(f.record.iSrcNbAllocCol, 4);
  EXPECT_EQ(f.record.iDestNbAllocData, 3);
  EXPECT_EQ(f.record.iDestNbAllocCol, 4);
  EXPECT_EQ(f.record.fTopDepth, 1000.0f);
  EXPECT_EQ(f.record.fBotDepth, 1000.02f);
  EXPECT_EQ(f.LX, 4);
  EXPECT_EQ(f.first_row, (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(f.filler, -999.0f);
  EXPECT_EQ(calls[1].record.iSeq, 7);
  for (const EngineCall* c : {&calls[0], &calls[1], &calls[3]}) {
    EXPECT_EQ(c->NBLANKED, 0);
    EXPECT_FALSE(c->blanked_arrays);
  }
  // Two events over 0.02 m at 100 a metre: ranking windows 1 + 2, so three
  // rows; six for breakouts and their twins.
  const EngineCall& s = calls[2];
  EXPECT_EQ(s.record.iSeq, 1);
  EXPECT_EQ(s.record.iDestNbAllocData, 3);
  EXPECT_EQ(s.record.iDestNbAllocCol, 9);
  EXPECT_EQ(s.NBLANKED, 2);
  EXPECT_TRUE(s.blanked_arrays);
  EXPECT_EQ(s.BXFILE, "blank.txt");
  EXPECT_EQ(s.THICK, 2.0f);
  EXPECT_EQ(s.APPMAX, 0.05f);
  EXPECT_EQ(s.record.classes[0].STRONG_CO, 60.0f);
  const EngineCall& b = calls[3];
  EXPECT_EQ(b.record.iSeq, -1);
  EXPECT_EQ(b.record.iDestNbAllocData, 6);
  EXPECT_EQ(b.record.classes[0].STRONG_CO, 10.0f);
  EXPECT_EQ(b.record.classes[0].INTERM_CO, 30.0f);

  // Every run released its arrays.
  EXPECT_EQ(MODULE_BLANKED_ZONES_mp_JBLANKU, nullptr);
  EXPECT_EQ(MODULE_BLANKED_ZONES_mp_JBLANKL, nullptr);
  EXPECT_EQ(MODULE_BLANKED_ZONES_mp_NBLANKED, 0);
}

TEST(RunControl, LostResultFileFailsTheRunOnly) {
  TempDir dir;
  write_inputs();
  std::filesystem::create_directory("well+f1.wax");
  write_file("jobs.lst", "well.wai f1.par\nwell.wai s1.par\n");
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(CORVANTA100({"jobs.lst"}, in, out, err, &stand_in_engine), 3);
  const std::string console = console_of(out);
  EXPECT_NE(console.find("\n Actual depth increment = 0.0100 (m)\n  Elapsed time: T\n"),
            std::string::npos)
      << console;
  EXPECT_NE(err.str().find("\n\n **** Problem writing result file: well+f1.wax\n **** "),
            std::string::npos)
      << err.str();
  EXPECT_TRUE(std::filesystem::is_directory("well+f1.wax"));
  EXPECT_EQ(read_lines("well+s1.war").size(), 3u);
}

// A sinusoid picking run with blanking files of each shape: the run is
// made only when every record after the headers holds two depths, and an
// interval given bottom first is used as it stands, with a warning.
TEST(RunControl, BlankingFileOfEachShape) {
  struct Case {
    const char* intervals;  // after the two header records
    int status;
    std::string errors;  // after the line on the window's rows
    int32_t NBLANKED;    // -1: no engine call
  };
  const std::string not_made =
      " **** Run not made: it would pick without the blanked intervals of blank.txt\n";
  const Case cases[] = {
      {"1000.00,1000.01\n\n1000.015 1000.02\n", 0, "", 2},
      {"1000.01,1000.00\n1000.015,1000.02\n", 4,
       " **** Warning: the upper depth 1000.01 lies below the lower depth 1000.0 in blank.txt "
       "(line 3); the interval blanks no depth between them\n",
       2},
      {"1001.0,1001.2\n1001.5\n", 3,
       "\n ***** blank.txt: line 4 holds 1 value, not two depths\n" + not_made, -1},
      {"1001.5\n1001.0,1001.2\n", 3,
       "\n ***** blank.txt: line 3 holds 1 value, not two depths\n" + not_made, -1},
      {"1001.5,1001.7,1001.9\n", 3,
       "\n ***** blank.txt: line 3 holds 3 values, not two depths\n" + not_made, -1},
      {"top,bottom\n", 3, "\n ***** blank.txt: line 3: \"top\" is not a depth\n" + not_made, -1},
  };
  const std::string too_few = " **** The depth window of well.wai holds 3 rows; a run needs at "
                              "least 401 rows, 4.004 m at its depth step of 0.0100 m\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intervals);
    TempDir dir;
    write_inputs();
    write_file("blank.txt", "Blanked\nintervals\n" + std::string(c.intervals));
    write_file("jobs.lst", "well.wai s1.par\n");
    calls.clear();
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(CORVANTA100({"jobs.lst"}, in, out, err, &stand_in_engine), c.status);
    const std::string console = console_of(out);
    if (c.NBLANKED < 0) {
      // Only the title: the run says nothing of going on without the file.
      EXPECT_EQ(console, kBanner + "\n\n SINUSOID PICKING\n\n ----------Done----------\n"
                                   " end batch run\n");
      EXPECT_EQ(err.str(), c.errors);
      EXPECT_TRUE(calls.empty());
      EXPECT_FALSE(std::filesystem::exists("well+s1.war"));
    } else {
      EXPECT_EQ(console, kBanner +
                             run_lines("SINUSOID PICKING", "s1.par", "",
                                       " Blanking file = blank.txt\n") +
                             " NACCEPT=1\n  Elapsed time: T\n"
                             "\n ----------Done----------\n end batch run\n");
      EXPECT_EQ(err.str(), c.errors + too_few + " Result file written: well+s1.war\n");
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].NBLANKED, c.NBLANKED);
      EXPECT_EQ(read_lines("well+s1.war").size(), 3u);
    }
  }
}

// What a run or a batch came to, on standard error beside the unchanged
// report: the result file by the name it was written under, a picking run
// that found nothing, a list without runs.
TEST(RunControl, OutcomesInWords) {
  struct Case {
    const char* what;
    std::string list;
    int32_t IERR;              // of the engine's picking run
    std::string report;        // standard output between the run's lines and its end
    std::string errors;        // standard error
    int status;
  };
  const std::string window = "in the depth window of logs/deep.wai (1000.0 to 1004.0 m)";
  const std::string run = "\n\n SINUSOID PICKING\n"
                          " ----------------------------------------------------\n"
                          " Scan file = logs/deep.wai\n Parameter file = p/s1.par\n"
                          "\n Actual depth increment = 0.0100 (m)\n";
  const std::string stopped = "\n **** Error: IERR=";
  const std::string no_run = "\n **** The batch list jobs.lst holds no run line (it is empty or "
                             "blank); nothing was run\n";
  const Case cases[] = {
      {"result written", "logs/deep.wai p/s1.par\n", 0,
       run + " NACCEPT=1\n  Elapsed time: T\n", " Result file written: logs/deep+s1.war\n", 0},
      {"no candidate", "logs/deep.wai p/s1.par\n", 12,
       run + stopped + "12\n **** STOP called\n  Elapsed time: T\n",
       " **** No event found " + window + "; no result file written\n", 3},
      {"none accepted", "logs/deep.wai p/s1.par\n", 16,
       run + stopped + "16\n **** STOP called\n  Elapsed time: T\n",
       " **** No event accepted " + window +
           ": none of the candidates was strong enough; no result file written\n",
       3},
      {"another engine error", "logs/deep.wai p/s1.par\n", 14,
       run + stopped + "14\n **** STOP called\n  Elapsed time: T\n", "", 3},
      {"empty list", "", 0, "", no_run, 3},
      {"blank lines only", "\n  \t\r\n\n", 0, "", no_run, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directories("logs");
    std::filesystem::create_directories("p");
    // 401 rows from 1000 m: enough for the engine's depth tails.
    std::string scan = "Depth,Ampl,Ampl\nm,,\n";
    for (int k = 0; k <= 400; ++k)
      scan += std::to_string(1000 + k / 100) + "." + (k % 100 < 10 ? "0" : "") +
              std::to_string(k % 100) + ",1,2\n";
    write_file("logs/deep.wai", scan);
    write_file("p/s1.par",
               "999,1010\n2\n216\n1\n5%\n100\n20\n80\n10\n2.0,60,20\n50\nx.wai\n0\nX\n");
    write_file("jobs.lst", c.list);
    forced_IERR = c.IERR;
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(CORVANTA100({"jobs.lst"}, in, out, err, &stand_in_engine), c.status);
    forced_IERR = 0;
    EXPECT_EQ(console_of(out),
              kBanner + c.report + "\n ----------Done----------\n end batch run\n");
    EXPECT_EQ(err.str(), c.errors);
    EXPECT_EQ(std::filesystem::exists("logs/deep+s1.war"), c.status == 0);
  }
}

// Warnings about the image's records leave the run as it is and give
// status 4: a last record cut off outside the depth window (its depth cut
// too), a record holding more values than the first.
TEST(RunControl, WarningsAboutRecordsGiveStatus4) {
  const std::string header = "Depth,Ampl,Ampl,Ampl,Ampl\nm,,,,\n";
  const std::string rows = "1000.00,1,2,3,4\n1000.01,5,6,7,8\n1000.02,9,10,11,12\n";
  struct Case {
    const char* what;
    std::string records;
    std::string warning;
  };
  const Case cases[] = {
      {"cut last record", rows + "10",
       " **** Warning: the last record of well.wai (line 6) is cut short: it has no line end and "
       "holds 0 of the 4 values of line 3; it lies outside the depth window\n"},
      {"long record", "1000.00,1,2,3,4\n1000.01,5,6,7,8,9\n1000.02,9,10,11,12\n",
       " **** Warning: 1 record of the depth window in well.wai holds more than the 4 values of "
       "line 3, and the values beyond are ignored; the first in line 4, with 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_inputs();
    write_file("well.wai", header + c.records);
    write_file("jobs.lst", "well.wai f1.par\n");
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(CORVANTA100({"jobs.lst"}, in, out, err, &stand_in_engine), 4);
    EXPECT_EQ(err.str(), c.warning +
                             " **** The depth window of well.wai holds 3 rows; a run needs at "
                             "least 401 rows, 4.004 m at its depth step of 0.0100 m\n"
                             " Result file written: well+f1.wax\n");
    EXPECT_EQ(read_lines("well+f1.wax").size(), 5u);
  }
}

TEST(RunControl, InteractiveRunCreatesItsParameterFile) {
  TempDir dir;
  write_inputs();
  // An empty answer shows the question again, a name with a blank is
  // refused; the last line answers the pause.
  std::istringstream in("\nnew par\nnew.par\n999,1010\n4\n216\nwell.wai\n\n");
  std::ostringstream out, err;
  EXPECT_EQ(CORVANTA100({}, in, out, err, &stand_in_engine), 0);
  const std::string name_prompt =
      " Enter parameter file name: \n"
      " (If this file does not exist, it will be created)\n";
  EXPECT_EQ(console_of(out),
            kBanner + name_prompt + name_prompt + name_prompt +
                "\n Enter minimum,maximum depths (m) for Corvanta interp: \n"
                "\n Enter 1 for de-striping\n Enter 2 for sinusoid picking\n"
                " Enter 3 for breakout picking\n Enter 4 for sharpening\n"
                " Enter 5 for de-striping + sharpening \n Enter 6 for unscoring \n"
                "\n Enter borehole diameter (mm): \n"
                "\n Define the scanfile name (WellCAD .wai, .wax, or .wag): \n"
                " ----------------------------------------------------\n"
                " Scan file = well.wai\n Parameter file = new.par\n"
                "\n Actual depth increment = 0.0100 (m)\n  Elapsed time: T\n"
                "\n ----------Done----------\n end interactive run\n Press Enter to close\n");
  EXPECT_EQ(err.str(),
            " **** One value is expected (the parameter file name), not 2; a name that holds "
            "blanks or commas goes in quotes\n"
            " **** The depth window of well.wai holds 3 rows; a run needs at least 401 rows, "
            "4.004 m at its depth step of 0.0100 m\n"
            " Result file written: well+new.wax\n");
  EXPECT_EQ(read_lines("new.par").size(), 6u);
  EXPECT_EQ(read_lines("well+new.wax").size(), 5u);
  EXPECT_TRUE(in.eof() || in.peek() == EOF);  // the pause took the last line
}

}  // namespace
}  // namespace corvanta
