#pragma once
// A result file written under a temporary name in its own folder, flushed
// to the disk and renamed over its name once complete: a reader never sees
// it half written, a failed or interrupted write leaves no file behind (and
// an older result in place), and after a power cut the name holds the whole
// new file or what it held before, never a file of the right length with
// zeros in it.

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "driver/interrupt_cleanup.h"
#include "driver/result_file.h"

namespace corvanta {

class ResultWriter {
 public:
  explicit ResultWriter(const std::string& name);
  ResultWriter(const ResultWriter&) = delete;
  ResultWriter& operator=(const ResultWriter&) = delete;
  ~ResultWriter();

  bool failed() const { return !problem_.empty() || error_.load() != 0; }

  // Puts `bytes` at `offset` of the file; several threads may write at once.
  // Written with pwrite rather than through a mapping of the file: a disk
  // that fails a block then answers with an error, where a mapping would
  // end the program.
  void write_at(size_t offset, std::string_view bytes);

  // The next line of a file written from its start by one thread.
  void line(std::string_view text);

  // Flushes the file, closes it and puts it in place.
  WriteOutcome commit();

 private:
  static constexpr size_t kPendingBytes = size_t{1} << 20;

  void fail(int error);
  std::string problem() const;
  void write_pending();
  std::optional<std::string> flush_folder() const;

  std::string name_;
  std::string temp_;
  std::optional<RemovedOnInterrupt> removal_;
  int fd_ = -1;
  std::atomic<int> error_{0};
  std::string problem_;
  std::string pending_;
  size_t written_ = 0;
};

}  // namespace corvanta
