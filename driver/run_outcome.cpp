#include "driver/run_outcome.h"

#include "common/free_form_line.h"

namespace corvanta {

std::string result_written_line(const std::string& result_file) {
  return free_form("Result file written: ", result_file);
}

std::vector<std::string> nothing_found_lines(int32_t IERR, const std::string& scan_file,
                                             float first_depth, float last_depth) {
  if (IERR != kErrNoPick && IERR != kErrNoPickAccepted) return {};
  const bool no_candidate = IERR == kErrNoPick;
  return {free_form(no_candidate ? "**** No event found" : "**** No event accepted",
                    " in the depth window of ", scan_file, " (", first_depth, " to ", last_depth,
                    " m)", no_candidate ? "" : ": none of the candidates was strong enough",
                    "; no result file written")};
}

std::vector<std::string> empty_batch_list_lines(const std::string& list_file) {
  return {"", free_form("**** The batch list ", list_file,
                        " holds no run line (it is empty or blank); nothing was run")};
}

}  // namespace corvanta
