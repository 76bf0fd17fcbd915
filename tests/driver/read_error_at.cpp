// Loaded into the driver by the tests (LD_PRELOAD): a disk that cannot read
// the byte at one offset. CORVANTA_TEST_READ_ERROR holds "offset,n": a read
// that would cross the offset stops short before it, and the n-th read that
// starts there fails with EIO; the others read on, so that the run's first
// reads pass and a chosen later one fails.

#include <dlfcn.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

using Pread = ssize_t (*)(int, void*, size_t, off_t);

struct Fault {
  long long offset = -1;
  int n = 0;
};

const Fault& fault() {
  static const Fault f = [] {
    Fault parsed;
    if (const char* text = std::getenv("CORVANTA_TEST_READ_ERROR"))
      std::sscanf(text, "%lld,%d", &parsed.offset, &parsed.n);
    return parsed;
  }();
  return f;
}

ssize_t faulty(Pread real, int fd, void* buf, size_t count, off_t offset) {
  static std::atomic<int> reads_at{0};
  const Fault& f = fault();
  if (f.offset < 0 || count == 0) return real(fd, buf, count, offset);
  if (offset < f.offset && f.offset < offset + static_cast<long long>(count))
    return real(fd, buf, static_cast<size_t>(f.offset - offset), offset);
  if (offset == f.offset && ++reads_at == f.n) {
    errno = EIO;
    return -1;
  }
  return real(fd, buf, count, offset);
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  static const Pread real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
  return faulty(real, fd, buf, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buf, size_t count, off_t offset) {
  static const Pread real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread64"));
  return faulty(real, fd, buf, count, offset);
}
