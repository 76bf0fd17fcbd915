/*
 * Reads a blanking file through a FreeFormReader. read_blanking_header is called first to take the
 * two header records. read_blanking_interval is then called repeatedly, and each call takes one
 * whole record and gives either an upper and a lower depth or a text saying why it could not.
 */
#include "common/blanking_interval.h"

#include <optional>
#include <vector>

namespace corvanta {

bool read_blanking_header(FreeFormReader& reader) {
  std::string header;
  // Each string read starts a fresh record and passes over blank ones. The && stops at the first
  // failure, so a file with fewer than two non-blank records gives false.
  return reader.read(header) == ReadStatus::Ok && reader.read(header) == ReadStatus::Ok;
}

BlankingRecord read_blanking_interval(FreeFormReader& reader, float& upper, float& lower,
                                      std::string& problem) {
  std::vector<std::optional<std::string>> values;
  do {
    // A blank record gives an empty list and is skipped; end of file ends the loop before any
    // record is judged.
    if (!reader.read_record_values(values)) return BlankingRecord::EndOfFile;
  } while (values.empty());
  const std::string line = "line " + std::to_string(reader.record_number());
  for (const std::optional<std::string>& v : values) {
    if (!v) {
      problem = line + " holds an empty value, not two depths";
      return BlankingRecord::NotTwoDepths;
    }
  }
  // Empty values are rejected before the count is checked, so "1,,2" is named as an empty value
  // rather than as three values.
  if (values.size() != 2) {
    problem = line + " holds " + std::to_string(values.size()) +
              (values.size() == 1 ? " value" : " values") + ", not two depths";
    return BlankingRecord::NotTwoDepths;
  }
  float depths[2] = {};
  for (size_t i = 0; i < 2; ++i) {
    if (!parse_real(*values[i], depths[i])) {
      problem = line + ": \"" + *values[i] + "\" is not a depth";
      return BlankingRecord::NotTwoDepths;
    }
  }
  upper = depths[0];
  lower = depths[1];
  return BlankingRecord::Interval;
}

}  // namespace corvanta
