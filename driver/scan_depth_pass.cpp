#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "common/fortran_format.h"
#include "common/free_form_line.h"
#include "common/free_form_reader.h"
#include "common/parallel_range.h"
#include "driver/record_items.h"
#include "driver/scan_file.h"
#include "driver/scan_file_reading.h"

namespace corvanta {

namespace {

// The source image adds the filler rows, and its row count is an int32.
constexpr int32_t kMaxWindowRecords = std::numeric_limits<int32_t>::max() - 2 * kFillerRows;

// A record's depth, read on several threads, then taken in order.
struct Depth {
  bool blank = false;
  bool usable = false;
  float value = 0.0f;
};

// The depths of a block of records, each parsed on its own.
void read_depths(const std::vector<RecordReader::Record>& block, std::vector<Depth>& depths) {
  depths.assign(block.size(), Depth{});
  const bool read = parallel_range_dynamic(0, static_cast<int32_t>(block.size()) - 1, 256,
                                           [&](int32_t k) {
    RecordItems items(block[size_t(k)].text);
    std::string_view item;
    Depth& d = depths[size_t(k)];
    d.blank = !items.next(item);
    // A depth beyond the float range reads as infinity: no usable depth either.
    d.usable = !d.blank && !item.empty() && parse_real(item, d.value) && std::isfinite(d.value);
  });
  if (!read) throw std::bad_alloc();
}

// Items after the depth, empty ones too.
int64_t items_after_depth(std::string_view record) {
  RecordItems items(record);
  std::string_view item;
  items.next(item);
  int64_t n = 0;
  while (items.next(item)) ++n;
  return n;
}

// The depths the file holds, in the order of its records: where they lie
// when none lies in the window.
struct FileDepths {
  int64_t read = 0;
  float first = 0.0f;
  float last = 0.0f;
};

// The pass's account of the file so far, record by record in its order:
// the window's records, the file's depths, and whether the window's records
// keep to their order.
class DepthPass {
 public:
  DepthPass(const ScanFile& scan, const ScanLayout& layout, float ZMIN, float ZMAX,
            std::ostream& warnings)
      : scan_(scan), layout_(layout), ZMIN_(ZMIN), ZMAX_(ZMAX), warnings_(warnings) {}

  // Takes the records of a block, up to a depth that cannot be read, which
  // ends the pass with a warning. A stop when the window holds more records
  // than a run can.
  std::optional<Stop> take(const std::vector<RecordReader::Record>& block,
                           const std::vector<Depth>& depths) {
    for (size_t k = 0; k < block.size(); ++k) {
      const RecordReader::Record& record = block[k];
      if (depths[k].blank) continue;  // blank records are passed over, uncounted
      ++position_;
      if (!depths[k].usable) {
        end_at_unusable_depth(record);
        return std::nullopt;
      }
      const float depth = depths[k].value;
      if (file_.read++ == 0) file_.first = depth;
      file_.last = depth;
      if (ZMIN_ <= depth && depth <= ZMAX_) {
        if (std::optional<Stop> stop = add_to_window(record, depth)) return stop;
      } else if (!record.line_ended) {
        warn_if_cut_short(record);
      }
    }
    return std::nullopt;
  }

  bool ended() const { return ended_; }
  const FileDepths& file_depths() const { return file_; }
  int64_t disorder_line() const { return disorder_line_; }

  // The window as found, with its first and last depth and its step; the
  // pass has no window left after this.
  ScanWindow window() {
    w_.first_depth = first_;
    w_.last_depth = last_;
    w_.step = w_.NDEPTH > 1 ? (last_ - first_) / static_cast<float>(w_.NDEPTH - 1) : 0.0f;
    return std::move(w_);
  }

 private:
  void end_at_unusable_depth(const RecordReader::Record& record) {
    w_.unusable_depth_line = record.line;
    warnings_ << free_form("**** Warning: cannot read the depth in ",
                           line_ref(scan_, w_.unusable_depth_line), "; the depth pass ends there")
              << '\n';
    ended_ = true;
  }

