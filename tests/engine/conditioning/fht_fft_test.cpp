/*
 * Exercises the FHT_FFT and HARTLEY_FFT transforms, both directly and through testing::transform,
 * in modes -3 to 2 and in the modes that do nothing. The tests cover hand-worked small lines,
 * agreement with a direct double-precision DFT, round trips, and lengths that must be left alone.
 * The tables are built for one length at a time and kept in the fixture's EngineState and the
 * MODULE_FHT arrays. Later calls reuse them until the length changes or they are released, which
 * is why the last tests inspect those arrays directly.
 */
#include "engine/conditioning/fht_fft.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/conditioning/hartley_fft.h"
#include "engine/modules/module_variables.h"
#include "tests/engine/conditioning/transform_lines.h"
#include "tests/support/reference_dft.h"

namespace corvanta {
namespace {

using testing::Family;
using testing::Line;
using testing::same_bytes;
using C = std::complex<float>;

// Every case runs once for each of these two families.
constexpr Family kFamilies[] = {Family::kFht, Family::kHartley};

using Transforms = testing::TransformTest;

TEST_F(Transforms, SmallLinesGiveTheWorkedValues) {
  struct Case {
    const char* what;
    int32_t mode;
    Line in;
    Line out;
  };
  // A unit spike inverts to a constant of 1/sqrt(8), so the transforms have unitary scaling.
  const float r8 = float(1.0 / std::sqrt(8.0));
  // Real forward ignores the imaginary 9s, and its DC term is (1+2+3+4)/sqrt(4) = 5. The last case
  // feeds g = Re - Im = -1 at k = 0, which gives -1/2 at every point.
  const Case cases[] = {
      {"real forward", -1, {{1, 9}, {2, 9}, {3, 9}, {4, 9}}, {{5, 0}, {-1, 1}, {-1, 0}, {-1, -1}}},
      {"imaginary forward", -3, {{0, 1}, {0, 2}, {0, 3}, {0, 4}},
       {{0, 5}, {-1, -1}, {0, -1}, {1, -1}}},
      {"complex forward", -2, {{1, 1}, {2, 0}, {0, 3}, {4, -1}},
       {{3.5f, 1.5f}, {1, 0}, {-2.5f, 2.5f}, {0, -2}}},
      {"complex inverse", 2, {{3.5f, 1.5f}, {1, 0}, {-2.5f, 2.5f}, {0, -2}},
       {{1, 1}, {2, 0}, {0, 3}, {4, -1}}},
      {"inverse of a unit spike", 2, {{1, 0}, {}, {}, {}, {}, {}, {}, {}},
       Line(8, C(r8, 0))},
      {"real inverse", 1, {{1, 0}, {}, {}, {}}, Line(4, C(0.5f, 0))},
      {"real inverse takes Re - Im", 1, {{0, 1}, {}, {}, {}}, Line(4, C(-0.5f, 0))},
  };
  for (Family f : kFamilies) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::family_name(f) + ": " + c.what);
      Line line = c.in;
      const int32_t n = int32_t(line.size());
      testing::transform(f, S, n, line, c.mode);
      for (int32_t i = 0; i < n; ++i) {
        EXPECT_FLOAT_EQ(line[i].real(), c.out[i].real()) << "value " << i + 1;
        EXPECT_FLOAT_EQ(line[i].imag(), c.out[i].imag()) << "value " << i + 1;
      }
    }
  }
}

// A fresh EngineState shows that these modes still build both sets of tables for length 16.
TEST_F(Transforms, OtherModesLeaveTheLineButBuildTheTables) {
  for (int32_t mode : {0, 7, -4}) {
    EngineState fresh(listing);
    const Line in = testing::random_line(16, 3);
    Line fht = in;
    Line hart = in;
    FHT_FFT(fresh, 16, 16, fht, mode);
    HARTLEY_FFT(fresh, 16, hart, mode);
    EXPECT_TRUE(same_bytes(fht, in)) << mode;
    EXPECT_TRUE(same_bytes(hart, in)) << mode;
    EXPECT_EQ(fresh.FHT_BUILT_N, 16);
    EXPECT_EQ(fresh.HARTLEY_BUILT_N, 16);
    // Released so that the module arrays do not carry over to later calls.
    release_fht_tables(fresh);
  }
}

