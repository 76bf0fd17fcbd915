#include "driver/run_control.h"

#include <poll.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <optional>

#include "common/free_form_line.h"
#include "driver/batch_list.h"
#include "driver/driver.h"
#include "driver/parameter_file.h"
#include "driver/run_outcome.h"
#include "driver/stop.h"

namespace corvanta {

namespace {

void print_banner(std::ostream& out) {
  out << '\n'
      << free_form("************************* CORVANTA100 *************************") << '\n'
      << free_form("                          -----------") << '\n'
      << '\n'
      << free_form("                         Build: 130114") << '\n'
      << '\n'
      << free_form(std::string(63, '-')) << '\n';
}

// Whether the console input has ended, found without waiting for a person
// to type: standard input is asked whether it can be read at once, and only
// then looked at.
bool input_ended(std::istream& in) {
  if (!in.good()) return true;
  if (&in == &std::cin) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return false;
  }
  return in.peek() == std::char_traits<char>::eof();
}

// Waits for Enter so that a console window opened for this program stays
// readable; when the input has ended there is nobody to wait for or to ask.
void pause(std::istream& in, std::ostream& out) {
  out.flush();
  if (input_ended(in)) return;
  out << free_form("Press Enter to close") << '\n';
  out.flush();
  std::string line;
  std::getline(in, line);
}

// What the runs of a program came to, for its exit status.
struct RunTally {
  bool failed = false;
  bool warned = false;
  void add(RunEnd end) {
    failed = failed || end == RunEnd::Failed;
    warned = warned || end == RunEnd::WrittenAfterWarnings;
  }
  int exit_status() const {
    return failed ? kExitRunFailed : warned ? kExitWrittenAfterWarnings : kExitSuccess;
  }
};

// Ends the program on a stop: its lines, then `after` (where in a batch it
// happened), the pause it asks for, its status.
int stop_program(const Stop& stop, std::istream& in, std::ostream& out, std::ostream& err,
                 const std::vector<std::string>& after = {}) {
  print_stop(out, err, stop);
  print_error_lines(out, err, after);
  if (stop.pause) pause(in, out);
  out.flush();
  return stop.exit_status;
}

int finish(bool batch, const RunTally& tally, std::istream& in, std::ostream& out) {
  out << '\n'
      << free_form("----------Done----------") << '\n'
      << free_form(batch ? "end batch run" : "end interactive run") << '\n';
  pause(in, out);
  return tally.exit_status();
}

// One run of the parameter file whose name is asked for on the console.
int run_interactive(Driver& driver, std::istream& in, std::ostream& out, std::ostream& err) {
  auto asked = ask_parameter_file_name(in, out, err);
  if (const Stop* stop = std::get_if<Stop>(&asked)) return stop_program(*stop, in, out, err);
  auto ran = driver.run(std::nullopt, std::get<std::string>(asked));
  if (const Stop* stop = std::get_if<Stop>(&ran)) return stop_program(*stop, in, out, err);
  RunTally tally;
  tally.add(std::get<RunEnd>(ran));
  return finish(false, tally, in, out);
}

// Every run of the batch list `list_name`. A line that names no run fails
// alone; a stop ends the batch at its line.
int run_batch(Driver& driver, const std::string& list_name, std::istream& in, std::ostream& out,
              std::ostream& err) {
  auto list = read_batch_list(list_name);
  if (const Stop* stop = std::get_if<Stop>(&list)) return stop_program(*stop, in, out, err);
  const std::vector<BatchLine>& lines = std::get<std::vector<BatchLine>>(list);
  RunTally tally;
  // A batch that runs nothing did not do what it was started for.
  if (lines.empty()) {
    print_error_lines(out, err, empty_batch_list_lines(list_name));
    tally.failed = true;
  }
  for (const BatchLine& line : lines) {
    if (!line.usable) {
      print_error_lines(out, err, unusable_batch_line_lines(list_name, line.line));
      tally.add(RunEnd::Failed);
      continue;
    }
    auto ran = driver.run(line.scan_file, line.parameter_file);
    if (const Stop* stop = std::get_if<Stop>(&ran))
      return stop_program(
          *stop, in, out, err,
          {free_form("**** The batch stops at line ", line.line, " of ", list_name)});
    tally.add(std::get<RunEnd>(ran));
  }
  return finish(true, tally, in, out);
}

int run_program(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err, EngineEntry engine) {
  print_banner(out);
  Driver driver(in, out, err, engine);
  // The first argument is the batch list's name, whole; further ones are
  // ignored. Blank arguments name nothing.
  for (const std::string& a : args)
    if (a.find_first_not_of(" \t") != std::string::npos)
      return run_batch(driver, a, in, out, err);
  return run_interactive(driver, in, out, err);
}

}  // namespace

int CORVANTA100(const std::vector<std::string>& args, std::istream& console_in,
                std::ostream& console_out, std::ostream& console_err, EngineEntry engine) {
  try {
    return run_program(args, console_in, console_out, console_err, engine);
  } catch (const std::exception& e) {
    // Memory or stream failures outside the places that report their own.
    Stop stop;
    stop.lines = {"", free_form("**** Unexpected failure: ", e.what())};
    return stop_program(stop, console_in, console_out, console_err);
  }
}

}  // namespace corvanta
