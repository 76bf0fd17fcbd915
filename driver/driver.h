#pragma once
// One run of the driver, from its parameter file to its result file, and
// what all runs of the program share: the console and the run record.

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "driver/engine_call.h"
#include "driver/stop.h"
#include "engine/modules/scan_run_params.h"

namespace corvanta {

enum class RunEnd {
  ResultWritten,
  WrittenAfterWarnings,  // about the run's input: part of it taken as missing, or an
                         // interval of its blanking file that blanks nothing
  Failed,
};

class Driver {
 public:
  Driver(std::istream& in, std::ostream& out, std::ostream& err, EngineEntry engine)
      : in_(in), out_(out), err_(err), engine_(engine) {}

  // One run. The scan file comes from the batch list, or in an interactive
  // run from the parameters. A stop that ends only this run is printed here
  // and the run counts as failed; any other stop ends the program.
  OrStop<RunEnd> run(const std::optional<std::string>& list_scan_file,
                     const std::string& parameter_file);

 private:
  OrStop<RunEnd> run_steps(const std::optional<std::string>& list_scan_file,
                           const std::string& parameter_file);

  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  EngineEntry engine_;
  ScanRunParams record_{};  // one record for the whole program
};

}  // namespace corvanta
