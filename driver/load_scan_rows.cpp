#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/free_form_line.h"
#include "common/free_form_reader.h"
#include "common/parallel_range.h"
#include "driver/record_items.h"
#include "driver/scan_file.h"
#include "driver/scan_file_reading.h"

namespace corvanta {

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

// How the cells of a record become the values of its row.
struct RowForm {
  int32_t count = 0;  // the column count
  bool colour = false;
  int channel = -1;  // colour scans: 0 red, 1 green, 2 blue, 3 sqrt(R*R+G*G+B*B); -1 none
};

RowForm row_form(const ScanLayout& layout, int32_t ICOLOR, char CHANNEL) {
  const int channel = CHANNEL == 'R'   ? 0
                      : CHANNEL == 'G' ? 1
                      : CHANNEL == 'B' ? 2
                      : CHANNEL == 'A' ? 3
                                       : -1;
  return {layout.column_count, ICOLOR == 1, channel};
}

// One cell's value: a number, or a colour scan's channel of its colour
// text. False when it cannot be read, and for NaN and infinities, which are
// no amplitudes either (the engine would take them as missing too).
bool read_cell(std::string_view item, const RowForm& form, float& value) {
  bool read = false;
  if (form.colour) {
    float rgb[3];
    read = colour_cell(item, rgb);
    if (read)
      value = form.channel < 3 ? rgb[form.channel]
                               : std::sqrt(rgb[0] * rgb[0] + rgb[1] * rgb[1] + rgb[2] * rgb[2]);
  } else {
    read = parse_real(item, value);
  }
  return read && std::isfinite(value);
}

// Whether a record that holds fewer cells than the column count lacks the
// others: one that ends in a comma left its last cells empty as written,
// unless the file cuts it off without its line end.
bool lacks_cells(const RecordReader::Record& record) {
  const size_t end = record.text.find_last_not_of(" \t\r");
  return !record.line_ended || end == std::string_view::npos || record.text[end] != ',';
}

// What reading one record into its row found.
struct RowReading {
  int64_t missing = 0;         // cells taken as missing
  int32_t first_missing = 0;   // the first of them (column of the image, from 1)
  bool depth_differs = false;  // from the depth pass's: the file changed
  int64_t values = 0;          // values held, when more than the column count
};

// Reads one window record into its image row. Missing values keep the
// null value the row already holds; one bad cell costs that cell only.
RowReading load_row(const RecordReader::Record& record, float depth, const RowForm& form,
                    float* row) {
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
  for (; j < form.count && items.next(item); ++j) {
    // An empty cell is a missing value as written; with no channel
    // selected, nothing is stored.
    if (item.empty() || (form.colour && form.channel < 0)) continue;
    float value = kNullValue;
    if (read_cell(item, form, value))
      row[j] = value;
    else
      miss(j, 1);
  }
  // A record cut short: the cells it lacks stay null.
  if (j < form.count && (!form.colour || form.channel >= 0) && lacks_cells(record))
    miss(j, form.count - j);
  // Values beyond the column count are ignored, but counted, up to the last
  // one that is not empty.
  if (j == form.count) {
    int64_t n = form.count;
    while (items.next(item)) {
      ++n;
      if (!item.empty()) reading.values = n;
    }
  }
  return reading;
}

// The records of a block that are the window's next rows: those that are
// not blank, up to the rows the window still lacks.
void next_rows(const std::vector<RecordReader::Record>& block, int32_t wanted,
               std::vector<RecordReader::Record>& rows) {
  rows.clear();
  for (const RecordReader::Record& record : block) {
    if (static_cast<int64_t>(rows.size()) == wanted) break;
    RecordItems items(record.text);
    std::string_view item;
    if (items.next(item)) rows.push_back(record);  // blank records are passed over
  }
}

// Takes what the rows of a block found, in row order: a row whose depth is
// not the depth pass's fails the run; cells taken as missing and records
// holding values beyond the column count are counted, and the first of each
// kept.
std::optional<Stop> take_readings(const ScanFile& scan, const ScanWindow& window,
                                  const std::vector<RecordReader::Record>& rows,
                                  const std::vector<RowReading>& readings, LoadedRows& loaded) {
  const int32_t first = loaded.rows;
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
  return std::nullopt;
}

// The file ended, or failed, before the window's last row.
Stop rows_missing(const ScanFile& scan, const ScanWindow& window, const LoadedRows& loaded) {
  if (scan.records.error() != 0)
    return read_error(scan, ", row " + std::to_string(loaded.rows + 1) + " of its depth window");
  return scan_not_read(free_form("**** Scan file ", scan.name, " changed while it was read: it "
                                 "ends after line ", scan.records.line(), ", before row ",
                                 loaded.rows + 1, " of the ", window.NDEPTH,
                                 " rows of its depth window"));
}

}  // namespace

OrStop<LoadedRows> LOAD_SCAN_ROWS(ScanFile& scan, const ScanLayout& layout,
                                  const ScanWindow& window, int32_t ICOLOR, char CHANNEL,
                                  std::span<float> src) {
  const size_t stride = static_cast<size_t>(layout.row_length);
  if (layout.column_count > layout.row_length ||
      src.size() < stride * static_cast<size_t>(kFillerRows + std::max(window.NDEPTH, 0)))
    throw std::invalid_argument("LOAD_SCAN_ROWS: source image smaller than the window");
  if (window.row_depths.size() != static_cast<size_t>(std::max(window.NDEPTH, 0)))
    throw std::invalid_argument("LOAD_SCAN_ROWS: no depth for each row of the window");
  const RowForm form = row_form(layout, ICOLOR, CHANNEL);

  // The records come in blocks of whole lines; the rows of a block are read
  // in parallel, and what they find is taken in row order.
  LoadedRows loaded;
  std::vector<RecordReader::Record> block;
  std::vector<RecordReader::Record> rows;
  std::vector<RowReading> readings;
  scan.records.seek(window.first_offset, window.first_line);
  while (loaded.rows < window.NDEPTH && scan.records.next_records(kRecordBlock, block)) {
    next_rows(block, window.NDEPTH - loaded.rows, rows);
    readings.assign(rows.size(), RowReading{});
    const int32_t first = loaded.rows;
    const auto load = [&](int32_t k) {
      const size_t r = static_cast<size_t>(first + k);
      float* row = src.data() + stride * (kFillerRows + r);
      readings[size_t(k)] = load_row(rows[size_t(k)], window.row_depths[r], form, row);
    };
    // Records differ in length and form, so they go in small runs.
    if (!parallel_range_dynamic(0, static_cast<int32_t>(rows.size()) - 1, 16, load))
      throw std::bad_alloc();
    if (std::optional<Stop> stop = take_readings(scan, window, rows, readings, loaded))
      return std::move(*stop);
  }
  if (loaded.rows < window.NDEPTH) return rows_missing(scan, window, loaded);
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
