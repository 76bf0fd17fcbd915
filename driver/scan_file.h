#pragma once
// Reading one run's image export (.wai and .wax grey, .wag colour): two
// header records, then one record per depth with the depth and one value per
// azimuth column. The file is read twice: a pass over the depth column that
// finds the run's depth window, then LOAD_SCAN_ROWS for the window's rows.

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/record_reader.h"
#include "driver/stop.h"

namespace corvanta {

// Filler rows above (and below) the data rows of the source image.
inline constexpr int32_t kFillerRows = 200;
inline constexpr float kNullValue = -999.0f;

// What the first data record says about the columns.
struct ScanLayout {
  int32_t column_count = 0;  // iSrcNbCol
  int32_t LX = 0;            // power of two near the column count
  int32_t row_length = 0;    // iSrcNbAllocCol: the larger of the two
};

// The run's depth window as the depth pass found it.
struct ScanWindow {
  int32_t NDEPTH = 0;          // records with ZMIN <= depth <= ZMAX
  int32_t first_position = 0;  // the first of them, counting data records from 1
  float first_depth = 0.0f;    // fTopDepth; replaces ZMIN for the rest of the run
  float last_depth = 0.0f;     // fBotDepth; replaces ZMAX
  float step = 0.0f;           // fSmpRate
  int64_t first_offset = 0;    // where the first window record starts in the file
  int64_t first_line = 0;      // and its line number
  int64_t unusable_depth_line = 0;  // the line whose depth ended the pass early, or 0
  // The file's last record, cut short and lying outside the window, which
  // the pass warned about; or 0.
  int64_t cut_line = 0;
  // The depth of each window record in turn: the loader's rows must have
  // them, or the file changed in between.
  std::vector<float> row_depths;

  bool warned() const { return unusable_depth_line != 0 || cut_line != 0; }
};

// An open scan file; it stays open for the run.
struct ScanFile {
  std::string name;
  RecordReader records;
  int64_t data_offset = 0;  // start of the first data record (record 3)
};

// Opens the scan file; a missing or unreadable file stops the program at
// once, without waiting for Enter.
OrStop<ScanFile> open_scan_file(const std::string& name);

// The scan file's console lines: a line of dashes, the scan and parameter
// file names, and the blanking file's name when it holds intervals.
void print_scan_file_lines(std::ostream& console, const std::string& scan_file,
                           const std::string& parameter_file,
                           const std::optional<std::string>& blanking_file);

// Number of columns that a data record holds: its items after the depth, up
// to the last one that is not empty.
int32_t column_count_of(std::string_view record);

// 2 to the power of log10(columns)/0.30103 rounded to the nearest integer;
// 0 when that power is out of range.
int32_t transform_length(int32_t column_count);

// Skips the two header records and takes the column count from the first
// data record. Stops when there is no data record or it holds fewer than two
// columns. A read error fails the run (a run_only stop), here and in the
// two passes below.
OrStop<ScanLayout> read_scan_layout(ScanFile& scan);

// The pass over the depth column: finds the window [ZMIN, ZMAX], prints an
// empty line and the actual depth increment, and stops when the increment is
// below 0.0001 m or the window's depths decrease or are interrupted by
// records outside it. A depth that cannot be read ends the pass with a
// warning on `warnings`, and so does a last record cut short (without its
// line end, holding fewer values than the column count) outside the window.
// Call after read_scan_layout.
OrStop<ScanWindow> scan_depth_pass(ScanFile& scan, const ScanLayout& layout, float ZMIN,
                                   float ZMAX, std::ostream& console, std::ostream& warnings);

struct LoadedRows {
  int32_t rows = 0;  // window rows read: all of them
  // Cells taken as missing because they cannot be read as numbers, are not
  // finite, or are cut off a short record; where the first of them lies
  // (line of the file, column of the image, both from 1).
  int64_t missing_cells = 0;
  int64_t first_missing_line = 0;
  int32_t first_missing_column = 0;
  // Records holding more values than the column count, whose values beyond
  // it are ignored; the first of them (line) and its number of values.
  int64_t long_records = 0;
  int64_t first_long_line = 0;
  int64_t first_long_values = 0;

  bool warned() const { return missing_cells != 0 || long_records != 0; }
};

// Fills rows kFillerRows + 1 to kFillerRows + NDEPTH of `src` (row stride
// `layout.row_length`, already holding the null value) with the window's
// records, columns 1 to the column count. Empty cells keep the null value.
// Colour scans (ICOLOR 1) store the channel CHANNEL ('R', 'G', 'B' or 'A' =
// sqrt(R*R+G*G+B*B)) of each "red.green.blue" text; any other letter stores
// nothing. A cell that cannot be read as a number (or colour), or reads as
// NaN or an infinity, keeps the null value, and so do the cells missing from
// a record cut short; reading goes on, and LoadedRows counts them, and the
// records holding more values than the column count. A read error, or rows
// that are missing or whose depths are not the depth pass's (the file
// changed in between), fail the run (a run_only stop).
// Throws std::invalid_argument when `src` is smaller than
// row_length x (kFillerRows + NDEPTH) values, or the window holds no depth
// for each row.
OrStop<LoadedRows> LOAD_SCAN_ROWS(ScanFile& scan, const ScanLayout& layout,
                                  const ScanWindow& window, int32_t ICOLOR, char CHANNEL,
                                  std::span<float> src);

// The warnings of a run about its rows, one of each kind: cells taken as
// missing (the file, the first such cell and their number), records holding
// more values than the first (the file, the first such record and their
// number); nothing when there are none.
void print_loading_warnings(std::ostream& warnings, const ScanFile& scan, const ScanLayout& layout,
                            const LoadedRows& loaded);

}  // namespace corvanta
