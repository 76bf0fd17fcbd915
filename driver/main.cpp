// corvanta100: the console driver. Runs the engine once for an interactive
// run, or once per name pair of the batch list named on the command line.

#include <iostream>
#include <string>
#include <vector>

#include "driver/interrupt_cleanup.h"
#include "driver/run_control.h"
#include "engine/corvanta17.h"

int main(int argc, char** argv) {
  corvanta::install_interrupt_cleanup();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return corvanta::CORVANTA100(args, std::cin, std::cout, std::cerr, &CORVANTA17);
}
