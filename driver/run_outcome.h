#pragma once
// What a run or a batch came to, in words, for standard error: the run
// report itself gives only codes and counts, and never the result file's name.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/result_file.h"

namespace corvanta {

// Engine codes of a picking run that found nothing to give: no candidate in
// the whole depth window, or candidates of which none was accepted.
inline constexpr int32_t kErrNoPick = 12;
inline constexpr int32_t kErrNoPickAccepted = 16;

// What became of the result file `result_file`: written (naming it as it
// was written, with any doubt about its folder), or why it was not.
std::vector<std::string> result_file_lines(const std::string& result_file,
                                           const WriteOutcome& written);

// What the engine's own codes for its files cannot list: which file, what
// lies there, and why the lock could not be taken (`reason`, the errno the
// engine left). No line for any other code.
std::vector<std::string> engine_file_problem(int32_t IERR, int reason);

// Why a run that ended with `IERR` wrote nothing, when the code means that
// nothing was found in the window `first_depth` to `last_depth` of
// `scan_file`; no line for any other code.
std::vector<std::string> nothing_found_lines(int32_t IERR, const std::string& scan_file,
                                             float first_depth, float last_depth);

// A line of the batch list that names no run.
std::vector<std::string> unusable_batch_line_lines(const std::string& list_file, int64_t line);

// A batch list holding no run line: empty, or blank lines only.
std::vector<std::string> empty_batch_list_lines(const std::string& list_file);

}  // namespace corvanta
