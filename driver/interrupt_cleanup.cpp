#include "driver/interrupt_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace corvanta {

namespace {

// A signal handler can reach nothing but state of its own: the path lies in
// storage set before the flag says it is there, so that the handler, on
// whichever thread it runs, never reads a path half copied and never
// allocates. The flag is a lock-free atomic, safe to read in a handler.
char removed_path[PATH_MAX];
std::atomic<bool> removal_armed = false;
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void remove_and_end(int sig) {
  if (removal_armed.load(std::memory_order_acquire)) ::unlink(removed_path);
  // The handler was reset to the default on entry (SA_RESETHAND): the signal,
  // blocked while the handler runs, ends the program as it would have, on
  // whichever thread it came to.
  ::raise(sig);
}

// Every signal whose default action ends the program, but SIGKILL (it
// cannot be caught) and SIGXFSZ (ignored); the real-time signals follow.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
    SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM,
    SIGIO,   SIGPWR,  SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
};

void remove_on(int sig) {
  struct sigaction old {};
  // Ignored (nohup) stays ignored; a handler of a tool loaded before the
  // program, such as a sanitizer's report of a fault, stays in place.
  if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
      old.sa_handler != SIG_DFL)
    return;
  struct sigaction act {};
  act.sa_handler = remove_and_end;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESETHAND;
  ::sigaction(sig, &act, nullptr);
}

}  // namespace

void install_interrupt_cleanup() {
  for (const int sig : kEndingSignals) remove_on(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) remove_on(sig);
  ::signal(SIGXFSZ, SIG_IGN);
}

RemovedOnInterrupt::RemovedOnInterrupt(const std::string& path) {
  removal_armed.store(false, std::memory_order_release);
  // A longer path cannot have been opened, so there is nothing to remove.
  if (path.size() >= sizeof removed_path) return;
  std::memcpy(removed_path, path.c_str(), path.size() + 1);
  removal_armed.store(true, std::memory_order_release);
}

RemovedOnInterrupt::~RemovedOnInterrupt() { removal_armed.store(false, std::memory_order_release); }

}  // namespace corvanta
