#pragma once
// The small text files through which the system describes the processors,
// the program's control group and its threads (under /proc and /sys).

#include <optional>
#include <string>

namespace corvanta {

// The whole text of the file `name`, opened relative to the folder `dir`
// (AT_FDCWD for the current folder or an absolute name); nothing when it
// cannot be opened or read.
std::optional<std::string> read_system_text(int dir, const char* name);
std::optional<std::string> read_system_text(const std::string& name);

}  // namespace corvanta
