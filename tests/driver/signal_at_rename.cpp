// Loaded into the driver by the tests (LD_PRELOAD): raises the signal named
// in CORVANTA_TEST_SIGNAL just before a result file's temporary is renamed
// into place, the last moment at which an interrupt can catch it.

#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const char* base = std::strrchr(from, '/');
  base = base == nullptr ? from : base + 1;
  if (std::strncmp(base, ".cv", 3) == 0)
    if (const char* sig = std::getenv("CORVANTA_TEST_SIGNAL")) std::raise(std::atoi(sig));
  return real(from, to);
}
