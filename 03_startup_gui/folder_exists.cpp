/*
 * Checks with stat, which follows symbolic links, whether a path names an existing folder or
 * regular file; an empty path is always false.
 */
#include "03_startup_gui/folder_exists.h"

#include <sys/stat.h>

namespace corvanta::startup {

bool folder_exists(const std::string& folder) {
  struct stat st{};
  return !folder.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool file_exists(const std::string& file) {
  struct stat st{};
  return !file.empty() && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace corvanta::startup
