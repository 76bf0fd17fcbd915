#include "engine/modules/engine_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace corvanta {

OpenedEngineFile open_engine_file(const char* name, EngineFileMode mode) {
  int flags = O_NOFOLLOW | O_CLOEXEC;
  const char* fmode = "r+b";
  switch (mode) {
    case EngineFileMode::Write:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      fmode = "wb";
      break;
    case EngineFileMode::Update:
      flags |= O_RDWR;
      break;
    case EngineFileMode::CreateUpdate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  OpenedEngineFile opened;
  const int fd = ::open(name, flags, 0666);
  if (fd < 0) {
    // The names hold no folder, so ELOOP can only mean the file itself is a link.
    opened.link = errno == ELOOP;
    return opened;
  }
  opened.file = ::fdopen(fd, fmode);
  if (opened.file == nullptr) ::close(fd);
  return opened;
}

}  // namespace corvanta
