#pragma once
// The stages of the dialogue that creates a parameter file: each asks for
// one value group (or a few that belong together), checks the answers, sets
// the run's values and adds the group's records to the draft.

#include <optional>
#include <string>
#include <vector>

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

// The run option, with the angles and filter values that -6 and 7 carry on
// the option's line.
InputEnded ask_run_option(Dialogue& d, ParameterDraft& f);

// Picking runs: the event polarity, AMPMIN, F_DEN and the trial values.
InputEnded ask_picking_settings(Dialogue& d, ParameterDraft& f);

// Sinusoid picking: the least true thickness counted as thick, with its two
// cutoffs when it asks for them, and the largest apparent thickness.
InputEnded ask_thickness_settings(Dialogue& d, ParameterDraft& f);

}  // namespace corvanta
