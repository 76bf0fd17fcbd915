#pragma once
// Calls the engine library through its exported C interface.

#include <string>
#include <vector>

#include "tests/support/standard_run.h"

namespace corvanta::testing {

void call_engine(StandardRun& run);

// True when every work array of the engine is released.
bool engine_arrays_released();

// Index of the first listing line equal to `line`, or -1.
int find_line(const std::vector<std::string>& lines, const std::string& line, int from = 0);

// The listing of the last call.
std::vector<std::string> listing_lines();

}  // namespace corvanta::testing
