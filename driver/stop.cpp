#include "driver/stop.h"

namespace corvanta {

void print_stop(std::ostream& console, std::ostream& errors, const Stop& stop) {
  // What went before on the console comes first, also when both streams
  // reach one terminal.
  console.flush();
  for (const std::string& line : stop.lines) errors << line << '\n';
  errors.flush();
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
  Stop stop = input_stop(std::move(message));
  stop.exit_status = kExitRunFailed;
  stop.run_only = true;
  return stop;
}

}  // namespace corvanta
