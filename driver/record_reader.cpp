#include "driver/record_reader.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>
#include <vector>

#include "common/parallel_range.h"

namespace corvanta {

namespace {
// Parts of a read shared among threads.
constexpr size_t kPart = RecordReader::kBufferSize / 8;
// Parts of the unread bytes searched for line ends on several threads: long
// enough that a part outweighs handing it to a thread. A block of fewer
// records than kManyRecords is found faster by one thread.
constexpr size_t kLinePart = size_t{1} << 18;
constexpr size_t kManyRecords = 1024;
}

RecordReader::~RecordReader() {
  if (file_ != nullptr) std::fclose(file_);
}

RecordReader::RecordReader(RecordReader&& other) noexcept { *this = std::move(other); }

RecordReader& RecordReader::operator=(RecordReader&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
    buf_ = std::move(other.buf_);
    begin_ = other.begin_;
    end_ = other.end_;
    buf_offset_ = other.buf_offset_;
    record_offset_ = other.record_offset_;
    line_ = other.line_;
    line_ended_ = other.line_ended_;
    eof_ = other.eof_;
    error_ = other.error_;
    ends_ = std::move(other.ends_);
    part_ends_ = std::move(other.part_ends_);
  }
  return *this;
}

bool RecordReader::open(const std::string& name) {
  std::error_code ec;
  // A folder can be opened like a file on some systems; it is no export.
  if (!std::filesystem::is_regular_file(name, ec)) return false;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return false;
  *this = RecordReader();
  file_ = f;
  buf_.resize(kBufferSize);
  return true;
}

bool RecordReader::fill() {
  if (eof_) return false;
  // Keep the unread bytes, moved to the front; grow when one record fills
  // the whole buffer.
  if (begin_ > 0) {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    buf_offset_ += static_cast<int64_t>(begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
  const size_t n = read_at(buf_offset_ + static_cast<int64_t>(end_), buf_.data() + end_,
                           buf_.size() - end_);
  end_ += n;
  // The bytes before a failed read still count; nothing after it is tried.
  if (n == 0 || error_ != 0) eof_ = true;
  return n > 0;
}

size_t RecordReader::read_at(int64_t offset, char* to, size_t size) {
  // Copying a large read out of the system's cache takes long enough to
  // share among threads: parts of at least kPart bytes, each read whole.
  const int fd = ::fileno(file_);
  const int parts = static_cast<int>(
      std::clamp<size_t>(size / kPart, 1, static_cast<size_t>(std::max(omp_get_max_threads(), 1))));
  std::vector<size_t> got(static_cast<size_t>(parts), 0);
  std::vector<int> failed(static_cast<size_t>(parts), 0);
  const bool all_parts = parallel_range(0, parts - 1, [&](int32_t k) {
    const size_t first = size * size_t(k) / size_t(parts);
    const size_t last = size * size_t(k + 1) / size_t(parts);
    size_t done = 0;
    while (first + done < last) {
      const ssize_t r =
          ::pread(fd, to + first + done, last - first - done, offset + int64_t(first + done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) failed[size_t(k)] = errno;
      if (r <= 0) break;
      done += static_cast<size_t>(r);
    }
    got[size_t(k)] = done;
  });
  // Parts left out would pass for the end of the file.
  if (!all_parts) throw std::bad_alloc();
  // Only what was read without a gap counts; a part cut short ends it, at
  // the end of the file or at a read error.
  size_t n = 0;
  for (int k = 0; k < parts; ++k) {
    n += got[size_t(k)];
    if (got[size_t(k)] < size * size_t(k + 1) / size_t(parts) - size * size_t(k) / size_t(parts)) {
      error_ = failed[size_t(k)];
      break;
    }
  }
  return n;
}

std::string_view RecordReader::take(size_t stop, size_t next) {
  size_t len = stop - begin_;
  if (len > 0 && buf_[begin_ + len - 1] == '\r') --len;
  const std::string_view record(buf_.data() + begin_, len);
  record_offset_ = buf_offset_ + static_cast<int64_t>(begin_);
  ++line_;
  line_ended_ = next > stop;
  begin_ = next;
  return record;
}

bool RecordReader::next(std::string_view& record) {
  if (file_ == nullptr) return false;
  size_t scanned = begin_;
  for (;;) {
    const char* nl = static_cast<const char*>(
        std::memchr(buf_.data() + scanned, '\n', end_ - scanned));
    if (nl != nullptr) {
      const size_t stop = static_cast<size_t>(nl - buf_.data());
      record = take(stop, stop + 1);
      return true;
    }
    const size_t before = begin_;
    scanned = end_;
    if (!fill()) {
      // What a read error left unread is no record.
      if (begin_ == end_ || error_ != 0) return false;
      record = take(end_, end_);  // the last record has no line end
      return true;
    }
    scanned -= before;  // fill() moved the unread bytes to the front
  }
}

void RecordReader::find_line_ends(size_t max) {
  const size_t bytes = end_ - begin_;
  const size_t parts =
      max < kManyRecords
          ? 1
          : std::clamp<size_t>(bytes / kLinePart, 1,
                               static_cast<size_t>(std::max(omp_get_max_threads(), 1)));
  if (part_ends_.size() < parts) part_ends_.resize(parts);
  // A part needs no more than `max` of its own: the first `max` of all lie
  // in it and the parts before it.
  const auto find = [&](int32_t k) {
    std::vector<size_t>& ends = part_ends_[size_t(k)];
    ends.clear();
    size_t from = begin_ + bytes * size_t(k) / parts;
    const size_t to = begin_ + bytes * size_t(k + 1) / parts;
    while (ends.size() < max && from < to) {
      const char* nl = static_cast<const char*>(std::memchr(buf_.data() + from, '\n', to - from));
      if (nl == nullptr) break;
      ends.push_back(static_cast<size_t>(nl - buf_.data()));
      from = ends.back() + 1;
    }
  };
  if (parts == 1)
    find(0);
  else if (!parallel_range(0, static_cast<int32_t>(parts) - 1, find))
    throw std::bad_alloc();
  ends_.clear();
  for (size_t k = 0; k < parts && ends_.size() < max; ++k) {
    const std::vector<size_t>& ends = part_ends_[k];
    ends_.insert(ends_.end(), ends.begin(),
                 ends.begin() + static_cast<ptrdiff_t>(std::min(ends.size(), max - ends_.size())));
  }
}

bool RecordReader::next_records(size_t max, std::vector<Record>& records) {
  records.clear();
  if (file_ == nullptr || max == 0) return false;
  // Topped up first: the records taken below must stay where they are until
  // the next call.
  if (!eof_ && end_ - begin_ < buf_.size() / 2) fill();
  find_line_ends(max);
  // Room first, so that no record is counted and then lost to a failed push.
  records.reserve(ends_.size());
  for (const size_t stop : ends_) {
    const std::string_view text = take(stop, stop + 1);
    records.push_back({text, line_, record_offset_, true});
  }
  // A record that runs past the buffer is taken alone, by next(), which may
  // move the buffer.
  if (records.empty()) {
    std::string_view record;
    if (!next(record)) return false;
    records.push_back({record, line_, record_offset_, line_ended_});
  }
  return true;
}

bool RecordReader::seek(int64_t offset, int64_t line) {
  if (file_ == nullptr || offset < 0) return false;
  begin_ = end_ = 0;
  buf_offset_ = offset;
  eof_ = false;
  error_ = 0;
  line_ = line - 1;
  return true;
}

}  // namespace corvanta
