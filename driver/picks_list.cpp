/*
 * Builds the comma-separated picks list of a picking run. The run code picks one of two formats,
 * and each format has its own two header records. Each engine row of nine floats becomes one
 * record through a fixed-width formatter, and ResultWriter collects the lines until commit()
 * decides the outcome.
 */
#include <string>

#include "common/fortran_format.h"
#include "common/free_form_line.h"
#include "common/rounding.h"
#include "driver/result_file.h"
#include "driver/result_writer.h"
#include "driver/run_parameters.h"

namespace corvanta {

std::string sinusoid_pick_record(std::span<const float, 9> v) {
  // The record is 4 F8 fields, a one-wide index, 4 E13 fields and 8 commas, so 32 + 1 + 52 + 8 =
  // 93 characters. The engine gives aperture in metres, so v[7] is multiplied by 1000 to match the
  // "mm" header; a v[7] of 0.0025 is written as 2.50.
  return format_f(v[0], 8, 3) + ',' + format_f(v[1], 8, 2) + ',' + format_f(v[2], 8, 2) + ',' +
         format_f(v[7] * 1000.0f, 8, 2) + ',' + format_i(nint_sat(v[3]), 1) + ',' +
         format_e(v[4], 13, 6) + ',' + format_e(v[5], 13, 6) + ',' + format_e(v[6], 13, 6) + ',' +
         format_e(v[8], 13, 6);
}

std::string breakout_pick_record(std::span<const float, 9> v) {
  // The record is 5 F8 fields, the index, one E13 field and 6 commas, so 40 + 1 + 13 + 6 = 60
  // characters. Slots 7 and 8 of the row are not written here.
  return format_f(v[0], 8, 3) + ',' + format_f(v[1], 8, 2) + ',' + format_f(v[2], 8, 2) + ',' +
         format_f(v[5], 8, 2) + ',' + format_f(v[6], 8, 2) + ',' + format_i(nint_sat(v[3]), 1) +
         ',' + format_e(v[4], 13, 6);
}

WriteOutcome write_picks_list(const std::string& name, int32_t run_code,
                              std::span<const float> dest, int32_t count) {
  constexpr size_t kValues = 9;
  // Comparing with dest.size() / 9 avoids the overflow that count * 9 could cause. A dest of 20
  // floats holds 2 whole rows, so a count of 3 is refused and no file is opened.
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
    // Row i starts at float i * 9; the check above keeps every subspan of nine values inside dest.
    const std::span<const float, kValues> row = dest.subspan(i * kValues).first<kValues>();
    out.line(sinusoid ? sinusoid_pick_record(row) : breakout_pick_record(row));
  }
  return out.commit();
}

}  // namespace corvanta
