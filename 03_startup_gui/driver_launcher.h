#pragma once
// Starts the console driver in a new terminal window, in the chosen folder.
// Folder and list-file names travel only as separate entries of an argument
// vector and as the child's working folder: no shell ever parses them.

#include <optional>
#include <string>
#include <vector>

#include "03_startup_gui/startup_kit.h"

namespace corvanta::startup {

struct LaunchSettings {
  std::string terminal;  // a bare name is looked up in PATH
};

// Where the window looks for the driver, in order: beside its own executable
// (an installation's bin folder), the driver folder of the build tree it was
// built in (when it lies in that tree's 03_startup_gui folder), and the
// driver configured for the installation. `own_executable` may be empty.
std::vector<std::string> driver_places(const std::string& own_executable,
                                       const std::string& configured);

// This program's executable, from /proc/self/exe; empty when unknown.
std::string own_executable();

// The first of `places` that is an executable file.
std::optional<std::string> find_driver(const std::vector<std::string>& places);

// Absolute path of an executable file: an absolute name as it stands, a
// relative one with a '/' from the current folder, a bare name from the
// absolute entries of PATH only (an entry such as "." would find a program
// planted in the user's data folder).
std::optional<std::string> resolve_program(const std::string& name);

// terminal -T Corvanta100 -e /bin/sh -c SCRIPT driver [list_file], where the
// fixed SCRIPT shows the working folder and then runs its positional
// arguments.
std::vector<std::string> terminal_arguments(const std::string& terminal, const std::string& driver,
                                            const DriverStart& start);

// Runs argv[0], an absolute path, in `folder`, in a session of its own, and
// returns once it has been executed, without waiting for it to end and
// without leaving a child to reap. 0, or the errno of the failed step.
int start_detached(const std::vector<std::string>& argv, const std::string& folder);

struct LaunchFailure {
  int error = 0;        // errno
  std::string program;  // what could not be found or started
};

// Resolves the terminal and checks the driver, then starts them; nothing on
// success.
std::optional<LaunchFailure> start_driver_in_terminal(const LaunchSettings& settings,
                                                       const DriverStart& start);

}  // namespace corvanta::startup
