/*
 * Builds the messages that name a scan file and one of its lines, and turns a failed read into a
 * run failure, so that the program goes on with its next run.
 */
#include "driver/scan_file_reading.h"

#include <cstring>

#include "common/free_form_line.h"

namespace corvanta {

std::string line_ref(const ScanFile& scan, int64_t line) {
  return scan.name + " (line " + std::to_string(line) + ")";
}

Stop scan_not_read(std::string what) {
  return run_failure({std::move(what), free_form("**** Run not made: the image file was not read "
                                                 "whole")});
}

Stop read_error(const ScanFile& scan, const std::string& where) {
  // The line after records.line() is named, since reading stopped there; `where` follows it inside
  // the brackets.
  return scan_not_read(free_form("**** Cannot read scan file ", scan.name, " (line ",
                                 scan.records.line() + 1, where,
                                 "): ", std::strerror(scan.records.error())));
}

}  // namespace corvanta
