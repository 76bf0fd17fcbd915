// Background removal against a direct calculation: every median taken
// afresh by a full sort of its window, nothing carried from one window to
// the next.

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "engine/conditioning/read_scan_stages.h"

namespace corvanta {
namespace {

constexpr float kNull = -999.0f;

bool missing(float v) { return !std::isfinite(v) || std::round(v) == -999.0f; }

float median_of(std::vector<float> v) {
  std::sort(v.begin(), v.end(), std::greater<>());
  const size_t c = v.size();
  return c % 2 == 1 ? v[c / 2] : (v[c / 2 - 1] + v[c / 2]) / 2.0f;
}

// A small image with many ties and every kind of missing sample: nulls,
// values that round to the null value, NaN and infinities, a row with no
// sample and rows with one. Values just outside the null band are data.
struct Image {
  static constexpr int32_t kTail = 2;
  int32_t rows, width, nbcol;
  std::vector<float> cells;

  Image(int32_t rows, int32_t width, uint32_t seed)
      : rows(rows), width(width), nbcol(width + 3),
        cells(size_t(rows + 2 * kTail) * size_t(width + 3), kNull) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> value(0, 5), kind(0, 19);
    const float odd[] = {kNull, -998.6f, std::nanf(""), std::numeric_limits<float>::infinity(),
                         -999.6f, -998.4f};
    for (int32_t r = 1; r <= rows; ++r)
      for (int32_t c = 1; c <= width; ++c) {
        const int k = kind(gen);
        at(c, r) = k < 6 ? odd[k] : float(value(gen));
      }
    for (int32_t c = 1; c <= width; ++c) at(c, 7) = kNull;  // a row with no sample
    for (int32_t c = 2; c <= width; ++c) at(c, 12) = kNull;  // rows with one sample
    for (int32_t c = 1; c < width; ++c) at(c, rows) = std::nanf("");
    at(width, rows) = 2.0f;
  }
  float& at(int32_t c, int32_t r) { return cells[size_t(kTail + r - 1) * size_t(nbcol) + size_t(c - 1)]; }
  DataRows data() { return DataRows{cells, nbcol, kTail, rows, width}; }
};

std::vector<float> expected_ib2(Image img, int32_t h) {
  std::vector<float> level(size_t(img.rows) + 1);
  std::vector<bool> has(size_t(img.rows) + 1);
  for (int32_t r = 1; r <= img.rows; ++r) {
    std::vector<float> v;
    for (int32_t c = 1; c <= img.width; ++c)
      if (!missing(img.at(c, r))) v.push_back(img.at(c, r));
    has[size_t(r)] = !v.empty();
    if (!v.empty()) level[size_t(r)] = median_of(v);
  }
  Image out = img;
  for (int32_t r = 1; r <= img.rows; ++r) {
    std::vector<float> window;
    for (int32_t k = std::max(1, r - h); k <= std::min(img.rows, r + h); ++k)
      if (has[size_t(k)]) window.push_back(level[size_t(k)]);
    for (int32_t c = 1; c <= img.width; ++c) {
      const float v = img.at(c, r);
      out.at(c, r) = (!has[size_t(r)] || missing(v)) ? 0.0f : v - median_of(window);
    }
  }
  return out.cells;
}

std::vector<float> expected_ib4(Image img, int32_t h, int32_t full_turn) {
  Image out = img;
  for (int32_t r = 1; r <= img.rows; ++r)
    for (int32_t j = 1; j <= img.width; ++j) {
      if (missing(img.at(j, r))) {
        out.at(j, r) = 0.0f;
        continue;
      }
      std::vector<float> window;
      for (int32_t c = j - h; c <= j + h; ++c) {
        const int32_t w = c < 1 ? c + full_turn : c > full_turn ? c - full_turn : c;
        if (w <= img.width && !missing(img.at(w, r))) window.push_back(img.at(w, r));
      }
      out.at(j, r) = img.at(j, r) - median_of(window);
    }
  return out.cells;
}

// Equal as floats, NaN nowhere.
void expect_same(const std::vector<float>& got, const std::vector<float>& want, const char* what,
                 int32_t h) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_FALSE(std::isnan(got[i])) << what << " h=" << h << " at " << i;
    ASSERT_EQ(got[i], want[i]) << what << " h=" << h << " at " << i;
  }
}

