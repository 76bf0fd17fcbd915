#pragma once
// The stages of the dialogue that creates a parameter file: each asks for
// one value group (or a few that belong together), checks the answers, sets
// the run's values and adds the group's records to the draft.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/free_form_line.h"
#include "driver/console_dialogue.h"
#include "driver/run_parameters.h"
#include "driver/stop.h"

namespace corvanta {

// The file as its answers come in: the run's values so far and one record
// per value group. It is written only once every answer is in, so that a
// dialogue cut short leaves no file that a later run would take as whole.
struct ParameterDraft {
  RunParameters p;
  std::vector<std::string> records;
};

// The stop when the input ended before a stage had its answers; nothing when
// it had them.
using InputEnded = std::optional<Stop>;

// A value group of one number, `what`: asked until it reads and `check`
// takes it, then added to the draft as its own record.
template <class Check = AnyNumber>
InputEnded ask_number_group(Dialogue& d, ParameterDraft& f,
                            std::initializer_list<std::string_view> lines, std::string_view what,
                            float& value, Check check = {}) {
  if (!d.ask_number(lines, what, value, check)) return end_of_input(what);
  f.records.push_back(free_form(value));
  return std::nullopt;
}

// The run option, with the angles and filter values that -6 and 7 carry on
// the option's line.
InputEnded ask_run_option(Dialogue& d, ParameterDraft& f);

// Picking runs: the event polarity, AMPMIN, F_DEN and the trial values.
InputEnded ask_picking_settings(Dialogue& d, ParameterDraft& f);

// Sinusoid picking: the least true thickness counted as thick, with its two
// cutoffs when it asks for them, and the largest apparent thickness.
InputEnded ask_thickness_settings(Dialogue& d, ParameterDraft& f);

}  // namespace corvanta
