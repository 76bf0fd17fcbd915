#include "driver/result_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace corvanta {

namespace {

// A temporary name in the folder of `name`: a dot, "cv" and six letters or
// digits, short so that any name the file system takes for the result
// leaves room for it.
std::string temporary_name(const std::string& name, uint64_t bits) {
  static constexpr char kChars[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const size_t sep = name.rfind('/');
  std::string temp = sep == std::string::npos ? std::string() : name.substr(0, sep + 1);
  temp += ".cv";
  for (int i = 0; i < 6; ++i, bits /= 62) temp += kChars[bits % 62];
  return temp;
}

}  // namespace

ResultWriter::ResultWriter(const std::string& name) : name_(name) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = temporary_name(name, uint64_t{random()} << 32 | random());
    // Removed on a signal from before the file exists, so that it is never
    // there unguarded; a name that another file holds is given up at once.
    removal_.emplace(temp_);
    // Never through a link planted under the name, never over a file.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
    const int error = errno;
    removal_.reset();
    if (error != EEXIST) {
      fail(error);
      return;
    }
  }
  problem_ = "no free temporary name";
}

ResultWriter::~ResultWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

void ResultWriter::write_at(size_t offset, std::string_view bytes) {
  while (!bytes.empty() && !failed()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? errno : EIO);
      return;
    }
    bytes.remove_prefix(size_t(n));
    offset += size_t(n);
  }
}

void ResultWriter::line(std::string_view text) {
  pending_ += text;
  pending_ += '\n';
  if (pending_.size() >= kPendingBytes) write_pending();
}

WriteOutcome ResultWriter::commit() {
  write_pending();
  if (fd_ < 0) return {problem(), {}};
  // An error here is a block the disk did not take, as much a failed run
  // as a full disk.
  if (!failed() && ::fsync(fd_) != 0) fail(errno);
  if (::close(fd_) != 0) fail(errno);
  fd_ = -1;
  if (!failed() && std::rename(temp_.c_str(), name_.c_str()) != 0) fail(errno);
  if (failed()) ::unlink(temp_.c_str());
  removal_.reset();
  if (failed()) return {problem(), {}};
  return {std::nullopt, flush_folder()};
}

// The first error of any thread is the one reported.
void ResultWriter::fail(int error) {
  int none = 0;
  error_.compare_exchange_strong(none, error);
}

std::string ResultWriter::problem() const {
  return problem_.empty() ? std::string(std::strerror(error_.load())) : problem_;
}

void ResultWriter::write_pending() {
  write_at(written_, pending_);
  written_ += pending_.size();
  pending_.clear();
}

// Makes the rename last through a power cut. The file is whole on the
// disk by now: a folder that does not record the rename leaves the name
// with the older result (or none), which is no half-written result; nor
// can the rename be taken back, with the older result gone. So an error
// here does not fail the run: it comes back as a warning. A file system
// that cannot flush a folder, or a folder that may be written but not
// read, is passed over in silence: nothing more can be done there.
std::optional<std::string> ResultWriter::flush_folder() const {
  const size_t sep = name_.rfind('/');
  const std::string folder =
      sep == std::string::npos ? "." : sep == 0 ? "/" : name_.substr(0, sep);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return std::nullopt;
  std::optional<std::string> warning;
  if (::fsync(dir) != 0 && errno != EINVAL && errno != EOPNOTSUPP)
    warning = std::strerror(errno);
  ::close(dir);
  return warning;
}

}  // namespace corvanta
