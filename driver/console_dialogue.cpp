/*
 * Implements Dialogue's side of the console: prompt lines and notes go out through free_form, each
 * answer is one record from the reader, and a refusal is capitalised and printed with the
 * program's error lines.
 */
#include "driver/console_dialogue.h"

#include <optional>

#include "common/free_form_line.h"

namespace corvanta {

void Dialogue::say(std::string_view text) { console_ << free_form(text) << '\n'; }

void Dialogue::prompt(std::initializer_list<std::string_view> lines) {
  for (const std::string_view line : lines) line.empty() ? empty() : say(line);
}

bool Dialogue::answer(Values& values) {
  // Flushing first makes the prompt visible while the answer is awaited.
  console_.flush();
  std::vector<std::optional<std::string>> read;
  if (!reader_.read_record_values(read)) return false;
  values.clear();
  // A value left out between commas reads as absent and becomes an empty string.
  for (std::optional<std::string>& v : read) values.push_back(v ? std::move(*v) : std::string());
  return true;
}

void Dialogue::refuse(std::string_view why) {
  std::string text(why);
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() -= 'a' - 'A';
  note(free_form("**** ", text));
}

void Dialogue::note(const std::string& line) { print_error_lines(console_, errors_, {line}); }

void Dialogue::unknown_option() {
  empty();
  say("**** ERROR: Unknown option ****");
}

Stop end_of_input(std::string_view what) {
  return input_stop({" **** End of input before " + std::string(what)});
}

}  // namespace corvanta
