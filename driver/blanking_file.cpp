#include "driver/blanking_file.h"

#include <filesystem>
#include <fstream>
#include <limits>

#include "common/free_form_line.h"
#include "common/free_form_reader.h"

namespace corvanta {

namespace {

void warn(std::ostream& console, const std::string& reason) {
  console << '\n'
          << free_form("***** Problem opening blanking file:") << '\n'
          << free_form(">>>>> Blanking file ignored ") << '\n';
  if (!reason.empty()) console << free_form(">>>>> ", reason) << '\n';
  console << '\n';
}

}  // namespace

std::optional<int32_t> count_blanking_intervals(const std::string& name, std::ostream& console) {
  std::error_code ec;
  std::ifstream file;
  // A folder opens as a stream too; it holds no intervals.
  if (std::filesystem::is_regular_file(name, ec)) file.open(name);
  if (!file.is_open()) {
    warn(console, "");
    return std::nullopt;
  }
  FreeFormReader reader(file);
  std::string header;
  for (int h = 1; h <= 2; ++h) {
    if (reader.read(header) != ReadStatus::Ok) {
      warn(console, "fewer than two header records in " + name);
      return std::nullopt;
    }
  }
  int32_t count = 0;
  for (;;) {
    float upper = 0.0f, lower = 0.0f;
    const ReadStatus status = reader.read(upper, lower);
    if (status == ReadStatus::EndOfFile) break;
    if (status != ReadStatus::Ok || reader.null_seen()) {
      warn(console, "line " + std::to_string(reader.record_number()) + " of " + name +
                        " is not two depths");
      return std::nullopt;
    }
    if (count == std::numeric_limits<int32_t>::max()) break;
    ++count;
  }
  return count;
}

}  // namespace corvanta
