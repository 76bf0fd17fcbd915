#pragma once
// The single-line transform as it stood before lines were transformed
// several at a time, kept as the yardstick for the bit pattern of every
// result: the faster kernels must give the very same bytes.
// Frozen from hartley_core and fht_transform_line (here transform_line) of
// engine/conditioning/fht_core.cpp at commit 2558e1f; the tables come as a
// struct of their own and the namespace differs, nothing else. Never
// edited: should the transforms' results ever change on purpose, retire
// this copy with the tests that use it instead.

#include <complex>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace corvanta::testing::previous {

struct Tables {
  int32_t nsq = 0;
  const int32_t* a9 = nullptr;
  const float* t9 = nullptr;
  const double* s9 = nullptr;
};

constexpr int32_t kStackLine = 2048;

// One rotation of a stage with half-block M: (u, v) = (X(M+k), X(2M-k)) is
// turned by pi k / M in three shears (T = tan of half the angle, S = sine)
// and combined with a = X(k) and e = X(M-k). The writes keep this order, so
// that at k = M/2, where both pairs name the same two elements, they agree.
inline void rotate_pairs(float* blk, int32_t M, int32_t k, float T, float S) {
  const float u = blk[M + k];
  const float v = blk[2 * M - k];
  const float a = blk[k];
  const float e = blk[M - k];
  const float tt = u + T * v;
  const float y = v - S * tt;
  const float xx = tt + T * y;
  blk[k] = a + xx;
  blk[M + k] = a - xx;
  blk[M - k] = e - y;
  blk[2 * M - k] = e + y;
}

// Radix-2 decimation-in-time Hartley transform of x[0..N), unscaled:
// x[k] := sum over n of x[n] (cos + sin)(2 pi n k / N).
inline void hartley_core(float* x, int32_t N, int32_t L, const Tables& t) {
  if (L == 2) {
    std::swap(x[1], x[2]);
  } else if (L == 3) {
    std::swap(x[1], x[4]);
    std::swap(x[3], x[6]);
  } else {
    // Index k*Q + j holds j in its low L/2 bits; its reversal is
    // Q*rev(j) + rev(k), so one table of the high half serves both halves.
    const int32_t Q = t.nsq;
    for (int32_t j = 1; j < Q; ++j) {
      const int32_t a = t.a9[j];
      const int32_t p = Q * a;
      std::swap(x[j], x[p]);
      for (int32_t k = 1; k < a; ++k) std::swap(x[k * Q + j], x[p + t.a9[k]]);
    }
  }

  // The first two stages need no rotation; done together in one sweep, with
  // the same additions in the same order.
  for (int32_t i = 0; i < N; i += 4) {
    const float y0 = x[i] + x[i + 1];
    const float y1 = x[i] - x[i + 1];
    const float y2 = x[i + 2] + x[i + 3];
    const float y3 = x[i + 2] - x[i + 3];
    x[i] = y0 + y2;
    x[i + 1] = y1 + y3;
    x[i + 2] = y0 - y2;
    x[i + 3] = y1 - y3;
  }

  for (int32_t M = 4; M < N; M *= 2) {
    const int32_t d = N / (2 * M);
    for (int32_t b = 0; b < N; b += 2 * M) {
      float* blk = x + b;
      const float p0 = blk[0];
      const float p1 = blk[M];
      blk[0] = p0 + p1;
      blk[M] = p0 - p1;
      // Below M/2 the four elements of each k are distinct from those of
      // every other k, so the rotations are independent and run as vectors.
      const int32_t mid = M / 2;
#pragma omp simd
      for (int32_t k = 1; k < mid; ++k)
        rotate_pairs(blk, M, k, t.t9[k * d], static_cast<float>(t.s9[k * d]));
      // At k = M/2 both pairs are the same two elements (T = S = 1).
      rotate_pairs(blk, M, mid, t.t9[mid * d], static_cast<float>(t.s9[mid * d]));
    }
  }
}

