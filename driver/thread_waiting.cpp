// How the engine's idle threads wait for the next parallel loop. By default
// the OpenMP runtime lets them spin for milliseconds before they sleep: on a
// machine whose processors other programs keep busy, the spinning threads
// take the processors from the working ones, and a run with many threads
// becomes slower than one with a single thread. A short spin (well under a
// millisecond) still hands back-to-back loops over at once on a quiet
// machine.
//
// The runtime reads its settings from the environment once, while it is
// loaded, before the program's own code runs; and the environment a program
// can change then is not yet the one the libraries read. So the program
// starts itself again, at once and before any library has started, with the
// setting added. A setting the user made stays, and when the program cannot
// be started again it simply goes on with the runtime's default.

#include <unistd.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Spins of the runtime's wait loop before a thread sleeps: about a third of
// a millisecond on current processors. Long enough that the threads of a
// run on a quiet machine stay awake through the short serial steps between
// the loops of a trial (a third of this sleeps, wakes and loses a seventh
// of a sinusoid run's speed), short enough that a waiting thread soon gives
// its processor back to other programs.
constexpr const char* kSpinSetting = "GOMP_SPINCOUNT=30000";

bool names(const char* entry, std::string_view name) {
  return std::strncmp(entry, name.data(), name.size()) == 0 && entry[name.size()] == '=';
}

void set_thread_waiting(int, char** argv, char** envp) {
  if (argv == nullptr || argv[0] == nullptr || envp == nullptr) return;
  try {
    std::vector<char*> env;
    for (char** e = envp; *e != nullptr; ++e) {
      if (names(*e, "OMP_WAIT_POLICY") || names(*e, "GOMP_SPINCOUNT")) return;
      env.push_back(*e);
    }
    env.push_back(const_cast<char*>(kSpinSetting));
    env.push_back(nullptr);
    execve("/proc/self/exe", argv, env.data());
  } catch (...) {
  }
  // Not started again: the default waiting it is.
}

}  // namespace

// Only a program may have this array; the loader calls its entries before
// it starts any library.
__attribute__((section(".preinit_array"), used)) static void (*const thread_waiting)(
    int, char**, char**) = set_thread_waiting;
