// Loaded into the driver by the tests (LD_PRELOAD): the folder lock as some
// file systems and users meet it.
// - CORVANTA_TEST_NFS_FLOCK: flock refuses an exclusive lock on a descriptor
//   that is not open for writing, with EBADF, as NFS does.
// - CORVANTA_TEST_LOCK_NOT_WRITABLE: opening CORVANTA17.LCK for writing is
//   refused with EACCES, as for a lock file that another user created.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool refused_open(const char* path, int flags) {
  if (std::getenv("CORVANTA_TEST_LOCK_NOT_WRITABLE") == nullptr) return false;
  const char* base = std::strrchr(path, '/');
  base = base == nullptr ? path : base + 1;
  return std::strcmp(base, "CORVANTA17.LCK") == 0 && (flags & O_ACCMODE) != O_RDONLY;
}

}  // namespace

// The engine's calls of open; the C library's own opens do not come here.
extern "C" int open(const char* path, int flags, ...) {
  using Open = int (*)(const char*, int, ...);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  if (refused_open(path, flags)) {
    errno = EACCES;
    return -1;
  }
  return real(path, flags, mode);
}

extern "C" int flock(int fd, int operation) {
  using Flock = int (*)(int, int);
  static const Flock real = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
  if (std::getenv("CORVANTA_TEST_NFS_FLOCK") != nullptr && (operation & LOCK_EX) != 0 &&
      (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return -1;
  }
  return real(fd, operation);
}