// Every mode against a direct double-precision transform of what it reads.
TEST_F(Transforms, EveryModeAgreesWithADirectTransform) {
  using CD = std::complex<double>;
  for (Family f : kFamilies) {
    for (int32_t n = 4; n <= 256; n *= 2) {
      for (int32_t mode : {-3, -2, -1, 1, 2}) {
        SCOPED_TRACE(testing::family_name(f) + " N=" + std::to_string(n) +
                     " MODE=" + std::to_string(mode));
        const Line in = testing::random_line(n, uint32_t(n * 10 + mode + 5));
        std::vector<CD> x = testing::widen(in);
        std::vector<CD> want;
        // Mode -3 reads only the imaginary parts and mode -1 only the real parts, so the expected
        // transform zeroes the other part.
        if (mode == -3) {
          for (auto& v : x) v = CD(0.0, v.imag());
          want = testing::reference_dft(x, -1);
        } else if (mode == -1) {
          for (auto& v : x) v = CD(v.real(), 0.0);
          want = testing::reference_dft(x, -1);
        } else if (mode == -2) {
          want = testing::reference_dft(x, -1);
        } else if (mode == 2) {
          want = testing::reference_dft(x, +1);
        } else {
          // Real Hartley-style inverse of g = Re - Im: (1/sqrt N) sum g(k) cas(2 pi nk/N),
          // the real plus the imaginary part of the inverse DFT of g.
          for (auto& v : x) v = CD(v.real() - v.imag(), 0.0);
          want = testing::reference_dft(x, +1);
          for (auto& v : want) v = CD(v.real() + v.imag(), 0.0);
        }
        Line line = in;
        testing::transform(f, S, n, line, mode);
        // The tolerance grows with the length and with the largest expected value.
        const double tol = testing::tolerance(n, testing::max_abs(want));
        double worst = 0.0;
        for (int32_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(CD(line[i]) - want[i]));
        EXPECT_LE(worst, tol);
      }
    }
  }
}

// Forward then backward returns the input, for every length and every pair
// of modes that undo each other.
TEST_F(Transforms, ForwardThenBackwardReturnsTheInput) {
  enum class Input { kReal, kImaginary, kComplex, kHermitian };
  struct Pair {
    int32_t first, second;
    Input input;
  };
  // Each pair is fed the kind of input its first mode reads. Real inverse (1) then -1 needs a
  // Hermitian line to return it.
  const Pair pairs[] = {{-1, 1, Input::kReal},    {-1, 2, Input::kReal},
                        {-2, 2, Input::kComplex}, {2, -2, Input::kComplex},
                        {-3, 2, Input::kImaginary}, {1, -1, Input::kHermitian}};
  for (Family f : kFamilies) {
    // Azimuth transforms only go up to kHartleyMaxLength.
    const int32_t longest = f == Family::kFht ? 65536 : kHartleyMaxLength;
    for (int32_t n = 4; n <= longest; n *= 2) {
      for (const Pair& p : pairs) {
        SCOPED_TRACE(testing::family_name(f) + " N=" + std::to_string(n) + " MODE " +
                     std::to_string(p.first) + " then " + std::to_string(p.second));
        Line in = testing::random_line(n, uint32_t(n + p.first * 7 + p.second));
        for (int32_t i = 0; i < n; ++i) {
          if (p.input == Input::kReal) in[i].imag(0.0f);
          if (p.input == Input::kImaginary) in[i].real(0.0f);
          // For i > n/2 the value is the conjugate of value n - i. DC and Nyquist are then made
          // real, as a Hermitian line requires.
          if (p.input == Input::kHermitian && i > n / 2) in[i] = std::conj(in[n - i]);
        }
        if (p.input == Input::kHermitian) {
          in[0].imag(0.0f);
          in[n / 2].imag(0.0f);
        }
        Line line = in;
        testing::transform(f, S, n, line, p.first);
        testing::transform(f, S, n, line, p.second);
        const double tol = testing::tolerance(n, 1.0);
        double worst = 0.0;
        for (int32_t i = 0; i < n; ++i) worst = std::max(worst, double(std::abs(line[i] - in[i])));
        EXPECT_LE(worst, tol);
      }
    }
  }
}

TEST_F(Transforms, LengthsOutsideTheContractChangeNothing) {
  Line built(16);
  // Tables are built for 16 first, so that the checks below can show the rejected lengths do not
  // rebuild them.
  FHT_FFT(S, 16, 16, built, -1);
  HARTLEY_FFT(S, 16, built, -1);
  int32_t* const m9 = MODULE_FHT_mp_M9;
  const Line in = testing::random_line(1 << 18, 11);
  // Negative, zero and tiny lengths, and lengths that are not a power of two.
  for (int32_t n : {-8, 0, 1, 2, 3, 6, 12, 24}) {
    Line line = in;
    FHT_FFT(S, n, n, line, -1);
    HARTLEY_FFT(S, n, line, -1);
    EXPECT_FALSE(HARTLEY_TRANSFORM(S, n, line, -1)) << n;
    EXPECT_TRUE(same_bytes(line, in)) << n;
  }
  // Longer than the fixed azimuth tables.
  Line line = in;
  HARTLEY_FFT(S, 1 << 18, line, -1);
  EXPECT_TRUE(same_bytes(line, in));
  // Fewer values than the length.
  Line shorter(in.begin(), in.begin() + 31);
  FHT_FFT(S, 32, 32, shorter, -1);
  HARTLEY_FFT(S, 32, shorter, -1);
  EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), in.begin()));
  EXPECT_EQ(S.FHT_BUILT_N, 16);
  EXPECT_EQ(S.HARTLEY_BUILT_N, 16);
  // An unchanged pointer shows that the table was not reallocated.
  EXPECT_EQ(MODULE_FHT_mp_M9, m9);
}

