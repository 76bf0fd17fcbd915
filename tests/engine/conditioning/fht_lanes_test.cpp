// The transforms that work on several values at a time must give the bytes
// of the one-value-at-a-time transform they replace, for every length, mode
// and number of lines, and for values of any size and sign.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/conditioning/fht_core.h"
#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/hartley_fft.h"
#include "engine/modules/module_variables.h"
#include "tests/engine/conditioning/previous_fht.h"
#include "tests/engine/conditioning/transform_lines.h"

namespace corvanta {
namespace {

using testing::Family;
using testing::Line;

constexpr int32_t kModes[] = {-3, -2, -1, 0, 1, 2, 7};

// Lines whose values span many magnitudes, both signs, zeros of both signs
// and subnormals, so that any change in the order of an operation shows.
std::vector<Line> awkward_lines(int32_t N, int32_t count, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-30, 30);
  std::uniform_int_distribution<int> kind(0, 19);
  auto value = [&] {
    switch (kind(gen)) {
      case 0: return 0.0f;
      case 1: return -0.0f;
      case 2: return std::numeric_limits<float>::denorm_min() * float(1 + kind(gen));
      default: return std::ldexp(mantissa(gen), exponent(gen));
    }
  };
  std::vector<Line> lines(static_cast<size_t>(count), Line(static_cast<size_t>(N)));
  for (Line& line : lines)
    for (auto& v : line) v = {value(), value()};
  return lines;
}

// The previous transform over the module tables the routine under test built.
void previous(Family f, const EngineState& S, int32_t N, Line& line, int32_t mode) {
  const int32_t L = int32_t(std::lround(std::log2(double(N))));
  const testing::previous::Tables t =
      f == Family::kFht
          ? testing::previous::Tables{S.FHT_NSQ, MODULE_FHT_mp_A9, MODULE_FHT_mp_T9,
                                      MODULE_FHT_mp_S9}
          : testing::previous::Tables{S.HARTLEY_NSQ, MODULE_HARTLEY_mp_A9, MODULE_HARTLEY_mp_T9,
                                      MODULE_HARTLEY_mp_S9};
  testing::previous::transform_line(t, N, L, line, mode);
}

std::string where(Family f, int32_t N, int32_t mode, size_t lines, size_t line, size_t i) {
  return testing::family_name(f) + " N=" + std::to_string(N) + " MODE=" + std::to_string(mode) +
         " of " + std::to_string(lines) + " lines: line " + std::to_string(line) + " value " +
         std::to_string(i);
}

void expect_same_bytes(const std::vector<Line>& got, const std::vector<Line>& want, Family f,
                       int32_t N, int32_t mode) {
  for (size_t l = 0; l < got.size(); ++l)
    for (size_t i = 0; i < got[l].size(); ++i)
      if (std::memcmp(&got[l][i], &want[l][i], sizeof(got[l][i])) != 0) {
        ADD_FAILURE() << where(f, N, mode, got.size(), l, i) << ": " << got[l][i] << " instead of "
                      << want[l][i];
        return;
      }
}

using LaneTransforms = testing::TransformTest;

TEST_F(LaneTransforms, OneLineGivesThePreviousBytes) {
  for (Family f : {Family::kFht, Family::kHartley})
    for (int32_t N = 4; N <= 131072; N *= 2)
      for (int32_t mode : kModes) {
        std::vector<Line> lines = awkward_lines(N, 1, uint32_t(N + 7 * mode + 100));
        std::vector<Line> want = lines;
        testing::transform(f, S, N, lines[0], mode);
        previous(f, S, N, want[0], mode);
        expect_same_bytes(lines, want, f, N, mode);
      }
}

TEST_F(LaneTransforms, LinesTogetherGiveThePreviousBytes) {
  struct Case {
    int32_t longest;
    std::vector<int32_t> counts;
  };
  // Every remainder beside whole groups of eight on the usual lengths;
  // a few counts on the long ones, where the stages run piece by piece.
  const Case cases[] = {{2048, {1, 2, 3, 5, 8, 9, 10, 11, 16, 23}}, {262144, {1, 3, 8}}};
  int32_t shortest = 4;
  for (const Case& c : cases) {
    for (Family f : {Family::kFht, Family::kHartley})
      for (int32_t N = shortest; N <= c.longest; N *= 2) {
        if (f == Family::kHartley && N > kHartleyMaxLength) continue;
        Line first(static_cast<size_t>(N));
        testing::transform(f, S, N, first, 0);  // builds the tables
        for (int32_t count : c.counts)
          for (int32_t mode : kModes) {
            std::vector<Line> lines = awkward_lines(N, count, uint32_t(N * 31 + count * 7 + mode));
            std::vector<Line> want = lines;
            std::vector<std::complex<float>*> ptrs;
            for (Line& l : lines) ptrs.push_back(l.data());
            if (f == Family::kFht)
              fht_fft_lines(S, N, ptrs, mode);
            else
              EXPECT_TRUE(hartley_transform_lines(S, N, ptrs, mode));
            for (Line& l : want) previous(f, S, N, l, mode);
            expect_same_bytes(lines, want, f, N, mode);
          }
      }
    shortest = c.longest * 2;
  }
}

// The core alone on eight lines side by side is MODE 1 without its loading
// and unloading: with no imaginary parts, MODE 1 takes each real part as it
// is, and its result divided by sqrt(N) is the previous transform's.
TEST_F(LaneTransforms, CoreOfLinesSideBySideGivesThePreviousBytes) {
  FhtLineWork work;  // serves the lines longer than the stack holds
  for (int32_t N = 16; N <= 8192; N *= 2) {
    Line first(static_cast<size_t>(N));
    testing::transform(Family::kHartley, S, N, first, 0);  // builds the tables
    std::vector<Line> want = awkward_lines(N, 8, uint32_t(N + 3));
    std::vector<float> in(8 * size_t(N)), out(8 * size_t(N));
    for (size_t j = 0; j < 8; ++j)
      for (size_t i = 0; i < size_t(N); ++i) {
        want[j][i] = {want[j][i].real(), 0.0f};
        in[8 * i + j] = want[j][i].real();
      }
    ASSERT_TRUE(hartley_core_lanes(S, N, in.data(), out.data(), &work));
    std::vector<Line> got(8, Line(static_cast<size_t>(N)));
    const float s = std::sqrt(static_cast<float>(N));
    for (size_t j = 0; j < 8; ++j)
      for (size_t i = 0; i < size_t(N); ++i) got[j][i] = {out[8 * i + j] / s, 0.0f};
    for (Line& l : want) previous(Family::kHartley, S, N, l, 1);
    expect_same_bytes(got, want, Family::kHartley, N, 1);
  }
  // Tables for another length, or a length without the staged tables.
  std::vector<float> in(8 * 64), out(8 * 64, 7.0f);
  EXPECT_FALSE(hartley_core_lanes(S, 64, in.data(), out.data()));
  Line eight(8);
  testing::transform(Family::kHartley, S, 8, eight, 0);
  EXPECT_FALSE(hartley_core_lanes(S, 8, in.data(), out.data()));
  EXPECT_EQ(out[0], 7.0f);
}

// The lines entry points build the depth tables when they must, as FHT_FFT
// does, and leave lines of other lengths alone.
TEST_F(LaneTransforms, LinesBuildTheirTablesAndRefuseOtherLengths) {
  std::vector<Line> lines = awkward_lines(64, 3, 5);
  std::vector<Line> want = lines;
  std::vector<std::complex<float>*> ptrs;
  for (Line& l : lines) ptrs.push_back(l.data());
  fht_fft_lines(S, 64, ptrs, -2);
  EXPECT_EQ(S.FHT_BUILT_N, 64);
  for (Line& l : want) previous(Family::kFht, S, 64, l, -2);
  expect_same_bytes(lines, want, Family::kFht, 64, -2);

  // No azimuth tables built for 64: nothing happens.
  const std::vector<Line> before = lines;
  EXPECT_FALSE(hartley_transform_lines(S, 64, ptrs, -2));
  expect_same_bytes(lines, before, Family::kHartley, 64, -2);
  fht_fft_lines(S, 48, ptrs, -2);
  expect_same_bytes(lines, before, Family::kFht, 48, -2);
}

// A thread keeps one work store for all its lines: it serves lines of any
// length, mode and count in turn, growing and then left larger than a line
// needs, and holding the last line's values; every line still gets the
// previous transform's bytes, and the entry points of both families take it.
TEST_F(LaneTransforms, KeptWorkServesLinesOfEveryLengthInTurn) {
  FhtLineWork work;
  for (const Family f : {Family::kFht, Family::kHartley})
    for (const int32_t N : {65536, 64, 131072, 8192, 16, 32768, 4}) {
      Line first(static_cast<size_t>(N));
      testing::transform(f, S, N, first, 0);  // builds the tables
      for (const int32_t count : {1, 3, 8})
        for (const int32_t mode : {-3, -2, -1, 1, 2}) {
          std::vector<Line> lines = awkward_lines(N, count, uint32_t(N * 13 + count * 5 + mode));
          std::vector<Line> want = lines;
          std::vector<std::complex<float>*> ptrs;
          for (Line& l : lines) ptrs.push_back(l.data());
          if (f == Family::kFht && count == 1)
            FHT_FFT(S, N, N, lines[0], mode, &work);
          else if (f == Family::kFht)
            fht_fft_lines(S, N, ptrs, mode, &work);
          else if (count == 1)
            EXPECT_TRUE(HARTLEY_TRANSFORM(S, N, lines[0], mode, &work));
          else
            EXPECT_TRUE(hartley_transform_lines(S, N, ptrs, mode, &work));
          for (Line& l : want) previous(f, S, N, l, mode);
          expect_same_bytes(lines, want, f, N, mode);
        }
    }
}

}  // namespace
}  // namespace corvanta
