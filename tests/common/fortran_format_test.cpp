#include "common/fortran_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace corvanta {
namespace {

struct FixedCase {
  double value;
  int w, d;
  const char* expected;
};

TEST(FortranFormat, FixedPoint) {
  const FixedCase cases[] = {
      {45.0, 6, 2, " 45.00"},
      {1.5, 5, 2, " 1.50"},
      {1000.0, 6, 2, "******"},     // 1000.00 needs seven characters
      {99.999, 6, 2, "100.00"},     // rounding carries into a new digit and still fits
      {999.999, 6, 2, "******"},    // ... and here it no longer fits
      {-0.001, 6, 2, " -0.00"},     // negative values keep their sign
      {0.5, 3, 2, ".50"},           // the optional leading zero goes first
      {-0.5, 4, 2, "-.50"},
      {5.0, 5, 0, "   5."},         // no decimals still shows the point
      {45.125, 6, 2, " 45.12"},     // an exact binary tie goes to the even digit
      {2.675, 6, 2, "  2.67"},      // 2.675 is stored just below the tie
      {1234.5678, 10, 4, " 1234.5678"},
      {-12.3456, 10, 4, "  -12.3456"},
      {NAN, 6, 2, "   NaN"},
      {INFINITY, 3, 2, "Inf"},
      {-INFINITY, 3, 2, "***"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_f(c.value, c.w, c.d), c.expected) << c.value << " F" << c.w << "." << c.d;
}

TEST(FortranFormat, Exponent) {
  const FixedCase cases[] = {
      {-1234.5678, 13, 6, "-0.123457E+04"},
      {0.0, 13, 6, " 0.000000E+00"},
      {1.0, 13, 6, " 0.100000E+01"},
      {0.00012345, 13, 6, " 0.123450E-03"},
      {9.9999996, 13, 6, " 0.100000E+02"},  // rounding carries into the exponent
      {1.0e30, 13, 6, " 0.100000E+31"},
      {-1.0e-30, 13, 6, "-0.100000E-29"},
      {123.0, 11, 6, ".123000E+03"},        // leading zero dropped to fit
      {123.0, 8, 6, "********"},
      {1.0e120, 13, 6, " 0.100000+121"},   // three-digit exponents lose the E
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_e(c.value, c.w, c.d), c.expected) << c.value << " E" << c.w << "." << c.d;
}

// The same field through printf's own rounding of d significant digits.
std::string printf_e(double value, int w, int d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(value));
  const std::string s(buf);
  const size_t e = s.find('e');
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  if (value == 0.0) digits.assign(size_t(d), '0');
  const int exponent = value == 0.0 ? 0 : std::atoi(s.c_str() + e + 1) + 1;
  std::snprintf(buf, sizeof buf, "%s0.%sE%c%02d", std::signbit(value) ? "-" : "", digits.c_str(),
                exponent < 0 ? '-' : '+', std::abs(exponent));
  const std::string field(buf);
  return std::string(size_t(w) - field.size(), ' ') + field;
}

TEST(FortranFormat, ExponentAgreesWithPrintf) {
  // Single-precision values over their whole range, as the result files
  // write them, including those that round up into the next power of ten.
  uint32_t state = 2463534242u;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    float v;
    std::memcpy(&v, &state, sizeof v);
    if (!std::isfinite(v)) continue;
    for (const auto& [w, d] : {std::pair{12, 5}, std::pair{13, 6}})
      ASSERT_EQ(format_e(v, w, d), printf_e(v, w, d)) << v;
  }
  for (float v : {9.99995f, 9.999995f, -0.9999996f, 0.0f, -0.0f, 1.0e-45f})
    for (const auto& [w, d] : {std::pair{12, 5}, std::pair{13, 6}})
      EXPECT_EQ(format_e(v, w, d), printf_e(v, w, d)) << v;
}

TEST(FortranFormat, Integer) {
  EXPECT_EQ(format_i(42, 5), "   42");
  EXPECT_EQ(format_i(-42, 3), "-42");
  EXPECT_EQ(format_i(1000, 3), "***");
  EXPECT_EQ(format_i(-100, 3), "***");
  EXPECT_EQ(format_i(0, 1), "0");
}

}  // namespace
}  // namespace corvanta
