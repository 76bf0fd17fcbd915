#pragma once
// What the transform tests share: the two table families behind one call,
// reproducible random lines and the float tolerance for a length.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/hartley_fft.h"
#include "engine/modules/engine_state.h"

namespace corvanta::testing {

using Line = std::vector<std::complex<float>>;

enum class Family { kFht, kHartley };

inline std::string family_name(Family f) { return f == Family::kFht ? "FHT_FFT" : "HARTLEY_FFT"; }

// The building transform of a family.
inline void transform(Family f, EngineState& S, int32_t N, std::span<std::complex<float>> line,
                      int32_t mode) {
  if (f == Family::kFht)
    FHT_FFT(S, N, N, line, mode);
  else
    HARTLEY_FFT(S, N, line, mode);
}

// Values uniform in [-1, 1), the same on every platform.
inline Line random_line(int32_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Line line(static_cast<size_t>(n));
  for (auto& v : line) {
    const float re = float(gen() / 2147483648.0 - 1.0);
    const float im = float(gen() / 2147483648.0 - 1.0);
    v = {re, im};
  }
  return line;
}

inline std::vector<std::complex<double>> widen(const Line& line) {
  return std::vector<std::complex<double>>(line.begin(), line.end());
}

// Rounding error of a radix-2 transform grows at most linearly with the
// number of stages: allow a few float epsilons per stage, relative to the
// size of the values involved.
inline double tolerance(int32_t N, double scale) {
  const double stages = std::log2(double(N));
  return 2.0 * stages * std::numeric_limits<float>::epsilon() * scale;
}

inline bool same_bytes(const Line& a, const Line& b) {
  return a.size() == b.size() &&
         std::memcmp(a.data(), b.data(), a.size() * sizeof(std::complex<float>)) == 0;
}

// One call's engine state; the depth tables it builds are released after.
class TransformTest : public ::testing::Test {
 protected:
  void TearDown() override { release_fht_tables(S); }
  RunListing listing;
  EngineState S{listing};
};

inline double max_abs(const std::vector<std::complex<double>>& v) {
  double m = 0.0;
  for (const auto& x : v) m = std::max(m, std::abs(x));
  return m;
}

}  // namespace corvanta::testing
