#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "driver/blanking_file.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using testing::TempDir;
using testing::write_file;

const std::string kIgnored =
    "\n ***** Problem opening blanking file:\n >>>>> Blanking file ignored \n";

TEST(BlankingFile, IntervalsCountedOrFileIgnored) {
  TempDir dir;
  struct Case {
    const char* text;  // nullptr: no such file
    std::optional<int32_t> count;
    std::string console;
  };
  const Case cases[] = {
      {"Blanked\nintervals\n1001.00,1001.20\n1002.50,1002.60\n", 2, ""},
      {"Blanked\nintervals\n1,2\n3 4\n5 6\n", 3, ""},
      // Blank lines are no header records; a pair may run over two records.
      {"\nBlanked\n\nintervals\n1,2\n\n3,\n4\n", 2, ""},
      {"h1\nh2\n", 0, ""},
      {"h1\nh2\n1,2\n3\n", 1, ""},  // half a pair at the end is no interval
      {"h1\r\nh2\r\n1,2\r\n", 1, ""},
      {nullptr, std::nullopt, kIgnored + "\n"},
      {"only one header\n", std::nullopt,
       kIgnored + " >>>>> fewer than two header records in b.txt\n\n"},
      {"h1\nh2\n1,2\nx,y\n", std::nullopt, kIgnored + " >>>>> line 4 of b.txt is not two depths\n\n"},
      {"h1\nh2\n1,,2\n", std::nullopt, kIgnored + " >>>>> line 3 of b.txt is not two depths\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(missing)");
    std::filesystem::remove("b.txt");
    if (c.text) write_file("b.txt", c.text);
    std::ostringstream console;
    EXPECT_EQ(count_blanking_intervals("b.txt", console), c.count);
    EXPECT_EQ(console.str(), c.console);
  }
  std::filesystem::create_directory("folder");
  std::ostringstream console;
  EXPECT_EQ(count_blanking_intervals("folder", console), std::nullopt);
  EXPECT_EQ(console.str(), kIgnored + "\n");
}

}  // namespace
}  // namespace corvanta
