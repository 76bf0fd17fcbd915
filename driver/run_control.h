#pragma once
// The console driver's main routine: banner, mode, the runs and the closing
// lines. With no file name on the command line it does one interactive run;
// otherwise the first argument names a batch list whose name pairs (scan
// file, parameter file) are run one after the other.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "driver/engine_call.h"

namespace corvanta {

// `args` are the command-line arguments after the program's name. The run
// report goes to `console_out`; warnings and messages of this system's own,
// beyond the report, go to `console_err`. Returns the exit status (see
// stop.h): 0 only when every run wrote its result from input read whole.
int CORVANTA100(const std::vector<std::string>& args, std::istream& console_in,
                std::ostream& console_out, std::ostream& console_err, EngineEntry engine);

}  // namespace corvanta
