#pragma once
// A synthetic borehole image with known events, written as a grey-scale
// image export: planted sinusoids of given depth, dip and dip azimuth, a
// breakout pair half a turn apart, on a gently varying background with a
// little seeded noise. Used for the example batch, tests and benchmarks.

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::example {

struct PlantedSinusoid {
  double depth;    // m, where the trace crosses its mid-height
  double dip;      // deg
  double azimuth;  // deg, where the trace lies deepest (the dip direction)
};

struct PlantedBreakout {
  double top, bottom;  // m
  double azimuth;      // deg of the first band; the second lies 180 deg on
  double width;        // deg of each band
};

struct ExampleScan {
  int64_t rows = 2000;
  int32_t columns = 180;
  double first_depth = 1000.0;  // m
  double step = 0.0025;         // m
  double diameter = 0.216;      // m
  std::vector<PlantedSinusoid> sinusoids = {
      {1000.8, 30.0, 60.0}, {1001.9, 50.0, 150.0}, {1003.0, 60.0, 270.0}};
  std::vector<PlantedBreakout> breakouts = {{1003.9, 1004.4, 100.0, 20.0}};
  uint64_t seed = 12345;
};

// Writes the image export `path`; false when it cannot be written.
bool write_example_scan(const std::string& path, const ExampleScan& scan);

}  // namespace corvanta::example
