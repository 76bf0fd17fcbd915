#pragma once

#include <string>

namespace corvanta::startup {

// True when `folder` names an existing folder (following symbolic links).
bool folder_exists(const std::string& folder);

// True when `file` names an existing plain file (following symbolic links).
bool file_exists(const std::string& file);

}  // namespace corvanta::startup
