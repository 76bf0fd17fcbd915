#include "engine/modules/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/engine_file_names.h"

namespace corvanta {

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

FolderLockResult FolderLock::take() {
  // Read-only is enough for flock, and works on a lock file that another
  // user created.
  fd_ = ::open(kLockFileName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) return errno == ELOOP ? FolderLockResult::Link : FolderLockResult::Failed;
  int got = ::flock(fd_, LOCK_EX | LOCK_NB);
  if (got != 0 && errno == EWOULDBLOCK) {
    // One write, so that the line comes whole among the caller's own output.
    const std::string line = std::string(" Waiting for another run in this folder to end (") +
                             kLockFileName + " is locked)\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    do {
      got = ::flock(fd_, LOCK_EX);
    } while (got != 0 && errno == EINTR);
  }
  if (got != 0) {
    ::close(fd_);
    fd_ = -1;
    return FolderLockResult::Failed;
  }
  return FolderLockResult::Held;
}

}  // namespace corvanta
