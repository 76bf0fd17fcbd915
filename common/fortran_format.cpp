/*
 * Builds fixed-width fields for integers, fixed-point reals and exponent-form reals. Each
 * formatter first makes the full text. right_align then pads it on the left, or replaces it with w
 * asterisks when it is too long. fit_dropping_leading_zero first removes an optional leading zero
 * when that is the only way to fit. NaN and infinities go to non_finite before any digits are
 * made.
 */
#include "common/fortran_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvanta {

namespace {

// A non-positive width gives an empty string rather than a negative size.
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
  // The long spelling is used only when it fits, which takes 9 characters with a minus and 8
  // without. Otherwise Inf or -Inf is written, and those are starred below 3 or 4 characters.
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
  // With fewer than one digit there is no mantissa to write, so the field is all asterisks.
  if (d < 1) return stars(w);
  // Built in buffers on the stack (for the usual widths): filtered images
  // write millions of these.
  const size_t room = static_cast<size_t>(d) + 16;
  char local_out[64], local_digits[64];
  std::string heap_out, heap_digits;
  char* out = local_out;
  char* buf = local_digits;
  // Both buffers hold d + 16 bytes; when that exceeds 64 they move to heap strings.
  if (room > sizeof local_out) {
    heap_out.resize(room);
    heap_digits.resize(room);
    out = heap_out.data();
    buf = heap_digits.data();
  }
  char* p = out;
  if (std::signbit(value)) *p++ = '-';
  *p++ = '0';
  *p++ = '.';
  int exponent = 0;
  if (value == 0.0) {
    for (int i = 0; i < d; ++i) *p++ = '0';
  } else {
    // d significant digits, correctly rounded: "x.yyyye+NN".
    const auto [end, ec] =
        std::to_chars(buf, buf + room, std::fabs(value), std::chars_format::scientific, d - 1);
    if (ec != std::errc()) return stars(w);
    const char* e = std::find(buf, end, 'e');
    *p++ = buf[0];
    for (const char* q = buf + 2; q < e; ++q) *p++ = *q;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    // to_chars gives d.ddd times 10^k, and moving the point before the first digit makes the
    // exponent k + 1. For example, 123.4 with d = 3 gives "1.23e+02", written 0.123E+03.
    exponent += 1;
  }
  const int ae = std::abs(exponent);
  if (ae > 999) return stars(w);
  // Two-digit exponents follow an 'E'; three-digit ones take its place.
  if (ae <= 99) *p++ = 'E';
  *p++ = exponent < 0 ? '-' : '+';
  // An exponent of 100 or more uses three digits with no 'E', as in "0.123+100"; anything beyond
  // 999 was starred above.
  if (ae > 99) *p++ = static_cast<char>('0' + ae / 100);
  *p++ = static_cast<char>('0' + ae / 10 % 10);
  *p++ = static_cast<char>('0' + ae % 10);
  const int n = static_cast<int>(p - out);
  // When the text fits, it is copied to the right end of a field of blanks. Otherwise the leading
  // zero may be dropped before the text is starred.
  if (n <= w) {
    std::string s(static_cast<size_t>(w), ' ');
    std::copy(out, p, s.end() - n);
    return s;
  }
  return fit_dropping_leading_zero(std::string(out, p), w);
}

}  // namespace corvanta
