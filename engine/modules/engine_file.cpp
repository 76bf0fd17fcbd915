#include "engine/modules/engine_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvanta {

int open_plain_file(const char* name, int flags, FileKind& unfit) {
  unfit = FileKind::Plain;
  // Non-blocking, so that a FIFO or device cannot hold the open; the type is
  // looked at on the descriptor, which nothing can swap afterwards.
  const int fd = ::open(name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // ELOOP, EISDIR, ENXIO (a FIFO without reader, a socket) and the like:
    // say what lies there when it is not a plain file.
    const int reason = errno;
    const FileKind kind = file_kind_at(name);
    if (kind != FileKind::Absent && kind != FileKind::Plain) unfit = kind;
    errno = reason;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return -1;
  }
  if (const FileKind kind = file_kind(st); kind != FileKind::Plain) {
    unfit = kind;
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

OpenedEngineFile open_engine_file(const char* name, EngineFileMode mode) {
  // No O_TRUNC: a file must be looked at before it is emptied.
  int flags = O_RDWR;
  const char* fmode = "r+b";
  bool empty = false;
  switch (mode) {
    case EngineFileMode::Write:
      flags = O_WRONLY | O_CREAT;
      fmode = "wb";
      empty = true;
      break;
    case EngineFileMode::Update: break;
    case EngineFileMode::CreateUpdate:
      flags = O_RDWR | O_CREAT;
      empty = true;
      break;
  }
  OpenedEngineFile opened;
  const int fd = open_plain_file(name, flags, opened.unfit);
  if (fd < 0) return opened;
  if (empty && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return opened;
  }
  opened.file = ::fdopen(fd, fmode);
  if (opened.file == nullptr) ::close(fd);
  return opened;
}

}  // namespace corvanta
