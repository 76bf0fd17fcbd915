#include "driver/stop.h"

namespace corvanta {

void print_stop(std::ostream& console, const Stop& stop) {
  for (const std::string& line : stop.lines) console << line << '\n';
  console.flush();
}

Stop input_stop(std::vector<std::string> message) {
  Stop stop;
  stop.lines.push_back("");
  for (std::string& line : message) stop.lines.push_back(std::move(line));
  stop.exit_status = kExitBadInput;
  return stop;
}

}  // namespace corvanta
