#include "driver/batch_list.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/free_form_line.h"
#include "common/free_form_reader.h"

namespace corvanta {

namespace {

// Reads the line's first names into the targets. Whole: every target got a
// name (no empty value between commas, no empty quoted name); read: the line
// held at least as many values, given or not.
struct NamesRead {
  bool read = false;
  bool whole = false;
};

template <class... Names>
NamesRead read_names(const std::string& line, Names&... names) {
  std::istringstream text(line);
  FreeFormReader reader(text);
  NamesRead got;
  got.read = reader.read(names...) == ReadStatus::Ok;
  got.whole = got.read && !reader.null_seen() && (!names.empty() && ...);
  return got;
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
  std::string text;
  for (int64_t number = 1; std::getline(file, text); ++number) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    BatchLine line;
    line.line = number;
    std::string a, b, c;
    line.usable = !read_names(text, a, b, c).read && read_names(text, a, b).whole;
    if (line.usable) {
      line.scan_file = a;
      line.parameter_file = b;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace corvanta
