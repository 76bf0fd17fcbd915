#pragma once
// The batch list: one run per line, the image file's name and then the
// parameter file's name, separated by a comma or blanks (a name holding
// blanks or commas is quoted). Blank lines are passed over.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/stop.h"

namespace corvanta {

struct BatchLine {
  int64_t line = 0;  // in the list file, from 1
  // Exactly two names. A line with one name, or more, names no run: taking
  // a name from the next line, or ignoring one, would run something else
  // than the line says.
  bool usable = false;
  std::string scan_file;
  std::string parameter_file;
};

// The lines of the list that are not blank, in order; a stop when the list
// cannot be opened.
OrStop<std::vector<BatchLine>> read_batch_list(const std::string& name);

}  // namespace corvanta
