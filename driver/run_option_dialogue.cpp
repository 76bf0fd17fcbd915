#include <cstdint>
#include <string>
#include <string_view>

#include "common/free_form_line.h"
#include "common/free_form_reader.h"
#include "driver/parameter_dialogue_stages.h"

namespace corvanta {

namespace {

// What became of one round of the menu: an option taken, the menu to come
// again, or the end of the input.
enum class Choice { Taken, MenuAgain, EndOfInput };

// The option given again with its values. Another option there is a slip, not
// a change of mind: the menu comes again. Unusable values ask for the line again.
Choice ask_option_values(Dialogue& d, int32_t option, std::string_view prompt, Names names,
                         std::initializer_list<float*> values) {
  for (;;) {
    d.say(prompt);
    Values a;
    if (!d.answer(a)) return Choice::EndOfInput;
    if (a.empty()) continue;
    int32_t again = 0;
    if (!parse_int32(a[0], again) || again != option) return Choice::MenuAgain;
    Why why = count_problem(names, a);
    for (size_t i = 0; i < values.size() && !why; ++i)
      why = number(names.begin()[i + 1], a[i + 1], *values.begin()[i]);
    if (!why) return Choice::Taken;
    d.refuse(*why);
  }
}

// -6 and 7 ask for their values on a line of their own.
Choice ask_values_of(Dialogue& d, int32_t option, RunParameters& p) {
  if (option == -6)
    return ask_option_values(d, option, "Enter -6, ANGC, ANGS for unscoring: ",
                             {"-6", "ANGC", "ANGS"}, {&p.ANGC, &p.ANGS});
  return ask_option_values(d, option, "Enter 7, ANGC, ANGS, WHEAD, WSHLD for unscore & high-cut: ",
                           {"7", "ANGC", "ANGS", "WHEAD", "WSHLD"},
                           {&p.ANGC, &p.ANGS, &p.WHEAD, &p.WSHLD});
}

// The menu once: `option` is the table's entry for the answer, once the
// answer and any values it asks for are taken. An answer outside the table
// gets the menu's own line before the menu comes again.
Choice menu_round(Dialogue& d, RunParameters& p, const RunOption*& option) {
  d.prompt({"", "Enter 1 for de-striping", "Enter 2 for sinusoid picking",
            "Enter 3 for breakout picking", "Enter 4 for sharpening",
            "Enter 5 for de-striping + sharpening ", "Enter 6 for unscoring "});
  Values a;
  if (!d.answer(a)) return Choice::EndOfInput;
  if (a.empty()) return Choice::MenuAgain;
  if (a.size() > 1) {
    d.refuse(*count_problem({"the run option"}, a) + "; -6 and 7 ask for their values next");
    return Choice::MenuAgain;
  }
  int32_t answer = 0;
  Choice values = parse_int32(a[0], answer) ? Choice::Taken : Choice::MenuAgain;
  if (values == Choice::Taken && (answer == -6 || answer == 7))
    values = ask_values_of(d, answer, p);
  if (values == Choice::EndOfInput) return values;
  option = values == Choice::Taken ? find_run_option(answer) : nullptr;
  if (option == nullptr) {
    d.unknown_option();
    return Choice::MenuAgain;
  }
  return Choice::Taken;
}

// The option's record, with the values that -6 and 7 carry on its line.
std::string option_record(const RunParameters& p) {
  if (p.IOPT == -6) return free_form(p.IOPT, p.ANGC, p.ANGS);
  if (p.IOPT == 7) return free_form(p.IOPT, p.ANGC, p.ANGS, p.WHEAD, p.WSHLD);
  return free_form(p.IOPT);
}

}  // namespace

InputEnded ask_run_option(Dialogue& d, ParameterDraft& f) {
  const RunOption* option = nullptr;
  for (;;) {
    const Choice choice = menu_round(d, f.p, option);
    if (choice == Choice::EndOfInput) return end_of_input("the run option");
    if (choice == Choice::Taken) break;
  }
  f.p.IOPT = option->IOPT;
  f.p.run_code = option->run_code;
  f.p.title = option->title;
  f.records.push_back(option_record(f.p));
  return std::nullopt;
}

}  // namespace corvanta
