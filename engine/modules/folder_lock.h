#pragma once
// The lock that one engine call holds on the engine's files of its working
// folder for the whole call: a second run in the same folder, from this
// process or another, waits until the first has returned. The kernel
// releases it when the holder ends, however it ends.

#include "common/file_kind.h"

namespace corvanta {

enum class FolderLockResult {
  Held,
  Unfit,   // the lock file is not a plain file of its own; nothing is locked
  Failed,  // the lock file cannot be created or locked; error() says why
};

class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();  // releases the lock

  // Takes the lock, waiting while another run holds it; a run that has to
  // wait says so once on standard error.
  FolderLockResult take();
  // The system's error number of a Failed take.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace corvanta
