#pragma once
// A run record with its two images, filled the way the driver fills them,
// for tests that call the engine. The standard image: 401 data rows from
// 1000 m to 1001 m every 2.5 mm between 200 filler rows above and below,
// 360 azimuth columns over a full turn, a 0.2 m hole, null value -999.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/modules/scan_run_params.h"

namespace corvanta::testing {

struct StandardRun {
  ScanRunParams params{};
  float THICK = 0.0f;
  float APPMAX = 0.04f;
  std::vector<float> src;
  std::vector<float> dest;
  int32_t IERR = -12345;

  // iseq: run code. Picking runs get a destination of 9 values by
  // `pick_rows`; filter runs one of `filter_cols` values by every data row.
  explicit StandardRun(int32_t iseq, int32_t data_rows = 401, int32_t cols = 360,
                       int32_t filter_cols = 256, int32_t pick_rows = 200);

  // Source cell of data row `row` (1-based within the data) and column `col`.
  float& data(int32_t col, int32_t row);
  // Seeded noise in every data cell, uniform in [-amplitude, amplitude].
  void fill_noise(uint64_t seed, float amplitude = 100.0f);
  // Resizes the destination to rows x cols and records the extents.
  void set_dest(int32_t rows, int32_t cols);
};

void set_record_text(char (&field)[260], int32_t& length, const std::string& text);

}  // namespace corvanta::testing
