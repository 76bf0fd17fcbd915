/*
 * Chooses where a run's parameters come from: an existing regular file is read, a batch run
 * without one stops with a report, and an interactive run either stops on a path that exists but
 * would not open, or goes to the console dialogue that creates the file.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include "common/free_form_line.h"
#include "driver/parameter_file.h"

namespace corvanta {

OrStop<RunParameters> obtain_run_parameters(const std::string& name, bool interactive,
                                            std::istream& console_in, std::ostream& console_out,
                                            std::ostream& errors) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(name, ec);
  // A folder "opens" as a stream too; only a regular file is a parameter file.
  if (fs::is_regular_file(status)) {
    std::ifstream file(name);
    if (file) return read_parameter_file(file, name, console_out);
  }
  if (!interactive) {
    Stop stop;
    stop.report_lines = {"", free_form("**** Parameter file must already exist in batch mode:"),
                         free_form("**** Cannot open ", name), ""};
    return stop;
  }
  // A path that exists but failed to open, such as a folder or an unreadable file, is never handed
  // on to creation.
  if (fs::exists(status)) return input_stop({free_form("**** Cannot open ", name)});
  return create_parameter_file(name, console_in, console_out, errors);
}

}  // namespace corvanta
