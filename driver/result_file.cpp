#include "driver/result_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <string_view>

#include "common/fortran_format.h"
#include "common/free_form_line.h"
#include "common/parallel_range.h"
#include "common/rounding.h"
#include "driver/interrupt_cleanup.h"
#include "driver/run_parameters.h"
#include "driver/scan_file.h"

namespace corvanta {

std::string result_file_name(std::string_view scan_file, std::string_view parameter_file,
                             int32_t run_code) {
  const auto base_start = [](std::string_view name) {
    const size_t sep = name.find_last_of("/\\");
    return sep == std::string_view::npos ? size_t{0} : sep + 1;
  };
  const size_t scan_base = base_start(scan_file);
  const size_t scan_dot = scan_file.rfind('.');
  // A scan name without an extension is used whole.
  const size_t scan_end =
      scan_dot != std::string_view::npos && scan_dot >= scan_base ? scan_dot : scan_file.size();

  // The parameter part runs from after the last folder separator before the
  // name's last '.' up to and including that '.', wherever the '.' lies. The
  // dots of a "." or ".." folder are none: they only say where to look.
  size_t par_dot = std::string_view::npos;
  for (size_t end = parameter_file.size(); end > 0;) {
    const size_t sep = parameter_file.find_last_of("/\\", end - 1);
    const size_t start = sep == std::string_view::npos ? 0 : sep + 1;
    const std::string_view part = parameter_file.substr(start, end - start);
    if (part != "." && part != ".." && part.rfind('.') != std::string_view::npos) {
      par_dot = start + part.rfind('.');
      break;
    }
    end = sep == std::string_view::npos ? 0 : sep;
  }
  std::string_view par_part;
  if (par_dot != std::string_view::npos) {
    const size_t start = base_start(parameter_file.substr(0, par_dot));
    par_part = parameter_file.substr(start, par_dot + 1 - start);
  }

  const char letter = run_code == kSinusoidPicking ? 'r' : run_code == kBreakoutPicking ? 'j' : 'x';
  std::string name(scan_file.substr(0, scan_end));
  name += '+';
  name += par_part;
  name += "wa";
  name += letter;
  return name;
}

std::string sinusoid_pick_record(std::span<const float, 9> v) {
  return format_f(v[0], 8, 3) + ',' + format_f(v[1], 8, 2) + ',' + format_f(v[2], 8, 2) + ',' +
         format_f(v[7] * 1000.0f, 8, 2) + ',' + format_i(nint_sat(v[3]), 1) + ',' +
         format_e(v[4], 13, 6) + ',' + format_e(v[5], 13, 6) + ',' + format_e(v[6], 13, 6) + ',' +
         format_e(v[8], 13, 6);
}

std::string breakout_pick_record(std::span<const float, 9> v) {
  return format_f(v[0], 8, 3) + ',' + format_f(v[1], 8, 2) + ',' + format_f(v[2], 8, 2) + ',' +
         format_f(v[5], 8, 2) + ',' + format_f(v[6], 8, 2) + ',' + format_i(nint_sat(v[3]), 1) +
         ',' + format_e(v[4], 13, 6);
}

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

// A result file written under a temporary name in its own folder, flushed
// to the disk and renamed over `name` once complete: a reader never sees it
// half written, a failed or interrupted write leaves no file behind (and an
// older result in place), and after a power cut the name holds the whole
// new file or what it held before, never a file of the right length with
// zeros in it.
class ResultWriter {
 public:
  explicit ResultWriter(const std::string& name) : name_(name) {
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
  ResultWriter(const ResultWriter&) = delete;
  ResultWriter& operator=(const ResultWriter&) = delete;

  ~ResultWriter() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(temp_.c_str());
    }
  }

  bool failed() const { return !problem_.empty() || error_.load() != 0; }

