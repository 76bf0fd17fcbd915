// Loaded into the driver by the tests (LD_PRELOAD): starting a program from
// an open file fails, as it may under an emulator.

#include <cerrno>

extern "C" int execveat(int, const char*, char* const*, char* const*, int) {
  errno = ENOSYS;
  return -1;
}
