/*
 * Writes a comma-separated image export: a name record "Depth,Ampl,...", a unit record "m"
 * followed by one empty field per column, then one record per row with the depth to four decimals
 * and one rounded value per column. Each value is the background with a slow 3 m sine, less a
 * Gaussian dip for each planted sinusoid, less a fixed contrast inside either breakout band, plus
 * noise. The noise state is one linear congruential sequence carried across all cells in row
 * order, so the same seed writes the same file. It returns false when the file cannot be opened,
 * written or closed.
 */
#include "tools/example_scan.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace corvanta::example {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBackground = 200.0;
constexpr double kEventContrast = 120.0;     // darker trace of a planted event
constexpr double kTraceHalfWidth = 0.008;    // m, Gaussian width of a trace
constexpr double kBreakoutContrast = 80.0;
constexpr double kNoise = 8.0;               // uniform in [-kNoise, kNoise]

// Difference of two azimuths folded into [0, 180].
double azimuth_distance(double a, double b) {
  // For 350 and 10 the difference is 340, folded to 20.
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

}  // namespace

bool write_example_scan(const std::string& path, const ExampleScan& scan) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::string record = "Depth";
  for (int32_t j = 0; j < scan.columns; ++j) record += ",Ampl";
  record += "\nm";
  record.append(static_cast<size_t>(scan.columns), ',');
  record += '\n';
  std::fputs(record.c_str(), f);

  uint64_t state = scan.seed;
  char cell[32];
  for (int64_t i = 0; i < scan.rows; ++i) {
    const double z = scan.first_depth + static_cast<double>(i) * scan.step;
    std::snprintf(cell, sizeof cell, "%.4f", z);
    record = cell;
    for (int32_t j = 0; j < scan.columns; ++j) {
      const double phi = 360.0 * j / scan.columns;
      double v = kBackground + 20.0 * std::sin(2.0 * kPi * (z - scan.first_depth) / 3.0);
      for (const PlantedSinusoid& s : scan.sinusoids) {
        // A plane of dip d crossing a hole of diameter D traces
        // z = centre + (D/2) tan(d) cos(phi - azimuth) on the unrolled wall.
        const double h = 0.5 * scan.diameter * std::tan(s.dip * kPi / 180.0);
        const double trace = s.depth + h * std::cos((phi - s.azimuth) * kPi / 180.0);
        const double u = (z - trace) / kTraceHalfWidth;
        v -= kEventContrast * std::exp(-u * u);
      }
      for (const PlantedBreakout& b : scan.breakouts) {
        // Both depth limits are inclusive.
        if (z < b.top || z > b.bottom) continue;
        // One band is centred on the azimuth and the other on azimuth + 180; the folding handles
        // centres past 360.
        if (azimuth_distance(phi, b.azimuth) <= 0.5 * b.width ||
            azimuth_distance(phi, b.azimuth + 180.0) <= 0.5 * b.width)
          v -= kBreakoutContrast;
      }
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
      v += kNoise * (2.0 * unit - 1.0);
      std::snprintf(cell, sizeof cell, ",%.0f", v);
      record += cell;
    }
    record += '\n';
    // Stops at the first failed write; ferror then reports it.
    if (std::fputs(record.c_str(), f) < 0) break;
  }
  const bool ok = !std::ferror(f);
  // The file is closed even after an error, and either failure gives false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace corvanta::example
