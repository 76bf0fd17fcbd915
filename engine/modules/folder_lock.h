#pragma once
// The lock that one engine call holds on the engine's files of its working
// folder for the whole call: a second run in the same folder, from this
// process or another, waits until the first has returned. The kernel
// releases it when the holder ends, however it ends.

namespace corvanta {

enum class FolderLockResult {
  Held,
  Link,    // the lock file is a symbolic link; nothing is locked
  Failed,  // the lock file cannot be created or locked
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

 private:
  int fd_ = -1;
};

}  // namespace corvanta
