#include "driver/blanking_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "common/free_form_line.h"
#include "common/free_form_reader.h"

namespace corvanta {

std::variant<int32_t, std::string> count_blanking_intervals(const std::string& name) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(name, ec);
  // A folder opens as a stream too; it holds no intervals.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return std::string("not a file");
  errno = 0;
  std::ifstream file(name);
  if (!file.is_open()) return std::string(std::strerror(errno != 0 ? errno : ENOENT));
  FreeFormReader reader(file);
  std::string header;
  for (int h = 1; h <= 2; ++h) {
    if (reader.read(header) != ReadStatus::Ok) return std::string("fewer than two header records");
  }
  int32_t count = 0;
  for (;;) {
    float upper = 0.0f, lower = 0.0f;
    const ReadStatus status = reader.read(upper, lower);
    if (status == ReadStatus::EndOfFile) break;
    if (status != ReadStatus::Ok || reader.null_seen())
      return "line " + std::to_string(reader.record_number()) + " is not two depths";
    if (count == std::numeric_limits<int32_t>::max()) break;
    ++count;
  }
  return count;
}

void print_blanking_problem(std::ostream& console, std::ostream& errors, const std::string& name,
                            const std::string& reason) {
  console << '\n' << free_form("***** Problem opening blanking file:") << '\n';
  console.flush();
  errors << free_form("***** ", name, ": ", reason) << '\n';
  errors.flush();
  console << free_form(">>>>> Blanking file ignored ") << '\n' << '\n';
  console.flush();
  errors << free_form("**** Run not made: it would pick without the blanked intervals of ", name)
         << '\n';
  errors.flush();
}

}  // namespace corvanta