TEST(RemoveBackground, RunningMedianOfRowLevelsAlongDepth) {
  RunListing none;
  EngineState S(none);
  S.DY = 0.125f;
  // Windows of 1, 3, 5 and 11 rows, and one longer than the image.
  for (const int32_t h : {0, 1, 2, 5, 1000000}) {
    Image img(40, 12, 7 + uint32_t(h % 97));
    const std::vector<float> want = expected_ib2(img, h);
    const float WIN_B = h >= 1000000 ? 1e30f : float(2 * h + 1) * S.DY;
    int32_t IERR = -1;
    remove_background(S, img.data(), 2, WIN_B, 0.1f, 12, kNull, IERR);
    EXPECT_EQ(IERR, 0);
    expect_same(img.cells, want, "IB 2", h);
  }
}

TEST(RemoveBackground, RunningMedianAlongAzimuthWrapsAroundTheTurn) {
  RunListing none;
  EngineState S(none);
  const float DX_in = 0.125f;
  struct Case {
    int32_t h, full_turn;  // a full turn of 24 leaves columns 13..24 empty
  };
  const Case cases[] = {{0, 12}, {1, 12}, {2, 12}, {5, 12}, {2, 24}, {9, 24}, {11, 12}};
  for (const auto& c : cases) {
    Image img(30, 12, 100 + uint32_t(c.h));
    const std::vector<float> want = expected_ib4(img, c.h, c.full_turn);
    int32_t IERR = -1;
    remove_background(S, img.data(), 4, float(2 * c.h + 1) * DX_in, DX_in, c.full_turn, kNull, IERR);
    EXPECT_EQ(IERR, 0);
    expect_same(img.cells, want, "IB 4", c.h);
  }
  {
    // A window wider than the turn is cut to the turn: every column once
    // or twice, never beyond the row.
    Image img(30, 12, 5);
    const std::vector<float> want = expected_ib4(img, 11, 12);
    int32_t IERR = -1;
    remove_background(S, img.data(), 4, 1e30f, DX_in, 12, kNull, IERR);
    expect_same(img.cells, want, "IB 4 wide", 11);
  }
}

// The rows are shared among the threads, for IB 2 in blocks that each gather
// their first window afresh; the bits stay those of one thread, also when
// the levels hold zeros of both signs and the samples negative zeros, where
// a slid window and a gathered one may rank the two zeros differently.
TEST(RemoveBackground, SameBitsWithAnyNumberOfThreads) {
  RunListing none;
  EngineState S(none);
  S.DY = 0.125f;
  const float DX_in = 0.125f;
  auto signed_zeros = [](Image img, uint32_t seed) {
    std::mt19937 gen(seed);
    const float values[] = {-0.0f, 0.0f, -0.0f, 0.0f, 1.0f, -1.0f, kNull};
    std::uniform_int_distribution<int> pick(0, 6);
    for (int32_t r = 1; r <= img.rows; ++r)
      for (int32_t c = 1; c <= img.width; ++c) img.at(c, r) = values[pick(gen)];
    return img;
  };
  const int saved = omp_get_max_threads();
  for (const bool zeros : {false, true}) {
    for (const int32_t IB : {2, 4}) {
      for (const int32_t h : {1, 3, 7}) {
        // 53 rows: no team of 2, 3 or 8 divides them evenly.
        Image base(53, 12, 300 + uint32_t(h));
        if (zeros) base = signed_zeros(base, 400 + uint32_t(h));
        std::vector<float> first;
        for (const int threads : {1, 2, 3, 8}) {
          omp_set_num_threads(threads);
          Image img = base;
          int32_t IERR = -1;
          const float width = float(2 * h + 1) * (IB == 2 ? S.DY : DX_in);
          remove_background(S, img.data(), IB, width, DX_in, 12, kNull, IERR);
          EXPECT_EQ(IERR, 0);
          if (threads == 1) {
            first = img.cells;
            continue;
          }
          EXPECT_EQ(std::memcmp(first.data(), img.cells.data(), first.size() * sizeof(float)), 0)
              << "IB " << IB << " h=" << h << " zeros " << zeros << " threads " << threads;
        }
      }
    }
  }
  omp_set_num_threads(saved);
}

}  // namespace
}  // namespace corvanta
