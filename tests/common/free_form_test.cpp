/*
 * Tests the free-form line writer and reader. free_form builds one output line and free_form_text
 * quotes a text only when it must. FreeFormReader reads values that may run on over several
 * records, and can step back, count records and report null values. read_record_values hands back
 * one record's raw texts, and parse_real converts a decimal. The round-trip test writes texts with
 * the writer and reads them back with the reader, which ties the two halves together.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/free_form_line.h"
#include "common/free_form_reader.h"

namespace corvanta {
namespace {

// Texts are copied as given, so a label such as "NCA=" runs straight into its number. The only
// blank added is the leading one, plus one between two numbers that would otherwise touch.
TEST(FreeFormLine, ItemsFollowOneLeadingBlank) {
  EXPECT_EQ(free_form("NCA=", 16), " NCA=16");
  EXPECT_EQ(free_form("iSrcNbData=", 401, "  iSrcNbCol=", 360), " iSrcNbData=401  iSrcNbCol=360");
  EXPECT_EQ(free_form("x", 1, 2), " x1 2");  // adjacent numbers stay apart
  EXPECT_EQ(free_form(" "), "  ");          // a blank line
  EXPECT_EQ(free_form(), " ");
}

// A whole real still gets ".0", so 1000.0f reads back as a real rather than an integer. A negative
// zero keeps its sign, a large value takes exponent form, and a double argument prints as well.
TEST(FreeFormLine, RealsAlwaysReadAsReals) {
  EXPECT_EQ(free_form(1000.0f), " 1000.0");
  EXPECT_EQ(free_form(-999.0f), " -999.0");
  EXPECT_EQ(free_form(0.0025f), " 0.0025");
  EXPECT_EQ(free_form(1.0e30f), " 1e+30");
  EXPECT_EQ(free_form(0.07853982f), " 0.07853982");
  EXPECT_EQ(free_form(-0.0f), " -0.0");
  EXPECT_EQ(free_form(0.1), " 0.1");
}

// One read takes values from as many records as it needs: 1 and 2 come from record 1, records 2
// and 3 give nothing, and 3 comes from record 4. The next read starts on a fresh record, so 4 and
// 5 are dropped and d gets 6.
TEST(FreeFormReader, ValuesRunOnAcrossRecords) {
  std::istringstream in("1 2\n\n   \n3,4 5\n6\n");
  FreeFormReader r(in);
  int32_t a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(r.read(a, b, c), ReadStatus::Ok);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);  // blank records passed over
  ASSERT_EQ(r.read(d), ReadStatus::Ok);
  EXPECT_EQ(d, 6);  // the rest of "3,4 5" was ignored
  EXPECT_EQ(r.read(d), ReadStatus::EndOfFile);
}

// Inside quotes, blanks and backslashes are kept, and a doubled quote yields one quote. An
// unquoted text ends at a comma or blank, so "def ghi" gives "def" and the rest of the record is
// dropped.
TEST(FreeFormReader, TextsQuotedAndUnquoted) {
  std::istringstream in("'C:\\logs\\a b.wai', 3\nabc,def ghi\n\"it\"\"s\"\n");
  FreeFormReader r(in);
  std::string s, t;
  int32_t n = 0;
  ASSERT_EQ(r.read(s, n), ReadStatus::Ok);
  EXPECT_EQ(s, "C:\\logs\\a b.wai");
  EXPECT_EQ(n, 3);
  ASSERT_EQ(r.read(s, t), ReadStatus::Ok);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(t, "def");
  ASSERT_EQ(r.read(s), ReadStatus::Ok);
  EXPECT_EQ(s, "it\"s");
}

// An empty value between commas leaves its target untouched. A slash ends the read at once: the
// later targets keep their values, and the 2 after it is never read.
TEST(FreeFormReader, NullValuesAndSlashLeaveTargets) {
  std::istringstream in("1,,3\n,7\n1 / 2\n9\n");
  FreeFormReader r(in);
  int32_t a = -1, b = -1, c = -1;
  ASSERT_EQ(r.read(a, b, c), ReadStatus::Ok);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(c, 3);
  a = b = -1;
  ASSERT_EQ(r.read(a, b), ReadStatus::Ok);
  EXPECT_EQ(a, -1);  // a record that starts with a comma starts with a null value
  EXPECT_EQ(b, 7);
  a = b = -1;
  ASSERT_EQ(r.read(a, b), ReadStatus::Ok);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -1);
  ASSERT_EQ(r.read(a), ReadStatus::Ok);
  EXPECT_EQ(a, 9);
}

// A D exponent reads like E, so 1.5D2 gives 150. A leading plus, a bare leading or trailing point,
// and a negative exponent are all accepted.
TEST(FreeFormReader, NumberForms) {
  std::istringstream in("1.5D2 +3 .5 5. -1e-3\r\n2.5\r\n");
  FreeFormReader r(in);
  float a = 0, c = 0, d = 0, e = 0, f = 0;
  int32_t b = 0;
  ASSERT_EQ(r.read(a, b, c, d, e), ReadStatus::Ok);
  EXPECT_EQ(a, 150.0f);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, 0.5f);
  EXPECT_EQ(d, 5.0f);
  EXPECT_EQ(e, -0.001f);
  ASSERT_EQ(r.read(f), ReadStatus::Ok);  // CRLF line ends read like LF
  EXPECT_EQ(f, 2.5f);
}

// After the BadValue on "x", the next read starts on the "5.0" record. A real is refused for an
// integer target. At end of file, values already taken are kept, so a holds 1.
TEST(FreeFormReader, BadValuesAndEndOfFile) {
  std::istringstream in("x\n5.0\n1\n");
  FreeFormReader r(in);
  int32_t n = 0;
  EXPECT_EQ(r.read(n), ReadStatus::BadValue);
  EXPECT_EQ(r.read(n), ReadStatus::BadValue);  // a real is no integer
  float a = 0, b = 0;
  EXPECT_EQ(r.read(a, b), ReadStatus::EndOfFile);
  EXPECT_EQ(a, 1.0f);
}

// A slash inside an unquoted text belongs to the text, but after a number it ends the read.
// null_seen reports whether the last read left a target without a value.
TEST(FreeFormReader, SlashIsPartOfATextButEndsNumbers) {
  std::istringstream in("/home/u/well.wai, C:/x/y 3\n1 / 2\n");
  FreeFormReader r(in);
  std::string a, b;
  int32_t n = 0;
  ASSERT_EQ(r.read(a, b, n), ReadStatus::Ok);
  EXPECT_EQ(a, "/home/u/well.wai");
  EXPECT_EQ(b, "C:/x/y");
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(r.null_seen());
  int32_t x = -1, y = -1;
  ASSERT_EQ(r.read(x, y), ReadStatus::Ok);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, -1);
  EXPECT_TRUE(r.null_seen());
}

// Blank records are counted, so -6 stands on record 2. step_back makes the next read start on that
// record again. first_record_number and values_on_first_record describe where the latest read's
// values began; after end of file the record number is 0.
TEST(FreeFormReader, StepBackReadsTheLastRecordAgain) {
  std::istringstream in("\n-6, 10.0\n 20.0\n216\n");
  FreeFormReader r(in);
  int32_t opt = 0;
  float a = 0, b = 0, d = 0;
  ASSERT_EQ(r.read(opt), ReadStatus::Ok);
  EXPECT_EQ(r.record_number(), 2);
  r.step_back();
  ASSERT_EQ(r.read(opt, a, b), ReadStatus::Ok);  // runs on into the next record
  EXPECT_EQ(opt, -6);
  EXPECT_EQ(a, 10.0f);
  EXPECT_EQ(b, 20.0f);
  EXPECT_EQ(r.record_number(), 3);
  // The record the values began on, and how many stood there.
  EXPECT_EQ(r.first_record_number(), 2);
  EXPECT_EQ(r.values_on_first_record(), 2);
  ASSERT_EQ(r.read(d), ReadStatus::Ok);
  EXPECT_EQ(d, 216.0f);
  EXPECT_EQ(r.first_record_number(), 4);
  EXPECT_EQ(r.values_on_first_record(), 1);
  EXPECT_EQ(r.read(d, a), ReadStatus::EndOfFile);
  EXPECT_EQ(r.first_record_number(), 0);
}

// One record at a time: blank records give no value, empty values stay
// apart from empty texts, and a slash is part of a value.
TEST(FreeFormReader, RecordValuesNeverRunOn) {
  // A blank record gives an empty list, and ",," gives nullopt. A quoted "" gives an empty string,
  // and the trailing comma before CRLF adds no value.
  std::istringstream in("1001.0, 1001.2\n  \n1001.5\n'a b',,\"\" c/d,\r\n");
  FreeFormReader r(in);
  using Values = std::vector<std::optional<std::string>>;
  Values v;
  ASSERT_TRUE(r.read_record_values(v));
  EXPECT_EQ(v, (Values{"1001.0", "1001.2"}));
  ASSERT_TRUE(r.read_record_values(v));
  EXPECT_EQ(v, Values{});
  ASSERT_TRUE(r.read_record_values(v));
  EXPECT_EQ(v, Values{"1001.5"});
  EXPECT_EQ(r.record_number(), 3);
  ASSERT_TRUE(r.read_record_values(v));
  EXPECT_EQ(v, (Values{"a b", std::nullopt, "", "c/d"}));
  EXPECT_TRUE(r.null_seen());
  EXPECT_FALSE(r.read_record_values(v));
}

// Plain names pass through unchanged, while blanks and inner quotes force quoting with doubled
// quotes. Every text, including the empty one, must read back equal to what was written.
TEST(FreeFormLine, TextsReadBackWhole) {
  const std::string texts[] = {"well.wai", "my scans/well.wag", "a,b", "it's", "say \"x\"", "",
                               "/abs/path"};
  std::string file;
  for (const auto& t : texts) file += free_form(free_form_text(t)) + "\n";
  EXPECT_EQ(free_form_text("well.wai"), "well.wai");
  EXPECT_EQ(free_form_text("a b"), "\"a b\"");
  EXPECT_EQ(free_form_text("say \"x\""), "\"say \"\"x\"\"\"");
  std::istringstream in(file);
  FreeFormReader r(in);
  for (const auto& t : texts) {
    std::string back = "unchanged";
    ASSERT_EQ(r.read(back), ReadStatus::Ok) << t;
    EXPECT_EQ(back, t);
  }
}

TEST(FreeFormReader, DecimalsRoundLikeTheCLibrary) {
  // Plain decimals of every length and scale against strtof/strtod, an
  // independent correctly rounded conversion.
  uint64_t seed = 0x9E3779B97F4A7C15u;
  // The generator has a fixed seed, so every run checks the same 200000 strings.
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int n = 0; n < 200000; ++n) {
    char text[40];
    int len = 0;
    if (next() % 2) text[len++] = '-';
    const int digits = 1 + static_cast<int>(next() % 18);
    const int point = static_cast<int>(next() % (digits + 2));  // digits + 1: no point
    // k runs up to digits inclusive, so a point at position digits trails the last digit: digits 3
    // and point 3 give "123.".
    for (int k = 0; k <= digits; ++k) {
      if (k == point) text[len++] = '.';
      if (k < digits) text[len++] = static_cast<char>('0' + next() % 10);
    }
    text[len] = '\0';
    float f = 0;
    double g = 0;
    ASSERT_TRUE(parse_real(text, f)) << text;
    ASSERT_TRUE(parse_real(text, g)) << text;
    ASSERT_EQ(f, std::strtof(text, nullptr)) << text;
    ASSERT_EQ(g, std::strtod(text, nullptr)) << text;
  }
}

}  // namespace
}  // namespace corvanta
