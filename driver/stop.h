#pragma once
// An orderly end of the driver, decided inside a step of a run and carried
// out by the program: its console lines, whether it waits for Enter first,
// and the exit status; or the end of that run alone, after which the
// program goes on with the next run. The stops that the run report itself
// knows print their lines on standard output; every other stop explains
// itself on standard error, so that a script can keep the report apart.

#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace corvanta {

// Exit statuses, so that a calling script can tell success from failure:
// 0 only when every run wrote its result from input read whole; 1 for a stop
// on a missing file, a too small depth step or too little memory; 2 for input
// the driver cannot use (unreadable or invalid values, bad scan layout); 3
// when the program ran to its end but some run failed (in the engine, on a
// blanking file or a batch list line it cannot use, on an image file it
// could not read whole, or losing its result file), or the batch list held
// no run; 4 when every run wrote its result but some after warnings about
// its input (image cells or depths it could not read, a last record cut
// short, records holding more values than the first, a blanking interval
// given bottom first).
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitStopped = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitRunFailed = 3;
inline constexpr int kExitWrittenAfterWarnings = 4;

struct Stop {
  // Lines without line ends ("" is an empty line): this system's own
  // message, for standard error, then the lines that the run report has for
  // this stop, for standard output.
  std::vector<std::string> lines;
  std::vector<std::string> report_lines;
  bool pause = true;  // wait for Enter before ending
  int exit_status = kExitStopped;
  bool run_only = false;  // ends the run, which failed, and not the program
};

// A step's result, or the stop that ends the program instead.
template <class T>
using OrStop = std::variant<T, Stop>;

void print_stop(std::ostream& console, std::ostream& errors, const Stop& stop);

// This system's own lines beyond the run report, on `errors`, after what
// the report has printed so far on `console` (also when both streams reach
// one terminal).
void print_error_lines(std::ostream& console, std::ostream& errors,
                       const std::vector<std::string>& lines);

// A stop for unusable input: an empty line, then the message lines, all on
// standard error.
Stop input_stop(std::vector<std::string> message);

// The end of a run that failed: an empty line, then the message lines, all
// on standard error; the program goes on and ends with status 3.
Stop run_failure(std::vector<std::string> message);

}  // namespace corvanta
