#pragma once
// A file that the program is writing and has not yet put in place is
// removed when a signal ends the program, so that an interrupted run leaves
// no half-written file behind: any signal whose default action ends the
// program (Ctrl-C, Ctrl-\, a closed terminal or pipe, kill, a timer, a
// fault), all but SIGKILL, which cannot be caught. SIGXFSZ is ignored
// instead: a file-size limit then makes the write fail like a full disk,
// and the run reports it instead of ending the program.

#include <string>

namespace corvanta {

// Installs the signal handling for the whole program. Signals that were
// ignored when the program started (nohup) stay ignored, and signals that
// something loaded before the program (a sanitizer, a profiler) already
// handles keep their handler.
void install_interrupt_cleanup();

// While an object lives, the file `path` is removed if a signal ends the
// program. One file at a time: the driver writes one result file after the
// other.
class RemovedOnInterrupt {
 public:
  explicit RemovedOnInterrupt(const std::string& path);
  ~RemovedOnInterrupt();
  RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
  RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;
};

}  // namespace corvanta
