#pragma once
// The console dialogue's questions and answers: prompt lines on the console,
// each answer read from one line of its own, and the line that says why an
// answer is asked again on standard error, with the program's other
// messages.

#include <initializer_list>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/free_form_reader.h"
#include "driver/answer_checks.h"
#include "driver/stop.h"

namespace corvanta {

// The values of one answer, as texts; an empty value stays empty.
using Values = std::vector<std::string>;

// The check of a number question that takes any number that reads.
struct AnyNumber {
  Why operator()(float) const { return std::nullopt; }
};

class Dialogue {
 public:
  Dialogue(std::istream& answers, std::ostream& console, std::ostream& errors)
      : reader_(answers), console_(console), errors_(errors) {}

  void empty() { console_ << '\n'; }
  void say(std::string_view text);

  // Prompt lines, "" standing for an empty line.
  void prompt(std::initializer_list<std::string_view> lines);

  // One answer: the values of one console line, never taken from the next
  // line. False at the end of the input.
  bool answer(Values& values);

  // Asks until `take` accepts an answer holding one value for each of
  // `names`; false at the end of the input. An empty line shows the question
  // again. `a_name`: the question takes a file name (see count_problem).
  template <class Take>
  bool ask(std::initializer_list<std::string_view> lines, Names names, Take take,
           bool a_name = false) {
    for (;;) {
      prompt(lines);
      Values values;
      if (!answer(values)) return false;
      if (values.empty()) continue;
      Why why = count_problem(names, values, a_name);
      if (!why) why = take(values);
      if (!why) return true;
      refuse(*why);
    }
  }

  // A question of one number, `what`, that `check` may refuse once it is
  // read (it says why, or nothing).
  template <class Check = AnyNumber>
  bool ask_number(std::initializer_list<std::string_view> lines, std::string_view what,
                  float& value, Check check = {}) {
    return ask(lines, {what}, [&](const Values& a) -> Why {
      if (Why w = number(what, a[0], value)) return w;
      return check(value);
    });
  }

  // The line that says why the question comes again.
  void refuse(std::string_view why);

  // A line of this system's own beside the dialogue.
  void note(const std::string& line);

  // The dialogue's own line for an option or polarity outside its menu.
  void unknown_option();

 private:
  FreeFormReader reader_;
  std::ostream& console_;
  std::ostream& errors_;
};

// The stop when the input ends before the answer to `what`.
Stop end_of_input(std::string_view what);

}  // namespace corvanta
