// corvantastart_x64: the start-up window of Corvanta.

#include "03_startup_gui/fltk_kit.h"
#include "03_startup_gui/remembered_folder.h"
#include "03_startup_gui/startup_window.h"

// Set at build time from the installation prefix.
#ifndef CORVANTA_INSTALL_DIR
#error "CORVANTA_INSTALL_DIR must be defined"
#endif
#ifndef CORVANTA_DRIVER
#error "CORVANTA_DRIVER must be defined"
#endif
#ifndef CORVANTA_TERMINAL
#error "CORVANTA_TERMINAL must be defined"
#endif

int main() {
  using namespace corvanta::startup;
  const StartupSettings settings{CORVANTA_INSTALL_DIR, remembered_folder_file()};
  FltkKit kit({CORVANTA_TERMINAL, CORVANTA_DRIVER});
  return startup_main(kit, settings);
}
