/*
 * Tests read_batch_list on list files written into a temporary directory. Each nonblank line
 * becomes one entry carrying its line number. An entry is usable only with exactly two non-empty
 * names, quoted or separated by blanks, tabs or one comma. A list that cannot be opened yields a
 * Stop with its message lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/batch_list.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using testing::TempDir;
using testing::write_file;

// Holds the compared fields of a BatchLine so the defaulted == can compare whole entries.
struct Line {
  int64_t line;
  bool usable;
  std::string scan, parameters;
  bool operator==(const Line&) const = default;
};

// Returns no lines when the read gave a Stop; the EXPECT records that failure.
std::vector<Line> lines_of(const std::string& text) {
  write_file("jobs.lst", text);
  auto read = read_batch_list("jobs.lst");
  EXPECT_TRUE(std::holds_alternative<std::vector<BatchLine>>(read));
  std::vector<Line> lines;
  if (auto* got = std::get_if<std::vector<BatchLine>>(&read))
    for (const BatchLine& l : *got)
      lines.push_back({l.line, l.usable, l.scan_file, l.parameter_file});
  return lines;
}

TEST(BatchList, EachLineNamesOneRunOrNone) {
  TempDir dir;
  struct Case {
    std::string text;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"well.wai run1.par\n", {{1, true, "well.wai", "run1.par"}}},
      {"a.wai,p.par\r\n\n   \n\tb.wai\t,  q.par,\n",
       {{1, true, "a.wai", "p.par"}, {4, true, "b.wai", "q.par"}}},
      {"\"my logs/well, 2.wai\" 'run 1.par'\n", {{1, true, "my logs/well, 2.wai", "run 1.par"}}},
      {"logs/well.wai ../p/run1.par\n", {{1, true, "logs/well.wai", "../p/run1.par"}}},
      // One name, or three: no run, and no name taken from the next line.
      {"well.wai\nrun1.par\n", {{1, false, "", ""}, {2, false, "", ""}}},
      {"well.wai run1.par extra.par\n", {{1, false, "", ""}}},
      {"well.wai,,run1.par\n", {{1, false, "", ""}}},
      {"well.wai,\n", {{1, false, "", ""}}},
      {"\"\" run1.par\n", {{1, false, "", ""}}},
      {",\n", {{1, false, "", ""}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lines_of(c.text), c.lines);
  }
}

TEST(BatchList, ListThatCannotBeOpenedStops) {
  TempDir dir;
  // "." exists but is a directory, and it is refused in the same way as a missing file.
  for (const char* name : {"nosuch.lst", "."}) {
    auto read = read_batch_list(name);
    ASSERT_TRUE(std::holds_alternative<Stop>(read)) << name;
    const std::string message = std::string(" **** Cannot open batch list file: ") + name;
    EXPECT_EQ(std::get<Stop>(read).lines, (std::vector<std::string>{"", message}));
  }
}

}  // namespace
}  // namespace corvanta
