#pragma once
// Where the base name of a file name starts, after its last folder
// separator. Names in parameter and list files may have been written on
// Windows, so '\' separates folders as '/' does.

#include <cstddef>
#include <string_view>

namespace corvanta {

inline size_t base_name_start(std::string_view name) {
  const size_t sep = name.find_last_of("/\\");
  return sep == std::string_view::npos ? 0 : sep + 1;
}

}  // namespace corvanta
