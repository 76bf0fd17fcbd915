#pragma once
// The run's parameter file: read when it exists, created by console prompts
// in an interactive run when it does not.

#include <istream>
#include <ostream>
#include <string>

#include "driver/run_parameters.h"
#include "driver/stop.h"

namespace corvanta {

// Reads an existing parameter file (`name` is used in messages) and prints
// two empty lines and the run's title on the console. Stops, naming the file
// and line, on a missing or unreadable value, an option outside the table,
// a polarity other than -1 or 1 and a colour flag other than 0 or 1.
OrStop<RunParameters> read_parameter_file(std::istream& file, const std::string& name,
                                          std::ostream& console);

// Asks on the console for the parameter file's name, one name on a line,
// until one is given; stops at the end of the input.
OrStop<std::string> ask_parameter_file_name(std::istream& answers, std::ostream& console,
                                            std::ostream& errors);

// Asks for every value on the console and, once all answers are in, writes
// the file `name`, which must not exist yet. An answer that cannot be read or
// used gets one line on `errors` saying why, and its question comes again;
// only the end of the input ends the dialogue early, and then nothing is
// written. Each answer is one line: an empty line shows the question again,
// and a line with more or fewer values than the question takes is refused.
// The scan file must exist when it is named, and a blanking file must be one
// that a run can use.
OrStop<RunParameters> create_parameter_file(const std::string& name, std::istream& answers,
                                            std::ostream& console, std::ostream& errors);

// The run's parameters: read from `name` when it can be opened; otherwise a
// batch run stops and an interactive run creates the file by prompts (a
// file that exists but cannot be read is never replaced). Messages of this
// system's own go to `errors`.
OrStop<RunParameters> obtain_run_parameters(const std::string& name, bool interactive,
                                            std::istream& console_in, std::ostream& console_out,
                                            std::ostream& errors);

}  // namespace corvanta
