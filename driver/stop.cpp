/*
 * Prints stops and builds them. A stop's own lines go to `errors` and its report lines go to
 * `console`. A run failure is an input stop with status 3 and run_only set.
 */
#include "driver/stop.h"

namespace corvanta {

void print_error_lines(std::ostream& console, std::ostream& errors,
                       const std::vector<std::string>& lines) {
  // Flushing the console first puts the report lines already written ahead of the error lines.
  console.flush();
  for (const std::string& line : lines) errors << line << '\n';
  errors.flush();
}

void print_stop(std::ostream& console, std::ostream& errors, const Stop& stop) {
  print_error_lines(console, errors, stop.lines);
  for (const std::string& line : stop.report_lines) console << line << '\n';
  console.flush();
}

Stop input_stop(std::vector<std::string> message) {
  Stop stop;
  stop.lines.push_back("");
  for (std::string& line : message) stop.lines.push_back(std::move(line));
  stop.exit_status = kExitBadInput;
  return stop;
}

Stop run_failure(std::vector<std::string> message) {
  // The run failure gets the same leading empty line as an input stop; only its status and
  // run_only change.
  Stop stop = input_stop(std::move(message));
  stop.exit_status = kExitRunFailed;
  stop.run_only = true;
  return stop;
}

}  // namespace corvanta
