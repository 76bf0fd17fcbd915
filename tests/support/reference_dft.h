#pragma once
// A direct discrete Fourier transform in double precision, the independent
// reference for the engine's fast transforms: kernel e^(-2 pi i nk/N) forward
// (sign -1) and e^(+2 pi i nk/N) backward (sign +1), scaled by 1/sqrt(N).

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace corvanta::testing {

inline std::vector<std::complex<double>> reference_dft(const std::vector<std::complex<double>>& x,
                                                       int sign) {
  const size_t n = x.size();
  const double pi = 3.14159265358979323846;
  // One table of the N roots; the index n*k is reduced exactly.
  std::vector<std::complex<double>> root(n);
  for (size_t j = 0; j < n; ++j) {
    const double a = 2.0 * pi * double(j) / double(n);
    root[j] = {std::cos(a), sign * std::sin(a)};
  }
  std::vector<std::complex<double>> out(n);
  const double scale = 1.0 / std::sqrt(double(n));
  for (size_t k = 0; k < n; ++k) {
    std::complex<double> sum = 0.0;
    for (size_t t = 0; t < n; ++t) sum += x[t] * root[(t * k) % n];
    out[k] = sum * scale;
  }
  return out;
}

}  // namespace corvanta::testing
