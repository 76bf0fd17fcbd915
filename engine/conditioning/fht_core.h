#pragma once
// The one fast Hartley transform behind both table sets: filling the tables,
// and loading, transforming and unloading a line per MODE. FHT_FFT and the
// HARTLEY_ routines differ only in where their tables live and when they are
// built.
//
// Tables for N = 2^L, indexed from 0 by k (entry k is angle k):
//   m9[i] = 2^i, i = 0..L
//   s9[k] = sin(2*pi*k/N), k = 0..N/4 (double)
//   t9[k] = tan(pi*k/N),   k = 0..N/4 (float)
//   a9[j] = j bit-reversed in r = L - L/2 bits, j = 0..2^r - 1 (for L >= 4)
//   nsq   = 2^(L/2), the block size of the bit-reversal permutation

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/modules/engine_state.h"

namespace corvanta {

// Work storage of the transforms, kept by a thread that transforms many
// lines: each line then reuses the pages of the one before. Taken fresh for
// every line, a long line's work was faulted in anew each time, and with
// many threads those faults held all of them up.
class FhtLineWork {
 public:
  // Eight floats, aligned as the kernels' vectors.
  struct alignas(32) Block {
    float v[8];
  };
  // At least n blocks, without values; what the last call got while enough.
  Block* blocks(size_t n) {
    if (n > size_) {
      // Given back first: the old and the new never held at once.
      data_.reset();
      size_ = 0;
      data_.reset(new Block[n]);
      size_ = n;
    }
    return data_.get();
  }
  // A line of n zeros, apart from the blocks: it fills the places of lines
  // missing from a group transformed side by side.
  std::complex<float>* zero_line(size_t n) {
    if (line_.size() < n) {
      line_ = {};
      line_.resize(n);
    }
    std::fill_n(line_.begin(), n, std::complex<float>());
    return line_.data();
  }

 private:
  std::unique_ptr<Block[]> data_;
  size_t size_ = 0;
  std::vector<std::complex<float>> line_;
};

struct FhtTableView {
  int32_t nsq = 0;
  const int32_t* a9 = nullptr;  // read only for L >= 4
  const float* t9 = nullptr;    // read only for L >= 3
  const double* s9 = nullptr;   // read only for L >= 3
  // The same tables per stage (empty below 16): with them lines of 16 and
  // more are transformed several values at a time.
  const TransformStages* stages = nullptr;
};

// Lengths the transforms accept: powers of two from 4 to max_n.
bool is_transform_length(int32_t N, int32_t max_n);

void fill_fht_powers(int32_t L, int32_t* m9);

// Sine and tangent tables for N >= 8 (nothing is written for N = 4). Returns
// the last half-secant of the sine recursion, 1/(2 cos(pi/N)), for N >= 16,
// otherwise 0.
double fill_fht_rotations(int32_t N, int32_t L, double* s9, float* t9);

// Bit reversal of 0..2^r - 1 in r bits.
void fill_fht_bitrev(int32_t r, int32_t* a9);

// The per-stage tables of length N from the tables just built (N >= 16;
// for shorter lengths `out` is emptied). Throws std::bad_alloc.
void fill_fht_stages(int32_t N, const FhtTableView& tables, TransformStages& out);

// Loads DATA per MODE, Hartley-transforms, unloads; DATA[0..N) only. N = 2^L
// with N >= 4 and tables built for N. Writes nothing but DATA and its own
// work lines (in `work` when given), so it may run on many lines at once,
// each thread with its own `work`. Throws std::bad_alloc when a long line's
// work lines cannot be had.
void fht_transform_line(const FhtTableView& tables, int32_t N, int32_t L,
                        std::span<std::complex<float>> DATA, int32_t MODE,
                        FhtLineWork* work = nullptr);

// fht_transform_line on every line (N values from each pointer), giving the
// same bytes; eight lines go through each operation together.
void fht_transform_lines(const FhtTableView& tables, int32_t N, int32_t L,
                         std::span<std::complex<float>* const> lines, int32_t MODE,
                         FhtLineWork* work = nullptr);

}  // namespace corvanta
