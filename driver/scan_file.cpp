#include "driver/scan_file.h"

#include <algorithm>
#include <limits>

#include "common/free_form_line.h"
#include "common/power_of_two.h"
#include "driver/record_items.h"
#include "driver/scan_file_reading.h"

namespace corvanta {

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

}  // namespace corvanta
