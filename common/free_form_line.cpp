/*
 * Makes free-form output. Reals become their shortest round-trip text, and texts are quoted when a
 * free-form read would split them. FreeFormLine appends items to its text and remembers whether
 * the last item was a number, so that number() puts exactly one blank between adjacent numbers and
 * none after a text.
 */
#include "common/free_form_line.h"

#include <charconv>
#include <cmath>

namespace corvanta {

namespace {

template <class Real>
std::string shortest_real(Real value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string s(buf, res.ptr);
  // A real must read as a real: "1000" becomes "1000.0", "1e+30" stays.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string free_form_real(float value) { return shortest_real(value); }
std::string free_form_real(double value) { return shortest_real(value); }

std::string free_form_text(std::string_view text) {
  if (!text.empty() && text.find_first_of(" \t,'\"") == std::string_view::npos)
    return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    // Each inner double quote is written twice, so a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

FreeFormLine& FreeFormLine::operator<<(std::string_view text) {
  text_ += text;
  last_was_number_ = false;
  return *this;
}

FreeFormLine& FreeFormLine::number(const std::string& digits) {
  if (last_was_number_) text_ += ' ';
  text_ += digits;
  last_was_number_ = true;
  return *this;
}

}  // namespace corvanta