  // A file cut off inside its last record, outside the window, may be a row
  // lost with a cut depth. (In the window, the loader counts the cells it
  // lacks.)
  void warn_if_cut_short(const RecordReader::Record& record) {
    const int64_t held = items_after_depth(record.text);
    if (held >= layout_.column_count) return;
    w_.cut_line = record.line;
    warnings_ << free_form("**** Warning: the last record of ", line_ref(scan_, w_.cut_line),
                           " is cut short: it has no line end and holds ", held, " of the ",
                           layout_.column_count, " values of line ", kFirstDataLine,
                           "; it lies outside the depth window")
              << '\n';
  }

  // A record of the window: its depth for the loader, and where the window
  // starts. The first record out of order is kept for the stop after the pass.
  std::optional<Stop> add_to_window(const RecordReader::Record& record, float depth) {
    if (w_.NDEPTH == kMaxWindowRecords)
      return input_stop({free_form("**** More than ", kMaxWindowRecords,
                                   " records in the depth window of ", scan_.name)});
    ++w_.NDEPTH;
    w_.row_depths.push_back(depth);
    if (w_.first_position == 0) {
      w_.first_position = static_cast<int32_t>(std::min<int64_t>(position_, INT32_MAX));
      w_.first_offset = record.offset;
      w_.first_line = record.line;
    } else if (disorder_line_ == 0 && (position_ != last_position_ + 1 || depth < last_depth_)) {
      disorder_line_ = record.line;
    }
    last_position_ = position_;
    last_depth_ = depth;
    first_ = std::min(first_, depth);
    last_ = std::max(last_, depth);
    return std::nullopt;
  }

  const ScanFile& scan_;
  const ScanLayout& layout_;
  const float ZMIN_, ZMAX_;
  std::ostream& warnings_;
  ScanWindow w_;
  float first_ = 1.0e10f;
  float last_ = -1.0e10f;
  int64_t position_ = 0;       // of the record, counting data records that are not blank
  int64_t last_position_ = 0;  // of the window record before
  float last_depth_ = 0.0f;
  int64_t disorder_line_ = 0;  // first window record out of order
  FileDepths file_;
  bool ended_ = false;
};

// The stop for a depth step below 0.0001 m. When no record lies in the
// window at all, this system's line says where the file's depths lie, so
// that the window can be set again.
Stop step_too_small(const ScanFile& scan, const ScanWindow& w, const FileDepths& file,
                    float ZMIN, float ZMAX) {
  Stop stop;
  if (w.NDEPTH == 0) {
    std::string file_depths = file.read == 0 ? "it holds no readable depth"
                                             : free_form("its depths run from ", file.first,
                                                         " to ", file.last, " m");
    file_depths.erase(0, file_depths.find_first_not_of(' '));
    const char* reversed = ZMIN > ZMAX ? " (its top lies below its bottom)" : "";
    stop.lines = {free_form("**** No record of ", scan.name, " lies in the depth window ", ZMIN,
                            " to ", ZMAX, " m", reversed, "; ", file_depths)};
  }
  stop.report_lines = {"", free_form("Actual depth increment too small"),
                       free_form("*** STOP called from CORVANTA17_INTERFACE ***")};
  return stop;
}

}  // namespace

OrStop<ScanWindow> scan_depth_pass(ScanFile& scan, const ScanLayout& layout, float ZMIN,
                                   float ZMAX, std::ostream& console, std::ostream& warnings) {
  DepthPass pass(scan, layout, ZMIN, ZMAX, warnings);
  scan.records.seek(scan.data_offset, kFirstDataLine);
  std::vector<RecordReader::Record> block;
  std::vector<Depth> depths;
  while (!pass.ended() && scan.records.next_records(kRecordBlock, block)) {
    read_depths(block, depths);
    if (std::optional<Stop> stop = pass.take(block, depths)) return std::move(*stop);
  }
  // A read error is no end of the file: the window may lie beyond it.
  if (!pass.ended() && scan.records.error() != 0) return read_error(scan);
  ScanWindow w = pass.window();

  console << '\n' << " Actual depth increment = " << format_f(w.step, 6, 4) << " (m)\n";
  if (!(w.step >= 0.0001f)) return step_too_small(scan, w, pass.file_depths(), ZMIN, ZMAX);
  // Rows are placed by position, so the window's records must follow one
  // another in increasing depth, or the image would be upside down or torn.
  if (pass.disorder_line() != 0)
    return input_stop({free_form("**** Depths must increase inside the depth window in ",
                                 line_ref(scan, pass.disorder_line()))});
  return w;
}

}  // namespace corvanta