inline void transform_line(const Tables& tables, int32_t N, int32_t L,
                        std::span<std::complex<float>> DATA, int32_t MODE) {
  if (MODE < -3 || MODE > 2 || MODE == 0) return;
  const bool two_lines = MODE == -2 || MODE == 2;

  float stack_lines[2 * kStackLine];
  std::vector<float> heap_lines;
  float* wr = stack_lines;
  float* wi = stack_lines + kStackLine;
  if (N > kStackLine) {
    heap_lines.resize(two_lines ? 2 * size_t(N) : size_t(N));
    wr = heap_lines.data();
    wi = two_lines ? wr + N : nullptr;
  }

  // Interleaved (re, im) pairs: z[2i] = Re DATA(i), z[2i+1] = Im DATA(i).
  float* z = reinterpret_cast<float*>(DATA.data());
  const int32_t half = N / 2;
  const float s = std::sqrt(static_cast<float>(N));
  const float c = 0.5f / s;

  switch (MODE) {
    case -3: {
      for (int32_t i = 0; i < N; ++i) wr[i] = z[2 * i + 1];
      hartley_core(wr, N, L, tables);
      z[0] = 0.0f;
      z[1] = wr[0] / s;
      for (int32_t k = 1; k < half; ++k) {
        const int32_t m = N - k;
        const float D = wr[k] - wr[m];
        const float P = wr[k] + wr[m];
        z[2 * k] = D * c;
        z[2 * k + 1] = P * c;
        z[2 * m] = -D * c;
        z[2 * m + 1] = P * c;
      }
      z[2 * half] = 0.0f;
      z[2 * half + 1] = wr[half] / s;
      break;
    }
    case -1: {
      for (int32_t i = 0; i < N; ++i) wr[i] = z[2 * i];
      hartley_core(wr, N, L, tables);
      z[0] = wr[0] / s;
      z[1] = 0.0f;
      for (int32_t k = 1; k <= half; ++k) {
        const int32_t m = N - k;
        const float re = (wr[k] + wr[m]) * c;
        const float im = (wr[m] - wr[k]) * c;
        z[2 * k] = re;
        z[2 * k + 1] = im;
        z[2 * m] = re;
        z[2 * m + 1] = -im;
      }
      break;
    }
    case 1: {
      for (int32_t i = 0; i < N; ++i) wr[i] = z[2 * i] - z[2 * i + 1];
      hartley_core(wr, N, L, tables);
      for (int32_t i = 0; i < N; ++i) {
        z[2 * i] = wr[i] / s;
        z[2 * i + 1] = 0.0f;
      }
      break;
    }
    case -2: {
      for (int32_t i = 0; i < N; ++i) {
        wr[i] = z[2 * i];
        wi[i] = z[2 * i + 1];
      }
      // Real part's spectrum, still unscaled, then the imaginary part's added.
      hartley_core(wr, N, L, tables);
      z[0] = wr[0] / s;
      z[1] = 0.0f;
      for (int32_t k = 1; k <= half; ++k) {
        const int32_t m = N - k;
        z[2 * k] = wr[k] + wr[m];
        z[2 * k + 1] = wr[m] - wr[k];
        z[2 * m] = wr[k] + wr[m];
        z[2 * m + 1] = wr[k] - wr[m];
      }
      hartley_core(wi, N, L, tables);
      z[1] += wi[0] / s;
      for (int32_t k = 1; k < half; ++k) {
        const int32_t m = N - k;
        const float D = wi[k] - wi[m];
        const float P = wi[k] + wi[m];
        z[2 * k] = (z[2 * k] + D) * c;
        z[2 * k + 1] = (z[2 * k + 1] + P) * c;
        z[2 * m] = (z[2 * m] - D) * c;
        z[2 * m + 1] = (z[2 * m + 1] + P) * c;
      }
      z[2 * half] = z[2 * half] * c;
      z[2 * half + 1] = (z[2 * half + 1] + 2.0f * wi[half]) * c;
      break;
    }
    case 2: {
      // Hartley spectra of the real and imaginary parts of the inverse.
      wr[0] = z[0];
      wi[0] = z[1];
      for (int32_t k = 1; k <= half; ++k) {
        const int32_t m = N - k;
        const float sr = (z[2 * k] + z[2 * m]) / 2.0f;
        const float si = (z[2 * k + 1] + z[2 * m + 1]) / 2.0f;
        const float dr = (z[2 * k] - z[2 * m]) / 2.0f;
        const float di = (z[2 * k + 1] - z[2 * m + 1]) / 2.0f;
        wr[k] = sr - di;
        wi[k] = si + dr;
        wr[m] = sr + di;
        wi[m] = si - dr;
      }
      hartley_core(wr, N, L, tables);
      hartley_core(wi, N, L, tables);
      for (int32_t i = 0; i < N; ++i) {
        z[2 * i] = wr[i] / s;
        z[2 * i + 1] = (0.0f + wi[i]) / s;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace corvanta::testing::previous
