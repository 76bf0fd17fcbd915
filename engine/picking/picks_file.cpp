/*
 * Writes and reads the framed picks file. Each writer gathers its record bytes into one buffer,
 * frames each record with its byte count before and after, and sends everything with one fwrite
 * and flush. Each reader rewinds and walks the frames from the start. write_picks_header has to
 * come first, because it truncates the file and lays down the two header records that the readers
 * read or skip before the pick records. append_pick_records then adds frames at the end.
 */
#include "engine/picking/picks_file.h"

#include <bit>
#include <cstring>
#include <unistd.h>

namespace corvanta {

// Records are the in-memory structs byte for byte; the file is little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

// Least significant byte first, matching get_u32.
void put_u32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

template <class T>
void put_raw(std::vector<unsigned char>& out, const T& v) {
  const auto* p = reinterpret_cast<const unsigned char*>(&v);
  out.insert(out.end(), p, p + sizeof(T));
}

// Each frame costs 8 bytes beyond its payload, so a PickRecord frame is 4 + 32 + 4 = 40 bytes;
// readers and appenders reserve by this figure.
void frame(std::vector<unsigned char>& out, const void* payload, uint32_t n) {
  put_u32(out, n);
  const auto* p = static_cast<const unsigned char*>(payload);
  out.insert(out.end(), p, p + n);
  put_u32(out, n);
}

// Succeeds only when every byte was taken and the flush went through, so a partial write counts as
// a failure.
bool write_all(std::FILE* file, const std::vector<unsigned char>& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
}

uint32_t get_u32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

enum class Got { Record, End, Damaged };

// Reads one framed record into `payload`. End only at a clean end of file.
Got next_record(std::FILE* file, std::vector<unsigned char>& payload) {
  unsigned char head[4];
  const size_t got = std::fread(head, 1, 4, file);
  // Zero bytes read at end of file is the only clean end; a head cut short is damage.
  if (got == 0 && std::feof(file)) return Got::End;
  if (got != 4) return Got::Damaged;
  const uint32_t n = get_u32(head);
  // Counts above 1 MiB are treated as damage rather than allocated, so a garbled count cannot ask
  // for a huge buffer.
  if (n > (1u << 20)) return Got::Damaged;
  payload.resize(n);
  if (n > 0 && std::fread(payload.data(), 1, n, file) != n) return Got::Damaged;
  unsigned char tail[4];
  // The trailing count must equal the leading one, which catches a payload cut short or frames out
  // of step.
  if (std::fread(tail, 1, 4, file) != 4 || get_u32(tail) != n) return Got::Damaged;
  return Got::Record;
}

bool read_record(std::FILE* file, std::vector<unsigned char>& payload) {
  return next_record(file, payload) == Got::Record;
}

}  // namespace

bool write_picks_header(std::FILE* file, const PicksKind& kind, const PicksGrid& grid) {
  std::rewind(file);
  // Truncating drops the old header and records, so later appends follow the new header.
  if (ftruncate(fileno(file), 0) != 0) return false;
  std::vector<unsigned char> rec1;
  // Record 1 is 10 + 4 + 4 = 18 bytes, which read_picks_kind reads back at offsets 0, 10 and 14.
  rec1.insert(rec1.end(), kind.IDENT, kind.IDENT + 10);
  put_raw(rec1, kind.IB);
  put_raw(rec1, kind.WIN_B);
  std::vector<unsigned char> bytes;
  frame(bytes, rec1.data(), static_cast<uint32_t>(rec1.size()));
  frame(bytes, &grid, sizeof grid);
  return write_all(file, bytes);
}

bool append_pick_records(std::FILE* file, std::span<const PickRecord> records) {
  if (records.empty()) return true;
  std::vector<unsigned char> bytes;
  bytes.reserve(records.size() * (sizeof(PickRecord) + 8));
  for (const auto& r : records) frame(bytes, &r, sizeof r);
  // Seeking to the end first places the records after the existing ones, wherever a reader's
  // rewind left the position.
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  return write_all(file, bytes);
}

bool read_picks_kind(std::FILE* file, PicksKind& kind) {
  std::rewind(file);
  std::vector<unsigned char> payload;
  if (!read_record(file, payload) || payload.size() < 18) return false;
  std::memcpy(kind.IDENT, payload.data(), 10);
  std::memcpy(&kind.IB, payload.data() + 10, 4);
  std::memcpy(&kind.WIN_B, payload.data() + 14, 4);
  return true;
}

bool read_picks_grid(std::FILE* file, PicksGrid& grid) {
  std::rewind(file);
  std::vector<unsigned char> payload;
  if (!read_record(file, payload)) return false;
  // The first read only steps past record 1.
  if (!read_record(file, payload) || payload.size() < sizeof grid) return false;
  std::memcpy(&grid, payload.data(), sizeof grid);
  return true;
}

bool read_pick_records(std::FILE* file, std::vector<PickRecord>& records) {
  records.clear();
  std::rewind(file);
  std::vector<unsigned char> payload;
  if (!read_record(file, payload) || !read_record(file, payload)) return false;
  // The records in one go and then taken apart in memory: a breakout run
  // leaves hundreds of thousands of them, and three reads apiece would take
  // longer than the ranking.
  std::vector<unsigned char> rest;
  constexpr size_t kChunk = size_t{1} << 20;
  // Reads 1 MiB at a time until a read comes back short; a rest of 2.5 MiB takes three reads.
  for (size_t got = kChunk; got == kChunk;) {
    const size_t at = rest.size();
    rest.resize(at + kChunk);
    got = std::fread(rest.data() + at, 1, kChunk, file);
    rest.resize(at + got);
  }
  // Records whether the short read was end of file and not an error, since a stream error would
  // also end the loop.
  const bool clean_end = std::feof(file) != 0 && std::ferror(file) == 0;
  records.reserve(rest.size() / (sizeof(PickRecord) + 8));
  for (size_t at = 0;;) {
    const size_t left = rest.size() - at;
    if (left == 0) return clean_end;
    if (left < 4) return false;
    const uint32_t n = get_u32(rest.data() + at);
    // Checking left - 4 < n + 4 makes sure the payload and its trailing count both lie in the
    // buffer before either is read.
    if (n > (1u << 20) || left - 4 < size_t{n} + 4) return false;
    // Longer payloads are accepted, and only their first 32 bytes are taken.
    if (get_u32(rest.data() + at + 4 + n) != n || n < sizeof(PickRecord)) return false;
    PickRecord r;
    std::memcpy(&r, rest.data() + at + 4, sizeof r);
    records.push_back(r);
    at += size_t{n} + 8;
  }
}

}  // namespace corvanta
