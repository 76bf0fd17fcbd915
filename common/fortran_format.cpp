#include "common/fortran_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvanta {

namespace {

std::string stars(int w) { return std::string(static_cast<size_t>(w > 0 ? w : 0), '*'); }

std::string right_align(std::string s, int w) {
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

// The zero before the decimal point is optional and goes first when space is short.
std::string fit_dropping_leading_zero(std::string s, int w) {
  if (static_cast<int>(s.size()) > w) {
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
  }
  return right_align(std::move(s), w);
}

std::string non_finite(double value, int w) {
  if (std::isnan(value)) return right_align("NaN", w);
  const bool neg = value < 0;
  if (w >= (neg ? 9 : 8)) return right_align(neg ? "-Infinity" : "Infinity", w);
  return right_align(neg ? "-Inf" : "Inf", w);
}

}  // namespace

std::string format_i(int64_t value, int w) {
  return right_align(std::to_string(value), w);
}

std::string format_f(double value, int w, int d) {
  if (w <= 0) return {};
  if (!std::isfinite(value)) return non_finite(value, w);
  if (d < 0) d = 0;
  // '#' keeps the decimal point when there are no decimals ("5.").
  const int n = std::snprintf(nullptr, 0, "%#.*f", d, value);
  std::string s(static_cast<size_t>(n), '\0');
  std::snprintf(s.data(), s.size() + 1, "%#.*f", d, value);
  return fit_dropping_leading_zero(std::move(s), w);
}

std::string format_e(double value, int w, int d) {
  if (w <= 0) return {};
  if (!std::isfinite(value)) return non_finite(value, w);
  if (d < 1) return stars(w);
  const bool neg = std::signbit(value);
  std::string digits;
  int exponent = 0;
  if (value == 0.0) {
    digits.assign(static_cast<size_t>(d), '0');
  } else {
    // d significant digits, correctly rounded by printf: "x.yyyye+NN".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(value));
    const std::string s(buf);
    const size_t epos = s.find('e');
    digits = s.substr(0, 1) + (d > 1 ? s.substr(2, epos - 2) : std::string());
    exponent = std::atoi(s.c_str() + epos + 1) + 1;
  }
  const int ae = std::abs(exponent);
  char expbuf[16];
  if (ae <= 99) std::snprintf(expbuf, sizeof expbuf, "E%c%02d", exponent < 0 ? '-' : '+', ae);
  else if (ae <= 999) std::snprintf(expbuf, sizeof expbuf, "%c%03d", exponent < 0 ? '-' : '+', ae);
  else return stars(w);
  std::string s = std::string(neg ? "-" : "") + "0." + digits + expbuf;
  return fit_dropping_leading_zero(std::move(s), w);
}

}  // namespace corvanta
