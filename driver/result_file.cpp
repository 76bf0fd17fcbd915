#include "driver/result_file.h"

#include "driver/base_name.h"
#include "driver/run_parameters.h"

namespace corvanta {

namespace {

// The scan file's name without its extension; a name without one is used
// whole.
std::string_view scan_part(std::string_view scan_file) {
  const size_t dot = scan_file.rfind('.');
  const bool extension = dot != std::string_view::npos && dot >= base_name_start(scan_file);
  return scan_file.substr(0, extension ? dot : scan_file.size());
}

// Where the parameter file's name has its last '.', wherever it lies; the
// dots of a "." or ".." folder are none: they only say where to look.
size_t parameter_dot(std::string_view parameter_file) {
  for (size_t end = parameter_file.size(); end > 0;) {
    const size_t sep = parameter_file.find_last_of("/\\", end - 1);
    const size_t start = sep == std::string_view::npos ? 0 : sep + 1;
    const std::string_view part = parameter_file.substr(start, end - start);
    if (part != "." && part != ".." && part.rfind('.') != std::string_view::npos)
      return start + part.rfind('.');
    end = sep == std::string_view::npos ? 0 : sep;
  }
  return std::string_view::npos;
}

// The parameter part runs from after the last folder separator before the
// name's last '.' up to and including that '.'; nothing without a '.'.
std::string_view parameter_part(std::string_view parameter_file) {
  const size_t dot = parameter_dot(parameter_file);
  if (dot == std::string_view::npos) return {};
  const size_t start = base_name_start(parameter_file.substr(0, dot));
  return parameter_file.substr(start, dot + 1 - start);
}

}  // namespace

std::string result_file_name(std::string_view scan_file, std::string_view parameter_file,
                             int32_t run_code) {
  const char letter = run_code == kSinusoidPicking ? 'r' : run_code == kBreakoutPicking ? 'j' : 'x';
  std::string name(scan_part(scan_file));
  name += '+';
  name += parameter_part(parameter_file);
  name += "wa";
  name += letter;
  return name;
}

}  // namespace corvanta
