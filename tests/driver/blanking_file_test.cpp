#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "driver/blanking_file.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using testing::TempDir;
using testing::write_file;

// Blanking files of every shape: counted when each record after the headers
// holds two depths, refused with the file's line otherwise.
TEST(BlankingFile, IntervalsCountedOrFileRefused) {
  TempDir dir;
  struct Case {
    const char* text;  // nullptr: no such file
    int32_t count;     // when counted
    std::vector<std::string> warnings;
    const char* refused;  // the reason, when the file cannot be used
    bool unopened;
  };
  const std::string swapped = " **** Warning: the upper depth 1001.5 lies below the lower depth "
                              "1001.0 in b.txt (line 3); the interval blanks no depth between "
                              "them";
  const Case cases[] = {
      {"Blanked\nintervals\n1001.00,1001.20\n1002.50,1002.60\n", 2, {}, nullptr, false},
      {"Blanked\nintervals\n1,2\n3 4\n5\t6\n", 3, {}, nullptr, false},
      // Blank lines are no header records and no intervals.
      {"\nBlanked\n  \nintervals\n1,2\n\n \n3,4\n", 2, {}, nullptr, false},
      {"h1\nh2\n", 0, {}, nullptr, false},
      {"h1\r\nh2\r\n1,2\r\n", 1, {}, nullptr, false},
      {"h1\nh2\n1,2,\n", 1, {}, nullptr, false},  // a comma after the last value separates nothing
      // Taken as it stands, so it blanks nothing: a warning names its line.
      {"h1\nh2\n1001.5,1001.0\n1001.0,1001.0\n", 2, {swapped}, nullptr, false},
      {nullptr, 0, {}, "No such file or directory", true},
      {"only one header\n", 0, {}, "fewer than two header records", false},
      // A record is never completed from the next one.
      {"h1\nh2\n1001.0,1001.2\n1001.5\n", 0, {}, "line 4 holds 1 value, not two depths", false},
      {"h1\nh2\n1001.5\n1001.0,1001.2\n", 0, {}, "line 3 holds 1 value, not two depths", false},
      {"h1\nh2\n\n3,\n4\n", 0, {}, "line 4 holds 1 value, not two depths", false},
      {"h1\nh2\n1001.5,1001.7,1001.9\n", 0, {}, "line 3 holds 3 values, not two depths", false},
      {"h1\nh2\n1,2 zone A\n", 0, {}, "line 3 holds 4 values, not two depths", false},
      {"h1\nh2\n1,2\nx,y\n", 0, {}, "line 4: \"x\" is not a depth", false},
      {"h1\nh2\n1001.0,1001.2m\n", 0, {}, "line 3: \"1001.2m\" is not a depth", false},
      {"h1\nh2\n1,,2\n", 0, {}, "line 3 holds an empty value, not two depths", false},
      {"h1\nh2\n,2\n", 0, {}, "line 3 holds an empty value, not two depths", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(missing)");
    std::filesystem::remove("b.txt");
    if (c.text) write_file("b.txt", c.text);
    const auto counted = count_blanking_intervals("b.txt");
    if (c.refused == nullptr) {
      ASSERT_TRUE(std::holds_alternative<BlankingIntervals>(counted));
      EXPECT_EQ(std::get<BlankingIntervals>(counted).count, c.count);
      EXPECT_EQ(std::get<BlankingIntervals>(counted).warnings, c.warnings);
    } else {
      ASSERT_TRUE(std::holds_alternative<BlankingProblem>(counted));
      EXPECT_EQ(std::get<BlankingProblem>(counted).reason, c.refused);
      EXPECT_EQ(std::get<BlankingProblem>(counted).unopened, c.unopened);
    }
  }
  std::filesystem::create_directory("folder");
  const auto folder = count_blanking_intervals("folder");
  ASSERT_TRUE(std::holds_alternative<BlankingProblem>(folder));
  EXPECT_EQ(std::get<BlankingProblem>(folder).reason, "not a file");
  EXPECT_TRUE(std::get<BlankingProblem>(folder).unopened);
}

// A refused run says why on the error stream; the report keeps its lines
// for a file that cannot be opened, but does not claim the run goes on
// without the intervals.
TEST(BlankingFile, ProblemLinesNameTheFileAndTheRefusal) {
  std::ostringstream both;  // both streams on one console
  print_blanking_problem(both, both, "b.txt", {true, "No such file or directory"});
  EXPECT_EQ(both.str(),
            "\n ***** Problem opening blanking file:\n"
            " ***** b.txt: No such file or directory\n"
            " **** Run not made: it would pick without the blanked intervals of b.txt\n\n");
  std::ostringstream console, errors;
  print_blanking_problem(console, errors, "b.txt", {true, "not a file"});
  EXPECT_EQ(console.str(), "\n ***** Problem opening blanking file:\n\n");
  console.str("");
  errors.str("");
  print_blanking_problem(console, errors, "b.txt", {false, "line 4 holds 1 value, not two depths"});
  EXPECT_EQ(console.str(), "");
  EXPECT_EQ(errors.str(),
            "\n ***** b.txt: line 4 holds 1 value, not two depths\n"
            " **** Run not made: it would pick without the blanked intervals of b.txt\n");
}

}  // namespace
}  // namespace corvanta
