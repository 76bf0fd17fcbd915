#include "driver/scan_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "common/fortran_format.h"
#include "common/parallel_range.h"
#include "common/free_form_line.h"
#include "common/free_form_reader.h"
#include "common/power_of_two.h"
#include "common/rounding.h"
#include "driver/record_items.h"

namespace corvanta {

namespace {

constexpr int64_t kFirstDataLine = 3;
constexpr int32_t kMaxWindowRecords = std::numeric_limits<int32_t>::max() - 2 * kFillerRows;

std::string line_ref(const ScanFile& scan, int64_t line) {
  return scan.name + " (line " + std::to_string(line) + ")";
}

// A run whose scan file was not read whole, or not as its depth pass found
// it, is not made: what went wrong, and where.
Stop scan_not_read(std::string what) {
  return run_failure({std::move(what), free_form("**** Run not made: the image file was not read "
                                                 "whole")});
}

// The read error that ended the scan file's records; `where` follows the
// line at which reading stopped.
Stop read_error(const ScanFile& scan, const std::string& where = "") {
  return scan_not_read(free_form("**** Cannot read scan file ", scan.name, " (line ",
                                 scan.records.line() + 1, where,
                                 "): ", std::strerror(scan.records.error())));
}

}  // namespace

OrStop<ScanFile> open_scan_file(const std::string& name) {
  ScanFile scan;
  scan.name = name;
  if (!scan.records.open(name)) {
    Stop stop;
    stop.report_lines = {free_form("**** Problem opening scan file: ", name)};
    stop.pause = false;
    return stop;
  }
  return scan;
}

void print_scan_file_lines(std::ostream& console, const std::string& scan_file,
                           const std::string& parameter_file,
                           const std::optional<std::string>& blanking_file) {
  console << free_form(std::string(52, '-')) << '\n';
  console << free_form("Scan file = ", scan_file) << '\n';
  console << free_form("Parameter file = ", parameter_file) << '\n';
  if (blanking_file) console << free_form("Blanking file = ", *blanking_file) << '\n';
}

int32_t column_count_of(std::string_view record) {
  RecordItems items(record);
  std::string_view item;
  if (!items.next(item)) return 0;  // the depth
  // Empty items at the end (trailing commas) are no columns; empty items
  // between values are missing cells of real columns.
  int32_t n = 0;
  int32_t last_filled = 0;
  while (items.next(item) && n < std::numeric_limits<int32_t>::max()) {
    ++n;
    if (!item.empty()) last_filled = n;
  }
  return last_filled;
}

int32_t transform_length(int32_t column_count) {
  const int32_t k = log2_nearest(column_count);
  // 2^31 does not fit; a record of that many columns could not be held anyway.
  return k >= 0 && k <= 30 ? int32_t{1} << k : 0;
}

OrStop<ScanLayout> read_scan_layout(ScanFile& scan) {
  std::string_view record;
  // The two header records are skipped whole, blank or not.
  for (int64_t line = 1; line <= kFirstDataLine; ++line) {
    if (!scan.records.next(record)) {
      if (scan.records.error() != 0) return read_error(scan);
      return input_stop({free_form("**** No data record in scan file ", scan.name)});
    }
  }
  scan.data_offset = scan.records.offset();
  ScanLayout layout;
  layout.column_count = column_count_of(record);
  if (layout.column_count < 2)
    return input_stop({free_form("**** Fewer than 2 columns in scan file ",
                                 line_ref(scan, kFirstDataLine))});
  layout.LX = transform_length(layout.column_count);
  layout.row_length = std::max(layout.column_count, layout.LX);
  return layout;
}

namespace {

// Items after the depth, empty ones too.
int64_t items_after_depth(std::string_view record) {
  RecordItems items(record);
  std::string_view item;
  items.next(item);
  int64_t n = 0;
  while (items.next(item)) ++n;
  return n;
}

}  // namespace

OrStop<ScanWindow> scan_depth_pass(ScanFile& scan, const ScanLayout& layout, float ZMIN,
                                   float ZMAX, std::ostream& console, std::ostream& warnings) {
  ScanWindow w;
  float first = 1.0e10f;
  float last = -1.0e10f;
  int64_t position = 0;
  int64_t last_position = 0;  // of the window record before
  float last_depth = 0.0f;
  int64_t disorder_line = 0;  // first window record out of order
  int64_t depths_read = 0;    // the file's own depth range, in the order of its records
  float file_first = 0.0f;
  float file_last = 0.0f;
  scan.records.seek(scan.data_offset, kFirstDataLine);
  // Records in blocks, whose line ends are found on several threads.
  constexpr size_t kBlock = 1 << 14;
  std::vector<RecordReader::Record> block;
  // Each record's depth, read on several threads, then taken in order.
  struct Depth {
    bool blank = false;
    bool usable = false;
    float value = 0.0f;
  };
  std::vector<Depth> depths;
  bool ended = false;
  while (!ended && scan.records.next_records(kBlock, block)) {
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
    for (size_t k = 0; k < block.size(); ++k) {
      const RecordReader::Record& record = block[k];
      if (depths[k].blank) continue;  // blank records are passed over, uncounted
      ++position;
      const float depth = depths[k].value;
      if (!depths[k].usable) {
        w.unusable_depth_line = record.line;
        warnings << free_form("**** Warning: cannot read the depth in ",
                              line_ref(scan, w.unusable_depth_line), "; the depth pass ends there")
                 << '\n';
        ended = true;
        break;
      }
      if (depths_read++ == 0) file_first = depth;
      file_last = depth;
      const bool in_window = ZMIN <= depth && depth <= ZMAX;
      // A file cut off inside its last record: in the window, the loader
      // counts the cells it lacks; outside it, it may be a row lost with a
      // cut depth.
      if (!record.line_ended && !in_window) {
        const int64_t held = items_after_depth(record.text);
        if (held < layout.column_count) {
          w.cut_line = record.line;
          warnings << free_form("**** Warning: the last record of ", line_ref(scan, w.cut_line),
                                " is cut short: it has no line end and holds ", held, " of the ",
                                layout.column_count, " values of line ", kFirstDataLine,
                                "; it lies outside the depth window")
                   << '\n';
        }
      }
      if (in_window) {
        // The source image adds the filler rows, and its row count is an int32.
        if (w.NDEPTH == kMaxWindowRecords)
          return input_stop({free_form("**** More than ", kMaxWindowRecords,
                                       " records in the depth window of ", scan.name)});
        ++w.NDEPTH;
        w.row_depths.push_back(depth);
        if (w.first_position == 0) {
          w.first_position = static_cast<int32_t>(std::min<int64_t>(position, INT32_MAX));
          w.first_offset = record.offset;
          w.first_line = record.line;
        } else if (disorder_line == 0 && (position != last_position + 1 || depth < last_depth)) {
          disorder_line = record.line;
        }
        last_position = position;
        last_depth = depth;
        first = std::min(first, depth);
        last = std::max(last, depth);
      }
    }
  }
  // A read error is no end of the file: the window may lie beyond it.
  if (!ended && scan.records.error() != 0) return read_error(scan);
  w.first_depth = first;
  w.last_depth = last;
  w.step = w.NDEPTH > 1 ? (last - first) / static_cast<float>(w.NDEPTH - 1) : 0.0f;

  console << '\n' << " Actual depth increment = " << format_f(w.step, 6, 4) << " (m)\n";
  if (!(w.step >= 0.0001f)) {
    Stop stop;
    // No record at all: say where the file's depths lie, so that the window
    // can be set again.
    if (w.NDEPTH == 0) {
      std::string file_depths = depths_read == 0 ? "it holds no readable depth"
                                                 : free_form("its depths run from ", file_first,
                                                             " to ", file_last, " m");
      file_depths.erase(0, file_depths.find_first_not_of(' '));
      const char* reversed = ZMIN > ZMAX ? " (its top lies below its bottom)" : "";
      stop.lines = {free_form("**** No record of ", scan.name, " lies in the depth window ", ZMIN,
                              " to ", ZMAX, " m", reversed, "; ", file_depths)};
    }
    stop.report_lines = {"", free_form("Actual depth increment too small"),
                         free_form("*** STOP called from CORVANTA17_INTERFACE ***")};
    return stop;
  }
  // Rows are placed by position, so the window's records must follow one
  // another in increasing depth, or the image would be upside down or torn.
  if (disorder_line != 0)
    return input_stop({free_form("**** Depths must increase inside the depth window in ",
                                 line_ref(scan, disorder_line))});
  return w;
}

namespace {

// Red, green and blue of a colour text such as "255.128.0"; only its first
// 11 characters count. False unless three numbers can be read.
bool colour_cell(std::string_view text, float rgb[3]) {
  const size_t n = std::min<size_t>(text.size(), 11);
  size_t start = 0;
  for (int c = 0; c < 3; ++c) {
    size_t end = start;
    while (end < n && text[end] != '.') ++end;
    if (end == start || !parse_real(text.substr(start, end - start), rgb[c])) return false;
    if (end == n) return c == 2;
    start = end + 1;
  }
  return true;
}

}  // namespace

namespace {

// What reading one record into its row found.
struct RowReading {
  int64_t missing = 0;         // cells taken as missing
  int32_t first_missing = 0;   // the first of them (column of the image, from 1)
  bool depth_differs = false;  // from the depth pass's: the file changed
  int64_t values = 0;          // values held, when more than the column count
};

// Reads one window record into its image row. Missing values keep the
// null value the row already holds.
RowReading load_row(const RecordReader::Record& record, float depth, int32_t count, bool colour,
                    int channel, float* row) {
  RowReading reading;
  const auto miss = [&](int32_t j, int64_t cells) {
    if (reading.missing == 0) reading.first_missing = j + 1;
    reading.missing += cells;
  };
  RecordItems items(record.text);
  std::string_view item;
  items.next(item);  // the depth, only to tell that the row is the one found before
  float read_depth = 0.0f;
  reading.depth_differs = !parse_real(item, read_depth) || read_depth != depth;
  int32_t j = 0;
  for (; j < count && items.next(item); ++j) {
    if (item.empty()) continue;  // an empty cell is a missing value as written
    float value = kNullValue;
    bool read = true;
    if (colour) {
      float rgb[3];
      if (channel < 0) continue;  // no channel selected: nothing is stored
      read = colour_cell(item, rgb);
      if (read)
        value = channel < 3 ? rgb[channel]
                            : std::sqrt(rgb[0] * rgb[0] + rgb[1] * rgb[1] + rgb[2] * rgb[2]);
    } else {
      read = parse_real(item, value);
    }
    // One bad cell costs that cell only. NaN and infinities are no
    // amplitudes either (the engine would take them as missing too).
    if (read && std::isfinite(value)) {
      row[j] = value;
    } else {
      miss(j, 1);
    }
  }
  // A record cut short: the cells it lacks stay null. One that ends in a
  // comma left its last cells empty as written, unless the file cuts it off
  // without its line end.
  if (j < count && (!colour || channel >= 0)) {
    const size_t end = record.text.find_last_not_of(" \t\r");
    if (!record.line_ended || end == std::string_view::npos || record.text[end] != ',')
      miss(j, count - j);
  }
  // Values beyond the column count are ignored, but counted, up to the last
  // one that is not empty.
  if (j == count) {
    int64_t n = count;
    while (items.next(item)) {
      ++n;
      if (!item.empty()) reading.values = n;
    }
  }
  return reading;
}

}  // namespace

OrStop<LoadedRows> LOAD_SCAN_ROWS(ScanFile& scan, const ScanLayout& layout,
                                  const ScanWindow& window, int32_t ICOLOR, char CHANNEL,
                                  std::span<float> src) {
  const size_t stride = static_cast<size_t>(layout.row_length);
  const int32_t count = layout.column_count;
  if (count > layout.row_length ||
      src.size() < stride * static_cast<size_t>(kFillerRows + std::max(window.NDEPTH, 0)))
    throw std::invalid_argument("LOAD_SCAN_ROWS: source image smaller than the window");
  if (window.row_depths.size() != static_cast<size_t>(std::max(window.NDEPTH, 0)))
    throw std::invalid_argument("LOAD_SCAN_ROWS: no depth for each row of the window");
  const bool colour = ICOLOR == 1;
  const int channel = CHANNEL == 'R' ? 0 : CHANNEL == 'G' ? 1 : CHANNEL == 'B' ? 2 : CHANNEL == 'A' ? 3 : -1;

  // The records come in blocks of whole lines; in a block, each record that
  // is not blank is the next row, and the rows are read in parallel. What
  // they find is taken in row order.
  constexpr size_t kBlock = 1 << 14;
  LoadedRows loaded;
  std::vector<RecordReader::Record> block;
  std::vector<RecordReader::Record> rows;
  std::vector<RowReading> readings;
  scan.records.seek(window.first_offset, window.first_line);
  while (loaded.rows < window.NDEPTH && scan.records.next_records(kBlock, block)) {
    rows.clear();
    for (const RecordReader::Record& record : block) {
      if (loaded.rows + static_cast<int64_t>(rows.size()) == window.NDEPTH) break;
      RecordItems items(record.text);
      std::string_view item;
      if (items.next(item)) rows.push_back(record);  // blank records are passed over
    }
    readings.assign(rows.size(), RowReading{});
    const int32_t first = loaded.rows;
    const auto load = [&](int32_t k) {
      const size_t r = static_cast<size_t>(first + k);
      float* row = src.data() + stride * (kFillerRows + r);
      readings[size_t(k)] =
          load_row(rows[size_t(k)], window.row_depths[r], count, colour, channel, row);
    };
    // Records differ in length and form, so they go in small runs.
    if (!parallel_range_dynamic(0, static_cast<int32_t>(rows.size()) - 1, 16, load))
      throw std::bad_alloc();
    for (size_t k = 0; k < rows.size(); ++k) {
      const RowReading& reading = readings[k];
      if (reading.depth_differs)
        return scan_not_read(free_form(
            "**** Scan file ", scan.name, " changed while it was read: line ", rows[k].line,
            ", row ", first + static_cast<int64_t>(k) + 1, " of its depth window, no longer holds "
            "the depth ", window.row_depths[size_t(first) + k], " m found before"));
      if (reading.missing != 0) {
        if (loaded.missing_cells == 0) {
          loaded.first_missing_line = rows[k].line;
          loaded.first_missing_column = reading.first_missing;
        }
        loaded.missing_cells += reading.missing;
      }
      if (reading.values != 0 && loaded.long_records++ == 0) {
        loaded.first_long_line = rows[k].line;
        loaded.first_long_values = reading.values;
      }
    }
    loaded.rows += static_cast<int32_t>(rows.size());
  }
  if (loaded.rows < window.NDEPTH) {
    if (scan.records.error() != 0)
      return read_error(scan, ", row " + std::to_string(loaded.rows + 1) + " of its depth window");
    return scan_not_read(free_form("**** Scan file ", scan.name, " changed while it was read: it "
                                   "ends after line ", scan.records.line(), ", before row ",
                                   loaded.rows + 1, " of the ", window.NDEPTH,
                                   " rows of its depth window"));
  }
  return loaded;
}

void print_loading_warnings(std::ostream& warnings, const ScanFile& scan, const ScanLayout& layout,
                            const LoadedRows& loaded) {
  if (loaded.missing_cells != 0)
    warnings << free_form("**** Warning: ", loaded.missing_cells,
                          loaded.missing_cells == 1 ? " cell" : " cells",
                          " of the depth window in ", scan.name, " cannot be read as numbers and ",
                          loaded.missing_cells == 1 ? "is" : "are",
                          " taken as missing; the first in line ", loaded.first_missing_line,
                          ", column ", loaded.first_missing_column)
             << '\n';
  if (loaded.long_records != 0)
    warnings << free_form("**** Warning: ", loaded.long_records,
                          loaded.long_records == 1 ? " record" : " records",
                          " of the depth window in ", scan.name,
                          loaded.long_records == 1 ? " holds" : " hold", " more than the ",
                          layout.column_count, " values of line ", kFirstDataLine,
                          ", and the values beyond are ignored; the first in line ",
                          loaded.first_long_line, ", with ", loaded.first_long_values)
             << '\n';
}

}  // namespace corvanta
