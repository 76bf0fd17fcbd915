/*
 * Builds the texts that refuse the console dialogue's answers. number rejects an empty, unreadable
 * or infinite number; name_problem rejects an empty name or one holding a control character;
 * count_problem compares the count of values with the question's names. Any answer quoted back
 * passes through shown, so a control character prints as '?'.
 */
#include "driver/answer_checks.h"

#include <cmath>
#include <iterator>

#include "common/free_form_reader.h"

namespace corvanta {

namespace {

// Control characters are the bytes below 0x20 and DEL. Callers cast to unsigned char, so bytes
// above 0x7f are never counted.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// "Two values are expected (the minimum depth and the maximum depth)".
std::string values_expected(Names names) {
  static constexpr std::string_view kCounts[] = {"One value is", "Two values are",
                                                 "Three values are", "Four values are",
                                                 "Five values are"};
  std::string list;
  size_t i = 0;
  for (const std::string_view name : names) {
    // The last name is joined with " and " and the others with commas, so {a, b, c} gives "a, b
    // and c".
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += name;
    ++i;
  }
  // names.size() - 1 indexes kCounts: three names pick "Three values are", and more than five
  // spell the count in digits.
  const std::string count = names.size() - 1 < std::size(kCounts)
                                ? std::string(kCounts[names.size() - 1])
                                : std::to_string(names.size()) + " values are";
  return count + " expected (" + list + ")";
}

}  // namespace

bool has_control_character(std::string_view text) {
  for (const char c : text)
    if (is_control(static_cast<unsigned char>(c))) return true;
  return false;
}

std::string shown(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (is_control(static_cast<unsigned char>(c))) c = '?';
  return s;
}

std::string in_quotes(std::string_view text) {
  std::string s = shown(text);
  s.insert(s.begin(), '"');
  s.push_back('"');
  return s;
}

Why number(std::string_view what, const std::string& text, float& value) {
  if (text.empty()) return std::string(what) + " is missing";
  float v = 0.0f;
  if (!parse_real(text, v)) return std::string(what) + " " + in_quotes(text) + " is not a number";
  // Beyond the largest single-precision number a value reads as infinite.
  if (!std::isfinite(v)) return std::string(what) + " " + shown(text) + " is too large";
  value = v;
  return std::nullopt;
}

Why name_problem(std::string_view what, const std::string& text) {
  if (text.empty()) return std::string(what) + " is missing";
  if (has_control_character(text))
    return std::string(what) + " " + in_quotes(text) + " holds a control character";
  return std::nullopt;
}

Why count_problem(Names names, const std::vector<std::string>& values, bool a_name) {
  // With a_name, too many values means a name with blanks or commas was left unquoted and read as
  // several values, so the refusal says how to quote it.
  if (values.size() > names.size())
    return values_expected(names) + ", not " + std::to_string(values.size()) +
           (a_name ? "; a name that holds blanks or commas goes in quotes" : "");
  // Each value given is checked against its name first, so "12, x" to a question of three numbers
  // reports x, not the count. scratch takes the values and is discarded.
  if (values.size() < names.size()) {
    float scratch = 0.0f;
    const std::string_view* name = names.begin();
    for (const std::string& v : values)
      if (Why w = number(*name++, v, scratch)) return w;
    return values_expected(names) + ", not " + std::to_string(values.size());
  }
  return std::nullopt;
}

}  // namespace corvanta
