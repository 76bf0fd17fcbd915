// The scan spectrum against a direct double-precision 2-D DFT of the grid,
// and the prepared image and spectrum for any number of threads.

#include "engine/conditioning/tv_spect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "tests/engine/conditioning/scan_call.h"
#include "tests/support/reference_dft.h"

// Allocations of exactly `refused_bytes` bytes fail once `refusals_after`
// of them have been granted, so that one work line deep inside a routine can
// be refused while everything else is obtained. Off (0 bytes) unless a test
// sets it; it serves every test of this program. The address sanitizer keeps
// its own allocator, so the seam and its test stay out of that build.
#if !defined(__SANITIZE_ADDRESS__)
static std::atomic<size_t> refused_bytes{0};
static std::atomic<int> refusals_after{0};

void* operator new(std::size_t n) {
  if (n != 0 && n == refused_bytes.load() && refusals_after.fetch_sub(1) <= 0)
    throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Not inlined, so that the compiler does not take free() for a mismatch.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace corvanta::testing {
namespace {

using Cd = std::complex<double>;

// Spectrum (ly, lx/2+1) of grid rows 1..ny of `s` (lx values each, rows
// padded with zeros to ly), depth fastest; `depth` false leaves the columns
// after the azimuth transform only.
std::vector<Cd> reference_spectrum(const std::vector<double>& s, int lx, int ly, int ny,
                                   bool depth = true) {
  const int lx21 = lx / 2 + 1;
  std::vector<Cd> v(size_t(ly) * size_t(lx21), 0.0);
  for (int l = 0; l < ny; ++l) {
    std::vector<Cd> row(s.begin() + l * lx, s.begin() + (l + 1) * lx);
    const auto x = reference_dft(row, -1);
    for (int i = 0; i < lx21; ++i) v[size_t(i) * size_t(ly) + size_t(l)] = x[size_t(i)];
  }
  if (!depth) return v;
  for (int i = 0; i < lx21; ++i) {
    std::vector<Cd> col(v.begin() + i * ly, v.begin() + (i + 1) * ly);
    const auto y = reference_dft(col, -1);
    std::copy(y.begin(), y.end(), v.begin() + i * ly);
  }
  return v;
}

std::vector<std::complex<float>> v_spec() {
  const size_t n = size_t(MODULE_PARAMETERS_mp_LY) * size_t(MODULE_PARAMETERS_mp_LX21);
  return std::vector<std::complex<float>>(MODULE_SCANSPEC_mp_V_SPEC, MODULE_SCANSPEC_mp_V_SPEC + n);
}

// Largest difference against the largest reference value.
double relative_error(const std::vector<std::complex<float>>& got, const std::vector<Cd>& want) {
  double err = 0.0, top = 0.0;
  for (size_t i = 0; i < want.size(); ++i) {
    err = std::max(err, std::abs(Cd(got[i]) - want[i]));
    top = std::max(top, std::abs(want[i]));
  }
  return err / top;
}

TEST(ScanSpectrum, PreparedGridSpectrum) {
  // 9 rows of 16 columns with tails of 4 rows: a grid of 17 rows, LY 32.
  struct Case {
    int32_t iseq;
    int32_t IB;
  };
  for (const Case c : {Case{3, 2}, Case{-1, 4}}) {
    ScanCall scan(9, 16, 4, 0.01f);
    scan.ISEQ = c.iseq;
    scan.IB = c.IB;
    scan.WIN_B = c.IB == 4 ? 0.3926991f * 0.2f : 1.0f;
    scan.fill_noise(41);
    scan.run();
    ASSERT_EQ(scan.IERR, 0);
    ASSERT_EQ(MODULE_PARAMETERS_mp_LX, 16);
    ASSERT_EQ(MODULE_PARAMETERS_mp_LY, 32);
    ASSERT_EQ(MODULE_PARAMETERS_mp_NY, 17);
    std::vector<double> grid;
    for (int32_t l = 1; l <= 17; ++l)
      for (int32_t k = 1; k <= 16; ++k) grid.push_back(scan.cell(k, l));
    const auto got = v_spec();
    const auto full = reference_spectrum(grid, 16, 32, 17);
    const auto rows_only = reference_spectrum(grid, 16, 32, 17, false);
    // Breakout runs transform only the odd columns along depth.
    std::vector<Cd> want(full.size());
    for (int i = 1; i <= 9; ++i)
      for (int j = 1; j <= 32; ++j) {
        const size_t at = size_t(i - 1) * 32 + size_t(j - 1);
        want[at] = (c.iseq == -1 && i % 2 == 0) ? rows_only[at] : full[at];
      }
    EXPECT_LT(relative_error(got, want), 1e-6) << c.iseq;
  }
}

struct DirectCall {
  TempDir dir;
  RunListing listing;
  EngineState S{listing};
  DirectCall(int32_t lx, int32_t ly, int32_t nx, int32_t ny) {
    ScanCall::release_engine_arrays();
    MODULE_PARAMETERS_mp_LX = lx;
    MODULE_PARAMETERS_mp_LY = ly;
    MODULE_PARAMETERS_mp_LX21 = lx / 2 + 1;
    MODULE_PARAMETERS_mp_NX = nx;
    MODULE_PARAMETERS_mp_NY = ny;
    listing.open("CORVANTA17.OUT");
  }
  ~DirectCall() { ScanCall::release_engine_arrays(); }
};

TEST(ScanSpectrum, NullCellsCountAsZero) {
  // Grid of 6 columns and 11 rows on transform lengths 8 and 16, taken from
  // an image of 7 columns starting two rows down.
  DirectCall call(8, 16, 6, 11);
  const int32_t nbcol = 7, nbdata = 14;
  std::vector<float> image(size_t(nbcol) * nbdata, 5.0f);
  uint32_t s = 7;
  for (float& v : image) {
    s = s * 1664525u + 1013904223u;
    v = float(s >> 8) / 65536.0f - 128.0f;
  }
  // -999.0 and -998.5 round to the null value; -999.5 and -998.4 do not.
  const float nulls[] = {-999.0f, -998.5f};
  const float data[] = {-999.5f, -998.4f};
  image[size_t(2) * nbcol + 0] = nulls[0];
  image[size_t(5) * nbcol + 3] = nulls[1];
  image[size_t(7) * nbcol + 1] = data[0];
  image[size_t(12) * nbcol + 5] = data[1];
  int32_t IERR = 0;
  TV_SPECT(call.S, 0, -2, -999, nbdata, nbcol, image, 3, IERR);
  ASSERT_EQ(IERR, 0);
  std::vector<double> grid(size_t(8) * 11, 0.0);
  for (int l = 1; l <= 11; ++l)
    for (int k = 1; k <= 6; ++k) {
      const float v = image[size_t(l + 1) * nbcol + size_t(k - 1)];
      if (v != nulls[0] && v != nulls[1]) grid[size_t(l - 1) * 8 + size_t(k - 1)] = v;
    }
  EXPECT_LT(relative_error(v_spec(), reference_spectrum(grid, 8, 16, 11)), 1e-6);

  // A second call while the spectrum is held fails and leaves it alone.
  const auto before = v_spec();
  TV_SPECT(call.S, 0, -2, -999, nbdata, nbcol, image, 3, IERR);
  EXPECT_EQ(IERR, 18);
  EXPECT_EQ(std::memcmp(before.data(), MODULE_SCANSPEC_mp_V_SPEC, before.size() * 8), 0);
  call.listing.close();
  const auto lines = read_lines("CORVANTA17.OUT");
  EXPECT_EQ(lines, (std::vector<std::string>{"  ", " **** Problem allocating arrays in subr TV_SPECT ****",
                                             " **** LY =16  LX21=5 ****", " **** IERR=18 ****"}));
}

TEST(ScanSpectrum, ConditionedGridHasNoNullCells) {
  // On the conditioned grid every cell is data, even one that holds the
  // null value: a constant grid of -999 has all its energy in its mean.
  DirectCall call(8, 16, 8, 16);
  const std::vector<float> image(8 * 16, -999.0f);
  int32_t IERR = 0;
  TV_SPECT(call.S, 0, 0, -999, 16, 8, image, 3, IERR, NullCells::None);
  const auto v = v_spec();
  EXPECT_NEAR(v[0].real(), -999.0 * std::sqrt(8.0 * 16.0), 1e-3);
  for (size_t i = 1; i < v.size(); ++i) EXPECT_LT(std::abs(v[i]), 1e-3) << i;
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(ScanSpectrum, WorkLineRefusedInsideTheRowLoopGivesCode18) {
  // Rows of 4096 columns: the transform's own work line (4096 floats) comes
  // from the heap. Grid row 1 gets its line; rows 2 and 3, in the parallel
  // loop, are refused theirs.
  DirectCall call(4096, 4, 4096, 3);
  const std::vector<float> image(size_t(4096) * 3, 1.0f);
  int32_t IERR = 0;
  refusals_after = 1;
  refused_bytes = 4096 * sizeof(float);
  with_threads(2, [&] { TV_SPECT(call.S, 0, 0, -999, 3, 4096, image, 3, IERR); });
  refused_bytes = 0;
  EXPECT_EQ(IERR, 18);
  call.listing.close();
  const auto lines = read_lines("CORVANTA17.OUT");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), " **** IERR=18 ****");
}
#endif

TEST(ScanSpectrum, SameBytesForAnyNumberOfThreads) {
  for (const int32_t iseq : {3, -1}) {
    std::vector<float> first_image;
    std::vector<std::complex<float>> first_spectrum;
    for (const int threads : {1, 2, 3, 8}) {
      ScanCall scan(401, 360);
      scan.ISEQ = iseq;
      scan.IB = iseq == -1 ? 4 : 2;
      scan.WIN_B = iseq == -1 ? 0.3926991f * 0.2f : 1.0f;
      scan.fill_noise(42);
      for (int32_t r = 30; r <= 40; ++r) scan.data(100, r) = -999.0f;  // missing samples
      with_threads(threads, [&] { scan.run(); });
      ASSERT_EQ(scan.IERR, 0);
      if (threads == 1) {
        first_image = scan.image;
        first_spectrum = v_spec();
        continue;
      }
      EXPECT_EQ(std::memcmp(first_image.data(), scan.image.data(), first_image.size() * 4), 0)
          << iseq << " threads " << threads;
      const auto spectrum = v_spec();
      ASSERT_EQ(spectrum.size(), first_spectrum.size());
      EXPECT_EQ(std::memcmp(first_spectrum.data(), spectrum.data(), spectrum.size() * 8), 0)
          << iseq << " threads " << threads;
    }
  }
}

}  // namespace
}  // namespace corvanta::testing
