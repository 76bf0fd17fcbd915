#pragma once
// An orderly end of the driver, decided inside a step of a run and carried
// out by the program: its console lines, whether it waits for Enter first,
// and the exit status.

#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace corvanta {

// Exit status of the stops the driver has always had, and of the ones for
// input it cannot use (unreadable or invalid values, bad scan layout).
inline constexpr int kExitOrderly = 0;
inline constexpr int kExitBadInput = 2;

struct Stop {
  std::vector<std::string> lines;  // console lines, without line ends ("" is an empty line)
  bool pause = true;               // wait for Enter before ending
  int exit_status = kExitOrderly;
};

// A step's result, or the stop that ends the program instead.
template <class T>
using OrStop = std::variant<T, Stop>;

void print_stop(std::ostream& console, const Stop& stop);

// A stop for unusable input: an empty line, then the message lines.
Stop input_stop(std::vector<std::string> message);

}  // namespace corvanta
