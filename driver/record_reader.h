#pragma once
// Fast sequential reading of a text file record by record, for image
// exports of hundreds of megabytes. Records may be of any length; a trailing
// carriage return is dropped. A read error ends the records as the end of
// the file does; error() tells the two apart.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/uninitialised_allocator.h"

namespace corvanta {

class RecordReader {
 public:
  // Bytes read at a time, more when one record is longer.
  static constexpr size_t kBufferSize = size_t{1} << 22;

  RecordReader() = default;
  ~RecordReader();
  RecordReader(RecordReader&& other) noexcept;
  RecordReader& operator=(RecordReader&& other) noexcept;
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Opens a regular file for reading; false when it is missing, not a
  // regular file or cannot be read.
  bool open(const std::string& name);
  bool is_open() const { return file_ != nullptr; }

  // The next record, valid until the next call; false at the end of the
  // file or on a read error.
  bool next(std::string_view& record);

  // A record with its line number and the byte offset at which it starts.
  struct Record {
    std::string_view text;
    int64_t line = 0;
    int64_t offset = 0;
    bool line_ended = true;  // false for a last record that the file cuts off
  };
  // The records that follow, as many as the buffer holds whole (at least
  // one, at most `max`), all valid until the next call of next() or
  // next_records(); false at the end of the file. For records handed on to
  // several threads at once.
  bool next_records(size_t max, std::vector<Record>& records);

  // Line number of the record last returned (1 for the first line).
  int64_t line() const { return line_; }
  // The errno of a read that failed, which ended the records; 0 when none.
  int error() const { return error_; }
  // Byte offset at which the record last returned starts.
  int64_t offset() const { return record_offset_; }

  // Goes back to a record start found earlier: the next call of next()
  // returns the record at `offset`, which is line `line`. Reading starts
  // afresh there, also after a read error.
  bool seek(int64_t offset, int64_t line);

 private:
  // More bytes behind the unread ones; false at the end of the file or
  // after a read error.
  bool fill();
  // Up to `size` bytes of the file from `offset` into `to`; how many were
  // read without a gap. A failed read sets error_.
  size_t read_at(int64_t offset, char* to, size_t size);
  // The record from the first unread byte up to `stop` (a carriage return
  // before it dropped), counted; the unread bytes then start at `next`.
  std::string_view take(size_t stop, size_t next);
  // Where the first `max` line ends among the unread bytes lie, into ends_.
  void find_line_ends(size_t max);

  std::FILE* file_ = nullptr;
  // Filled by reads from several threads; cleared first, its pages would
  // all be touched by one.
  std::vector<char, UninitialisedAllocator<char>> buf_;
  size_t begin_ = 0;  // first unread byte in buf_
  size_t end_ = 0;    // one past the last valid byte in buf_
  int64_t buf_offset_ = 0;  // file offset of buf_[0]
  int64_t record_offset_ = 0;
  int64_t line_ = 0;
  bool line_ended_ = true;  // of the record last returned
  bool eof_ = false;
  int error_ = 0;
  std::vector<size_t> ends_;                    // line ends in buf_, in order
  std::vector<std::vector<size_t>> part_ends_;  // the same, part by part
};

}  // namespace corvanta
