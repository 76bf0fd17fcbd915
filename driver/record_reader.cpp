#include "driver/record_reader.h"

#include <cstring>
#include <filesystem>
#include <utility>

namespace corvanta {

namespace {
constexpr size_t kChunk = size_t{1} << 20;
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
    eof_ = other.eof_;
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
  buf_.resize(kChunk);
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
  const size_t n = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += n;
  return true;
}

bool RecordReader::next(std::string_view& record) {
  if (file_ == nullptr) return false;
  size_t scanned = begin_;
  for (;;) {
    const char* nl = static_cast<const char*>(
        std::memchr(buf_.data() + scanned, '\n', end_ - scanned));
    if (nl != nullptr) {
      const size_t stop = static_cast<size_t>(nl - buf_.data());
      size_t len = stop - begin_;
      if (len > 0 && buf_[begin_ + len - 1] == '\r') --len;
      record = std::string_view(buf_.data() + begin_, len);
      record_offset_ = buf_offset_ + static_cast<int64_t>(begin_);
      ++line_;
      begin_ = stop + 1;
      return true;
    }
    const size_t before = begin_;
    scanned = end_;
    if (!fill()) {
      if (begin_ == end_) return false;
      // The last record has no line end.
      size_t len = end_ - begin_;
      if (buf_[begin_ + len - 1] == '\r') --len;
      record = std::string_view(buf_.data() + begin_, len);
      record_offset_ = buf_offset_ + static_cast<int64_t>(begin_);
      ++line_;
      begin_ = end_;
      return true;
    }
    scanned -= before;  // fill() moved the unread bytes to the front
  }
}

bool RecordReader::next_records(size_t max, std::vector<Record>& records) {
  records.clear();
  if (file_ == nullptr || max == 0) return false;
  // Topped up first: the records taken below must stay where they are until
  // the next call.
  if (!eof_ && end_ - begin_ < buf_.size() / 2) fill();
  std::string_view record;
  while (records.size() < max) {
    const char* nl = static_cast<const char*>(
        std::memchr(buf_.data() + begin_, '\n', end_ - begin_));
    // A record that runs past the buffer is taken alone, by next(), which
    // may move the buffer.
    if (nl == nullptr && !records.empty()) break;
    if (!next(record)) break;
    records.push_back({record, line_});
  }
  return !records.empty();
}

bool RecordReader::seek(int64_t offset, int64_t line) {
  if (file_ == nullptr || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
  begin_ = end_ = 0;
  buf_offset_ = offset;
  eof_ = false;
  line_ = line - 1;
  return true;
}

}  // namespace corvanta
