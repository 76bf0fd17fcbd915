#pragma once
// The blanking file of a picking run: two header records, then one blanked
// depth interval per record (upper, lower depth in metres). The driver only
// counts the intervals; the engine reads them itself.

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace corvanta {

struct BlankingIntervals {
  int32_t count = 0;
  // One line each for intervals whose upper depth lies below their lower
  // depth: the engine takes them as they stand, so they blank nothing.
  std::vector<std::string> warnings;
};

// Why a run cannot use the file.
struct BlankingProblem {
  bool unopened = false;  // the file cannot be opened at all
  std::string reason;     // naming the line when one is at fault
};

// The intervals of the blanking file `name`, counted the way the engine
// reads them, or why the file cannot be used: it cannot be opened, lacks its
// headers or holds a record that is not two depths.
std::variant<BlankingIntervals, BlankingProblem> count_blanking_intervals(const std::string& name);

// The report's lines for a blanking file that cannot be used, with the
// file's name and the reason on `errors`. Picking without the intervals
// asked for would be another result than the one asked for, so the run is
// not made; the last line says so.
void print_blanking_problem(std::ostream& console, std::ostream& errors, const std::string& name,
                            const BlankingProblem& problem);

}  // namespace corvanta
