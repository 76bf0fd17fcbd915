#pragma once
// Checks of the console dialogue's answers. Each says why an answer cannot
// be taken, in words for the line that asks again, or nothing when it can.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// Why an answer is asked again; nothing when it was taken.
using Why = std::optional<std::string>;

// The names of a question's values, for the line that refuses an answer
// with another number of values: "the minimum depth and the maximum depth".
using Names = std::initializer_list<std::string_view>;

bool has_control_character(std::string_view text);

// An answer as it may be shown on the console: control characters as '?'.
std::string shown(std::string_view text);

// An answer shown in double quotes.
std::string in_quotes(std::string_view text);

// A number answer for the value the question calls `what`.
Why number(std::string_view what, const std::string& text, float& value);

// A file name answer: something, and nothing a file of names could not hold
// on one line or give back whole.
Why name_problem(std::string_view what, const std::string& text);

// An answer holding another number of values than its question takes. A
// line that runs short shows first what is wrong with the values it holds,
// all numbers in the questions of several values. `a_name`: the question
// takes a file name, which may hold blanks when it is quoted.
Why count_problem(Names names, const std::vector<std::string>& values, bool a_name = false);

}  // namespace corvanta
