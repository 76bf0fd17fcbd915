// corvantastart_x64: the start-up window of Corvanta.

#include "03_startup_gui/driver_launcher.h"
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
  // The driver of this build or installation comes before the configured one.
  const StartupSettings settings{CORVANTA_INSTALL_DIR, remembered_folder_file(),
                                 driver_places(own_executable(), CORVANTA_DRIVER)};
  FltkKit kit({CORVANTA_TERMINAL});
  return startup_main(kit, settings);
}
