#pragma once

#include <string>

namespace corvanta::startup {

// True when `folder` names an existing folder (following symbolic links).
bool folder_exists(const std::string& folder);

}  // namespace corvanta::startup
