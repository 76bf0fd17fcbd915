#include "driver/batch_list.h"

#include <filesystem>
#include <fstream>
#include <optional>

#include "common/free_form_line.h"
#include "common/free_form_reader.h"

namespace corvanta {

namespace {

// A run line holds exactly two values, both names: no empty value between
// commas and no empty quoted name.
bool two_names(const std::vector<std::optional<std::string>>& values) {
  return values.size() == 2 && values[0] && !values[0]->empty() && values[1] &&
         !values[1]->empty();
}

}  // namespace

OrStop<std::vector<BatchLine>> read_batch_list(const std::string& name) {
  std::error_code ec;
  std::ifstream file;
  if (std::filesystem::is_regular_file(name, ec)) file.open(name);
  if (!file.is_open()) {
    Stop stop;
    stop.lines = {"", free_form("**** Cannot open batch list file: ", name)};
    return stop;
  }
  std::vector<BatchLine> lines;
  FreeFormReader reader(file);
  std::vector<std::optional<std::string>> values;
  while (reader.read_record_values(values)) {
    if (values.empty()) continue;  // a blank line
    BatchLine line;
    line.line = reader.record_number();
    line.usable = two_names(values);
    if (line.usable) {
      line.scan_file = *values[0];
      line.parameter_file = *values[1];
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace corvanta