// Reverses the lowest bits of j, for example j = 6 (110) with 3 bits gives 3 (011).
uint32_t reversed(uint32_t j, int32_t bits) {
  uint32_t r = 0;
  for (int32_t b = 0; b < bits; ++b) r |= ((j >> b) & 1u) << (bits - 1 - b);
  return r;
}

TEST_F(Transforms, DepthTablesHoldSinesTangentsAndBitReversal) {
  const double pi = 3.14159265358979323846;
  for (int32_t L = 2; L <= 17; ++L) {
    const int32_t n = 1 << L;
    SCOPED_TRACE("N=" + std::to_string(n));
    prepare_fht_tables(S, n);
    ASSERT_EQ(S.FHT_BUILT_N, n);
    // Entry i of M9 holds 2^i, for i from 0 through L.
    for (int32_t i = 0; i <= L; ++i) EXPECT_EQ(MODULE_FHT_mp_M9[i], 1 << i);
    if (L >= 3) {
      // At a quarter of the length the sine angle is pi/2 and the tangent angle is pi/4, so both
      // tables hold exactly 1.
      const int32_t q = n / 4;
      EXPECT_EQ(MODULE_FHT_mp_S9[q], 1.0);
      EXPECT_EQ(MODULE_FHT_mp_T9[q], 1.0f);
      EXPECT_EQ(MODULE_FHT_mp_T9[0], 0.0f);
      // The sine recursion loses about one double ulp per pass.
      const double sin_tol = L * std::ldexp(1.0, -52);
      const double tan_tol = 4.0 * std::numeric_limits<float>::epsilon();
      for (int32_t k = 1; k < q; ++k) {
        ASSERT_NEAR(MODULE_FHT_mp_S9[k], std::sin(2.0 * pi * k / n), sin_tol) << k;
        const double t = std::tan(pi * k / n);
        ASSERT_NEAR(MODULE_FHT_mp_T9[k] / t, 1.0, tan_tol) << k;
      }
    }
    if (L >= 4) {
      // The bit-reversal table covers r = L - L/2 bits. For example L = 5 gives r = 3 and FHT_NSQ
      // = 4.
      const int32_t r = L - L / 2;
      EXPECT_EQ(S.FHT_NSQ, 1 << (L / 2));
      ASSERT_NE(MODULE_FHT_mp_A9, nullptr);
      for (int32_t j = 1; j < (1 << r); ++j) ASSERT_EQ(uint32_t(MODULE_FHT_mp_A9[j]), reversed(j, r));
    } else {
      // Below length 16 no bit-reversal table is built.
      EXPECT_EQ(MODULE_FHT_mp_A9, nullptr);
    }
  }
}

TEST_F(Transforms, DepthTablesAreRebuiltOnlyForANewLength) {
  using CD = std::complex<double>;
  auto agrees_with_dft = [&](int32_t n) {
    const Line in = testing::random_line(n, uint32_t(n));
    Line line = in;
    FHT_FFT(S, n, 0, line, -2);
    const auto want = testing::reference_dft(testing::widen(in), -1);
    for (int32_t i = 0; i < n; ++i)
      if (std::abs(CD(line[i]) - want[i]) > testing::tolerance(n, testing::max_abs(want)))
        return false;
    return true;
  };

  EXPECT_TRUE(agrees_with_dft(32));
  // Angle 0 of the sine table is never read: a mark there shows whether the
  // next call rebuilds.
  MODULE_FHT_mp_S9[0] = 42.0;
  EXPECT_TRUE(agrees_with_dft(32));
  // The mark survives, so the tables were not rebuilt for the same length.
  EXPECT_EQ(MODULE_FHT_mp_S9[0], 42.0);

  // Down to a length without a bit-reversal table, and back up.
  EXPECT_TRUE(agrees_with_dft(8));
  EXPECT_EQ(S.FHT_BUILT_N, 8);
  EXPECT_EQ(MODULE_FHT_mp_A9, nullptr);
  // The mark is gone, so the new length rebuilt the tables.
  EXPECT_NE(MODULE_FHT_mp_S9[0], 42.0);
  EXPECT_TRUE(agrees_with_dft(32));
  EXPECT_EQ(S.FHT_BUILT_N, 32);
  ASSERT_NE(MODULE_FHT_mp_A9, nullptr);

  // Released tables are no longer taken as built.
  release_fht_tables(S);
  // A built length of 0 makes the next call build the tables again.
  EXPECT_EQ(S.FHT_BUILT_N, 0);
  EXPECT_EQ(MODULE_FHT_mp_M9, nullptr);
  EXPECT_TRUE(agrees_with_dft(32));
}

}  // namespace
}  // namespace corvanta