  // Puts `bytes` at `offset` of the file; several threads may write at once.
  // Written with pwrite rather than through a mapping of the file: a disk
  // that fails a block then answers with an error, where a mapping would
  // end the program.
  void write_at(size_t offset, std::string_view bytes) {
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

  // The next line of a file written from its start by one thread.
  void line(std::string_view text) {
    pending_ += text;
    pending_ += '\n';
    if (pending_.size() >= kPendingBytes) write_pending();
  }

  // Flushes the file, closes it and puts it in place.
  WriteOutcome commit() {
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

 private:
  static constexpr size_t kPendingBytes = size_t{1} << 20;

  // The first error of any thread is the one reported.
  void fail(int error) {
    int none = 0;
    error_.compare_exchange_strong(none, error);
  }
  std::string problem() const {
    return problem_.empty() ? std::string(std::strerror(error_.load())) : problem_;
  }
  void write_pending() {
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
  std::optional<std::string> flush_folder() const {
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

  std::string name_;
  std::string temp_;
  std::optional<RemovedOnInterrupt> removal_;
  int fd_ = -1;
  std::atomic<int> error_{0};
  std::string problem_;
  std::string pending_;
  size_t written_ = 0;
};

}  // namespace

WriteOutcome write_picks_list(const std::string& name, int32_t run_code,
                              std::span<const float> dest, int32_t count) {
  constexpr size_t kValues = 9;
  if (count < 0 || static_cast<size_t>(count) > dest.size() / kValues)
    return {"the engine returned " + std::to_string(count) + " picks for " +
                std::to_string(dest.size() / kValues) + " rows",
            std::nullopt};
  ResultWriter out(name);
  const bool sinusoid = run_code == kSinusoidPicking;
  if (sinusoid) {
    out.line("Depth,Azimuth,Dip,Aperture,Index,Amplitude,Sdeviation,Continuity,Roughness");
    out.line("m,deg,deg,mm,,,,%,");
  } else {
    out.line(free_form("Depth,Azimuth,Tilt,Length,Opening,Index,Amplitude"));
    out.line(free_form("m,deg,deg,m,deg,Comment"));
  }
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    const std::span<const float, kValues> row = dest.subspan(i * kValues).first<kValues>();
    out.line(sinusoid ? sinusoid_pick_record(row) : breakout_pick_record(row));
  }
  return out.commit();
}

WriteOutcome write_filtered_scan(const std::string& name, const FilteredPlacement& at,
                                 float first_depth, float step, std::span<const float> dest,
                                 int32_t dest_cols) {
  const int64_t first_row = int64_t{at.JSS} - kFillerRows;
  const int64_t last_row = int64_t{at.JFF} - kFillerRows;
  const int64_t dest_rows = dest_cols > 0 ? static_cast<int64_t>(dest.size()) / dest_cols : 0;
  if (at.NX < 1 || int64_t{at.IF17} - at.IS17 + 1 != at.NX || at.IS17 < 1 ||
      at.IF17 > dest_cols || first_row < 1 || last_row < first_row || last_row > dest_rows)
    return {"the filtered image (NX=" + std::to_string(at.NX) + " IS17=" +
                std::to_string(at.IS17) + " IF17=" + std::to_string(at.IF17) + " JSS=" +
                std::to_string(at.JSS) + " JFF=" + std::to_string(at.JFF) +
                ") does not lie inside its destination image",
            std::nullopt};

  ResultWriter out(name);
  std::string head1 = "Depth";
  for (int32_t i = 0; i < at.NX; ++i) head1 += ",Ampl     ";
  std::string head2 = "m,0";
  for (int32_t i = 0; i < at.NX; ++i) head2 += ", ";
  // Every record has the same length: the depth and each value take their
  // field's width whatever they are, so each row has its own place in the
  // file.
  constexpr size_t kDepthWidth = 8, kValueWidth = 12;
  const size_t record_size = kDepthWidth + (1 + kValueWidth) * size_t(at.NX);
  const int64_t rows = int64_t{at.JFF} - at.JSS + 1;
  // Appends the record of engine row J and its line end; false when the
  // record is not of its length.
  auto add_record = [&](int64_t J, std::string& text) {
    const float depth = first_depth + static_cast<float>(J - (kFillerRows + 1)) * step;
    const size_t start = text.size();
    text += format_f(depth, kDepthWidth, 3);
    const float* row = dest.data() + (J - kFillerRows - 1) * dest_cols;
    for (int32_t i = at.IS17; i <= at.IF17; ++i) {
      text += ',';
      text += format_e(row[i - 1], kValueWidth, 5);
    }
    const bool fits = text.size() - start == record_size;
    text += '\n';
    return fits;
  };

  // The threads make blocks of records and write each in its place in the
  // file. The blocks are small and taken as threads come free, so that a
  // thread slowed by other work takes fewer.
  const size_t heads = head1.size() + head2.size() + 2;
  out.write_at(0, head1 + '\n' + head2 + '\n');
  constexpr int64_t kBlock = 64;
  const int64_t blocks = (rows - 1) / kBlock + 1;
  std::atomic<bool> misfit{false};
  const bool made = parallel_range_dynamic(
      0, static_cast<int32_t>(blocks - 1), 1, [] { return std::string(); },
      [&](int32_t b, std::string& text) {
        if (out.failed() || misfit) return;
        const int64_t first = b * kBlock;
        text.clear();
        for (int64_t k = first; k < std::min(rows, first + kBlock); ++k)
          if (!add_record(at.JSS + k, text)) misfit = true;
        if (!misfit) out.write_at(heads + size_t(first) * (record_size + 1), text);
      });
  if (!made) throw std::bad_alloc();
  if (misfit)
    return {"a record of the filtered image is not " + std::to_string(record_size) +
                " characters long",
            std::nullopt};
  return out.commit();
}

}  // namespace corvanta
