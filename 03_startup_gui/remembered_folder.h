#pragma once
// The remembered-folder file "CorvantaStartHere.txt": one line, the last
// folder chosen, ending with '/'. It lives in the user's configuration
// folder, where every user may write, not in the installation folder.

#include <filesystem>
#include <string>

namespace corvanta::startup {

inline constexpr const char* kRememberedFileName = "CorvantaStartHere.txt";

// $XDG_CONFIG_HOME/corvanta/CorvantaStartHere.txt, or ~/.config/corvanta/...
// when that variable is unset or not an absolute path. Empty when no home
// folder can be found.
std::filesystem::path remembered_folder_file();

struct RememberedStart {
  bool remember = false;    // the file could be read, or created and written
  bool show_access_box = false;
  std::string folder;       // its first line; empty when it was created
};

// At start: reads the first line of an existing file, or creates the file
// (and its folder) holding one empty line.
RememberedStart open_remembered_folder(const std::filesystem::path& file);

// Leaves the file holding exactly one line, `folder`; false when that failed.
bool rewrite_remembered_folder(const std::filesystem::path& file, const std::string& folder);

}  // namespace corvanta::startup
