#pragma once
// The start-up window: one dialog to choose a working folder (interactive
// run) or a batch list file (batch run), then one start of the console
// driver in that folder. The last folder chosen is remembered.

#include <filesystem>
#include <string>
#include <vector>

#include "03_startup_gui/startup_kit.h"

namespace corvanta::startup {

struct StartupSettings {
  std::string install_dir;                 // must exist, or the window ends at once
  std::filesystem::path remembered_file;   // see remembered_folder.h
  std::vector<std::string> driver_places;  // where the driver may be, first choice first
};

// Runs the window to its end; returns the exit status, always 0.
int startup_main(StartupKit& kit, const StartupSettings& settings);

// Folder picker: `folder` becomes the choice (or stays, after Cancel) in
// the form of as_folder; field 1001 shows it after a choice.
void wintsetdirectory(StartupKit& kit, std::string& folder);

// List-file picker opening in `list_dir`: splits the chosen path at its last
// '/' into `list_dir` (with the '/') and the bare `list_file`. After Cancel
// `list_dir` is unchanged and `list_file` empty.
void wintsetlistfile(StartupKit& kit, std::string& list_dir, std::string& list_file);

// Removes every '/' at the end of `text`.
void striptrailingbackslash(std::string& text);

// A folder as the window keeps it: ending with exactly one '/', or empty
// for nothing chosen (also when `text` is only slashes).
std::string as_folder(std::string text);

}  // namespace corvanta::startup
