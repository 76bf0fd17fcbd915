// Loaded into the driver by the tests (LD_PRELOAD): faults of a result
// file's write, at the moment and of the kind the environment names.
//   CORVANTA_TEST_SIGNAL=n         raises signal n on the thread at hand:
//   CORVANTA_TEST_SIGNAL_AT=write  at the third block written into a
//                                  result's temporary (the first is its
//                                  header), so during the parallel write;
//                        =rename   (or unset) just before the temporary is
//                                  renamed into place, the last moment at
//                                  which a signal can catch it.
//   CORVANTA_TEST_FSYNC_ERROR=e    the flush of a result's temporary (or,
//   CORVANTA_TEST_FSYNC_OF=folder  with this, of a folder) fails with errno e.

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool is_temporary(const char* path) {
  const char* base = std::strrchr(path, '/');
  base = base == nullptr ? path : base + 1;
  return std::strncmp(base, ".cv", 3) == 0;
}

bool fd_is_temporary(int fd) {
  char link[64];
  char target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  return is_temporary(target);
}

bool signal_at(const char* moment) {
  const char* at = std::getenv("CORVANTA_TEST_SIGNAL_AT");
  return std::strcmp(at == nullptr ? "rename" : at, moment) == 0;
}

void raise_named_signal() {
  if (const char* sig = std::getenv("CORVANTA_TEST_SIGNAL")) std::raise(std::atoi(sig));
}

std::atomic<int> temporary_writes{0};

template <class Real>
Real real(const char* name) {
  return reinterpret_cast<Real>(dlsym(RTLD_NEXT, name));
}

ssize_t write_block(ssize_t (*real_pwrite)(int, const void*, size_t, off_t), int fd,
                    const void* buf, size_t count, off_t offset) {
  if (signal_at("write") && fd_is_temporary(fd) && ++temporary_writes == 3)
    raise_named_signal();
  return real_pwrite(fd, buf, count, offset);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  static const auto real_rename = real<int (*)(const char*, const char*)>("rename");
  if (signal_at("rename") && is_temporary(from)) raise_named_signal();
  return real_rename(from, to);
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  static const auto real_pwrite = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return write_block(real_pwrite, fd, buf, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
  static const auto real_pwrite = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return write_block(real_pwrite, fd, buf, count, offset);
}

extern "C" int fsync(int fd) {
  static const auto real_fsync = real<int (*)(int)>("fsync");
  if (const char* error = std::getenv("CORVANTA_TEST_FSYNC_ERROR")) {
    const char* of = std::getenv("CORVANTA_TEST_FSYNC_OF");
    struct stat st {};
    const bool folder = of != nullptr && std::strcmp(of, "folder") == 0;
    if (fstat(fd, &st) == 0 &&
        (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode) && fd_is_temporary(fd))) {
      errno = std::atoi(error);
      return -1;
    }
  }
  return real_fsync(fd);
}
