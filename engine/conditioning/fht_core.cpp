#include "engine/conditioning/fht_core.h"

#include <cmath>
#include <utility>
#include <vector>

#include "engine/conditioning/fht_core_lanes.h"

namespace corvanta {

namespace {

// Lines up to this length keep their work lines on the stack: the azimuth
// lines of every usual grid, and no heap traffic inside parallel loops.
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
void hartley_core(float* x, int32_t N, int32_t L, const FhtTableView& t) {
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

}  // namespace

bool is_transform_length(int32_t N, int32_t max_n) {
  return N >= 4 && N <= max_n && (N & (N - 1)) == 0;
}

void fill_fht_powers(int32_t L, int32_t* m9) {
  m9[0] = 1;
  for (int32_t i = 1; i <= L; ++i) m9[i] = 2 * m9[i - 1];
}

double fill_fht_rotations(int32_t N, int32_t L, double* s9, float* t9) {
  if (N < 8) return 0.0;
  const double pi = 3.14159265358979323846;
  const int32_t quarter = N / 4;
  double h = 0.0;
  s9[0] = 0.0;
  s9[quarter] = 1.0;
  if (N == 8) {
    s9[1] = std::sin(pi / 4.0);
  } else {
    s9[N / 16] = std::sin(pi / 8.0);
    s9[N / 8] = std::sin(pi / 4.0);
    s9[3 * N / 16] = std::sin(3.0 * pi / 8.0);
    // Each pass fills the odd multiples of half the previous spacing from
    // their two neighbours: sin x = (sin(x - d) + sin(x + d)) / (2 cos d).
    h = 1.0 / (2.0 * std::cos(pi / 16.0));
    for (int32_t p = 1; p <= L - 4; ++p) {
      const int32_t A = 1 << (L - 4 - p);
      for (int32_t k = A; k <= quarter - A; k += 2 * A) s9[k] = (s9[k - A] + s9[k + A]) * h;
      h = 1.0 / std::sqrt(2.0 + 1.0 / h);
    }
  }
  // tan(theta/2) = (1 - cos theta) / sin theta, theta = 2 pi k / N.
  t9[0] = 0.0f;
  for (int32_t k = 1; k < quarter; ++k)
    t9[k] = static_cast<float>((1.0 - s9[quarter - k]) / s9[k]);
  t9[quarter] = 1.0f;
  return h;
}

void fill_fht_bitrev(int32_t r, int32_t* a9) {
  a9[0] = 0;
  a9[1] = 1;
  for (int32_t q = 2; q <= r; ++q) {
    const int32_t w = 1 << (q - 1);
    for (int32_t i = 0; i < w; ++i) {
      const int32_t t = a9[i];
      a9[i] = 2 * t;
      a9[i + w] = 2 * t + 1;
    }
  }
}

void fill_fht_stages(int32_t N, const FhtTableView& tables, TransformStages& out) {
  if (N < kEightLinesMinLength) {
    out = TransformStages{};
    return;
  }
  // Stage M at M - 4: the stages end at 2N - 4 + N/4 + 1 - N, within N.
  out.T.assign(size_t(N), 0.0f);
  out.S.assign(size_t(N), 0.0f);
  for (int32_t M = 4; M < N; M *= 2) {
    const int32_t d = N / (2 * M);
    for (int32_t k = 0; k <= M / 2; ++k) {
      out.T[size_t(M - 4 + k)] = tables.t9[k * d];
      out.S[size_t(M - 4 + k)] = static_cast<float>(tables.s9[k * d]);
    }
  }
  // Index k*Q + j (j < Q) reverses to Q*rev(j) + rev(k), both from A9.
  out.rev.assign(size_t(N), 0);
  const int32_t Q = tables.nsq;
  const int32_t high = N / Q;
  for (int32_t k = 0; k < high; ++k)
    for (int32_t j = 0; j < Q; ++j)
      out.rev[size_t(k * Q + j)] = Q * tables.a9[j] + tables.a9[k];
}

void fht_transform_lines(const FhtTableView& tables, int32_t N, int32_t L,
                         std::span<std::complex<float>* const> lines, int32_t MODE,
                         FhtLineWork* work) {
  if (MODE < -3 || MODE > 2 || MODE == 0) return;
  const bool staged = tables.stages != nullptr && !tables.stages->rev.empty();
  // A line of zeros for the places of missing lines; its results are dropped.
  std::vector<std::complex<float>> own_zeros;
  const auto zeros = [&] {
    if (work != nullptr) return work->zero_line(size_t(N));
    own_zeros.resize(size_t(N));
    return own_zeros.data();
  };
  size_t done = 0;
  if (staged && (MODE == -2 || MODE == 2) && N >= kWideLineMinLength &&
      N <= kEightLinesMaxLength) {
    for (; done + 4 <= lines.size(); done += 4) fht_four_lines(tables, N, &lines[done], MODE, work);
    const size_t rest = lines.size() - done;
    if (rest >= 2) {
      std::complex<float>* const spare = zeros();
      std::complex<float>* four[4];
      for (size_t j = 0; j < 4; ++j) four[j] = j < rest ? lines[done + j] : spare;
      fht_four_lines(tables, N, four, MODE, work);
      return;
    }
  } else if (staged && N >= kEightLinesMinLength && N <= kEightLinesMaxLength) {
    for (; done + 8 <= lines.size(); done += 8)
      fht_eight_lines(tables, N, &lines[done], MODE, work);
    // A short remainder goes line by line; a longer one fills the missing
    // lanes from the line of zeros.
    const size_t rest = lines.size() - done;
    if (rest >= 3) {
      std::complex<float>* const spare = zeros();
      std::complex<float>* eight[8];
      for (size_t j = 0; j < 8; ++j) eight[j] = j < rest ? lines[done + j] : spare;
      fht_eight_lines(tables, N, eight, MODE, work);
      return;
    }
  }
  for (; done < lines.size(); ++done)
    fht_transform_line(tables, N, L, std::span(lines[done], size_t(N)), MODE, work);
}

void fht_transform_line(const FhtTableView& tables, int32_t N, int32_t L,
                        std::span<std::complex<float>> DATA, int32_t MODE, FhtLineWork* work) {
  if (MODE < -3 || MODE > 2 || MODE == 0) return;
  const bool two_lines = MODE == -2 || MODE == 2;
  if (N >= kWideLineMinLength && tables.stages != nullptr && !tables.stages->rev.empty()) {
    if (two_lines)
      fht_pair_line(tables, N, DATA.data(), MODE, work);
    else
      fht_wide_line(tables, N, DATA.data(), MODE, work);
    return;
  }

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

}  // namespace corvanta
