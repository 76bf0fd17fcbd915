#include "driver/result_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <vector>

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

// A result file written under a temporary name in its own folder and renamed
// over `name` once complete: a reader never sees it half written, and a
// failed or interrupted write leaves no file behind (and an older result in
// place).
class ResultWriter {
 public:
  explicit ResultWriter(const std::string& name) : name_(name) {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
      temp_ = temporary_name(name, uint64_t{random()} << 32 | random());
      // Never through a link planted under the name, never over a file.
      const int fd =
          ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        fail();
        return;
      }
      removal_.emplace(temp_);
      file_ = ::fdopen(fd, "w");
      if (file_ == nullptr) {
        fail();
        ::close(fd);
        ::unlink(temp_.c_str());
        return;
      }
      buffer_.resize(size_t{1} << 20);
      std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    }
    if (file_ == nullptr && error_.empty()) error_ = "no free temporary name";
  }
  ResultWriter(const ResultWriter&) = delete;
  ResultWriter& operator=(const ResultWriter&) = delete;

  ~ResultWriter() {
    unmap();
    if (file_ != nullptr) {
      std::fclose(file_);
      ::unlink(temp_.c_str());
    }
  }

  // The whole file, `size` bytes, as memory that several threads can fill
  // at once, in place of lines. Its room on the disk is taken first, so
  // that a full disk or a size limit is reported here rather than felt as a
  // fault while the memory is written. Empty when the file system offers
  // no such room or mapping (write lines then), or when the room is refused
  // (the reason then comes back from commit()).
  std::span<char> map(size_t size) {
    if (file_ == nullptr || !error_.empty() || size == 0 || size > size_t(PTRDIFF_MAX)) return {};
    const int fd = ::fileno(file_);
    int taken;
    do {
      taken = ::fallocate(fd, 0, 0, static_cast<off_t>(size));
    } while (taken != 0 && errno == EINTR);
    if (taken != 0) {
      if (errno != EOPNOTSUPP && errno != ENOSYS) fail();
      return {};
    }
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) {
      // The lines then start from an empty file, not from the room taken.
      if (::ftruncate(fd, 0) != 0) fail();
      return {};
    }
    mapped_ = {static_cast<char*>(at), size};
    return mapped_;
  }

  void line(std::string_view text) {
    if (file_ == nullptr || !error_.empty()) return;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
        std::fputc('\n', file_) == EOF)
      fail();
  }

  // Closes the file and puts it in place; the reason when anything failed.
  std::optional<std::string> commit() {
    unmap();
    if (file_ == nullptr) return error_;
    if (error_.empty() && std::fflush(file_) != 0) fail();
    if (std::fclose(file_) != 0 && error_.empty()) fail();
    file_ = nullptr;
    if (error_.empty() && std::rename(temp_.c_str(), name_.c_str()) != 0) fail();
    if (!error_.empty()) ::unlink(temp_.c_str());
    removal_.reset();
    if (!error_.empty()) return error_;
    return std::nullopt;
  }

 private:
  void fail() {
    if (error_.empty()) error_ = std::strerror(errno);
  }
  void unmap() {
    if (mapped_.empty()) return;
    if (::munmap(mapped_.data(), mapped_.size()) != 0) fail();
    mapped_ = {};
  }

  std::string name_;
  std::string temp_;
  std::optional<RemovedOnInterrupt> removal_;
  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;
  std::span<char> mapped_;
  std::string error_;
};

}  // namespace

std::optional<std::string> write_picks_list(const std::string& name, int32_t run_code,
                                            std::span<const float> dest, int32_t count) {
  constexpr size_t kValues = 9;
  if (count < 0 || static_cast<size_t>(count) > dest.size() / kValues)
    return "the engine returned " + std::to_string(count) + " picks for " +
           std::to_string(dest.size() / kValues) + " rows";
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

std::optional<std::string> write_filtered_scan(const std::string& name,
                                               const FilteredPlacement& at, float first_depth,
                                               float step, std::span<const float> dest,
                                               int32_t dest_cols) {
  const int64_t first_row = int64_t{at.JSS} - kFillerRows;
  const int64_t last_row = int64_t{at.JFF} - kFillerRows;
  const int64_t dest_rows = dest_cols > 0 ? static_cast<int64_t>(dest.size()) / dest_cols : 0;
  if (at.NX < 1 || int64_t{at.IF17} - at.IS17 + 1 != at.NX || at.IS17 < 1 ||
      at.IF17 > dest_cols || first_row < 1 || last_row < first_row || last_row > dest_rows)
    return "the filtered image (NX=" + std::to_string(at.NX) + " IS17=" +
           std::to_string(at.IS17) + " IF17=" + std::to_string(at.IF17) +
           " JSS=" + std::to_string(at.JSS) + " JFF=" + std::to_string(at.JFF) +
           ") does not lie inside its destination image";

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
  auto make_record = [&](int64_t J, std::string& text) {
    const float depth = first_depth + static_cast<float>(J - (kFillerRows + 1)) * step;
    text.clear();
    text.reserve(record_size);
    text += format_f(depth, kDepthWidth, 3);
    const float* row = dest.data() + (J - kFillerRows - 1) * dest_cols;
    for (int32_t i = at.IS17; i <= at.IF17; ++i) {
      text += ',';
      text += format_e(row[i - 1], kValueWidth, 5);
    }
  };

  // The threads make blocks of records and put them in their places in the
  // file at once: the system then gives the file's pages to several threads
  // side by side, where written line by line it would give them one by one.
  // The blocks are small and taken as threads come free: the file's pages
  // come at uneven cost, and a thread slowed by other work then takes fewer.
  const size_t heads = head1.size() + head2.size() + 2;
  const std::span<char> file = out.map(heads + size_t(rows) * (record_size + 1));
  if (!file.empty()) {
    std::copy(head1.begin(), head1.end(), file.data());
    file[head1.size()] = '\n';
    std::copy(head2.begin(), head2.end(), file.data() + head1.size() + 1);
    file[heads - 1] = '\n';
    constexpr int64_t kBlock = 64;
    const int64_t blocks = (rows - 1) / kBlock + 1;
    std::atomic<bool> misfit{false};
    const bool made = parallel_range_dynamic(
        0, static_cast<int32_t>(blocks - 1), 1, [] { return std::string(); },
        [&](int32_t b, std::string& text) {
          for (int64_t k = b * kBlock; k < std::min(rows, (b + 1) * kBlock); ++k) {
            make_record(at.JSS + k, text);
            if (text.size() != record_size) misfit = true;
            char* place = file.data() + heads + size_t(k) * (record_size + 1);
            std::copy_n(text.data(), std::min(text.size(), record_size), place);
            place[record_size] = '\n';
          }
        });
    if (!made) throw std::bad_alloc();
    if (misfit) return "a record of the filtered image is not " + std::to_string(record_size) +
                       " characters long";
    return out.commit();
  }

  out.line(head1);
  out.line(head2);
  std::string text;
  for (int64_t k = 0; k < rows; ++k) {
    make_record(at.JSS + k, text);
    out.line(text);
  }
  return out.commit();
}

}  // namespace corvanta
