/*
 * Counts a blanking file's intervals with the same free-form header and interval readers the
 * engine uses, and prints the report when the file cannot be used. A path that exists but is not a
 * regular file, a failed open, missing headers, or the first record that is not two depths each
 * give a problem instead of a count.
 */
#include "driver/blanking_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "common/blanking_interval.h"
#include "common/free_form_line.h"
#include "common/free_form_reader.h"

namespace corvanta {

std::variant<BlankingIntervals, BlankingProblem> count_blanking_intervals(
    const std::string& name) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(name, ec);
  // A folder opens as a stream too; it holds no intervals.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return BlankingProblem{true, "not a file"};
  // errno is cleared so a stale value is not reported; if the open leaves it at zero, ENOENT's
  // text gives the reason.
  errno = 0;
  std::ifstream file(name);
  if (!file.is_open())
    return BlankingProblem{true, std::strerror(errno != 0 ? errno : ENOENT)};
  FreeFormReader reader(file);
  if (!read_blanking_header(reader)) return BlankingProblem{false, "fewer than two header records"};
  BlankingIntervals intervals;
  for (;;) {
    float upper = 0.0f, lower = 0.0f;
    std::string problem;
    const BlankingRecord record = read_blanking_interval(reader, upper, lower, problem);
    if (record == BlankingRecord::EndOfFile) break;
    if (record == BlankingRecord::NotTwoDepths) return BlankingProblem{false, problem};
    // An inverted interval is still counted; it only adds a warning naming its line.
    if (upper > lower)
      intervals.warnings.push_back(
          free_form("**** Warning: the upper depth ", upper, " lies below the lower depth ", lower,
                    " in ", name, " (line ", reader.record_number(),
                    "); the interval blanks no depth between them"));
    // The count stops at INT32_MAX rather than overflowing; later records are neither counted nor
    // checked.
    if (intervals.count == std::numeric_limits<int32_t>::max()) break;
    ++intervals.count;
  }
  return intervals;
}

void print_blanking_problem(std::ostream& console, std::ostream& errors, const std::string& name,
                            const BlankingProblem& problem) {
  // The report has lines of its own only for a file that cannot be opened.
  if (problem.unopened) {
    // The heading is flushed before anything is written to errors, so the two streams appear in
    // order.
    console << '\n' << free_form("***** Problem opening blanking file:") << '\n';
    console.flush();
  } else {
    errors << '\n';
  }
  errors << free_form("***** ", name, ": ", problem.reason) << '\n'
         << free_form("**** Run not made: it would pick without the blanked intervals of ", name)
         << '\n';
  errors.flush();
  if (problem.unopened) console << '\n';
}

}  // namespace corvanta
