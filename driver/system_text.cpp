/*
 * Reads a whole system file into a string. It returns nothing when the file cannot be opened or a
 * read fails.
 */
#include "driver/system_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace corvanta {

std::optional<std::string> read_system_text(int dir, const char* name) {
  const int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
      continue;
    }
    // A read cut short by a signal is retried. A read returning 0 is the end of the file, and the
    // descriptor is closed before returning.
    if (n < 0 && errno == EINTR) continue;
    close(fd);
    if (n < 0) return std::nullopt;
    return text;
  }
}

std::optional<std::string> read_system_text(const std::string& name) {
  // AT_FDCWD makes openat resolve a relative name from the current directory.
  return read_system_text(AT_FDCWD, name.c_str());
}

}  // namespace corvanta
