#include <gtest/gtest.h>

#include <variant>
#include <sstream>
#include <string>

#include "driver/blanking_file.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(BlankingFile, IntervalsCountedOrFileRefused) {
  TempDir dir;
  struct Case {
    const char* text;  // nullptr: no such file
    std::variant<int32_t, std::string> count;
  };
  const Case cases[] = {
      {"Blanked\nintervals\n1001.00,1001.20\n1002.50,1002.60\n", 2},
      {"Blanked\nintervals\n1,2\n3 4\n5 6\n", 3},
      // Blank lines are no header records; a pair may run over two records.
      {"\nBlanked\n\nintervals\n1,2\n\n3,\n4\n", 2},
      {"h1\nh2\n", 0},
      {"h1\nh2\n1,2\n3\n", 1},  // half a pair at the end is no interval
      {"h1\r\nh2\r\n1,2\r\n", 1},
      {nullptr, "No such file or directory"},
      {"only one header\n", "fewer than two header records"},
      {"h1\nh2\n1,2\nx,y\n", "line 4 is not two depths"},
      {"h1\nh2\n1,,2\n", "line 3 is not two depths"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(missing)");
    std::filesystem::remove("b.txt");
    if (c.text) write_file("b.txt", c.text);
    EXPECT_EQ(count_blanking_intervals("b.txt"), c.count);
  }
  std::filesystem::create_directory("folder");
  EXPECT_EQ(count_blanking_intervals("folder"), (std::variant<int32_t, std::string>("not a file")));
}

TEST(BlankingFile, ProblemLinesKeepTheReportsAndNameTheFile) {
  std::ostringstream both;  // both streams on one console
  print_blanking_problem(both, both, "b.txt", "line 4 is not two depths");
  EXPECT_EQ(both.str(),
            "\n ***** Problem opening blanking file:\n"
            " ***** b.txt: line 4 is not two depths\n"
            " >>>>> Blanking file ignored \n\n"
            " **** Run not made: it would pick without the blanked intervals of b.txt\n");
  std::ostringstream console, errors;
  print_blanking_problem(console, errors, "b.txt", "not a file");
  EXPECT_EQ(console.str(),
            "\n ***** Problem opening blanking file:\n >>>>> Blanking file ignored \n\n");
}

}  // namespace
}  // namespace corvanta
