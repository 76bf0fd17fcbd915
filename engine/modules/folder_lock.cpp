#include "engine/modules/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/engine_file_names.h"
#include "engine/modules/engine_file.h"

namespace corvanta {

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

FolderLockResult FolderLock::take() {
  // Open for writing: NFS and SMB carry out flock as a lock on the whole
  // file, which only a descriptor open for writing may take. A lock file
  // that another user created may refuse that; read-only is enough for
  // flock on a local file system.
  FileKind unfit = FileKind::Plain;
  fd_ = open_plain_file(kLockFileName, O_RDWR | O_CREAT, unfit);
  if (fd_ < 0 && unfit == FileKind::Plain && (errno == EACCES || errno == EROFS)) {
    const int reason = errno;
    fd_ = open_plain_file(kLockFileName, O_RDONLY, unfit);
    if (fd_ < 0 && unfit == FileKind::Plain) errno = reason;
  }
  if (unfit != FileKind::Plain) return FolderLockResult::Unfit;
  if (fd_ < 0) {
    error_ = errno;
    return FolderLockResult::Failed;
  }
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
    error_ = errno;
    ::close(fd_);
    fd_ = -1;
    return FolderLockResult::Failed;
  }
  return FolderLockResult::Held;
}

}  // namespace corvanta
