#pragma once
// The wavenumber response of the filter runs written out again in double
// precision, the independent reference for the engine's single-precision one.

#include <cmath>
#include <cstdint>

namespace corvanta::testing {

struct ReferenceFilter {
  int32_t ITYP = 0;  // 0 none, 5 strike notch, 6 notch with high cut
  int32_t IND = 1;   // 1 none, 2 gradient with upward continuation
  double STRIKE = 0, HASTR = 0;  // degrees
  double KH = 0, KS = 0;         // cut-off and shoulder, cycles per metre
  double h = 0;                  // continuation height, metres

  // Response at wavenumber (kx, ky), cycles per metre.
  double operator()(double kx, double ky) const {
    const double pi = 3.14159265358979323846;
    const double r = std::sqrt(kx * kx + ky * ky + 1e-14);
    double factor = 1.0;
    if (ITYP == 5 || ITYP == 6) {
      // Exact at 90 degrees, as the engine's degree sine and cosine are.
      const double s = STRIKE == 90 ? 1.0 : std::sin(STRIKE * pi / 180);
      const double c = STRIKE == 90 ? 0.0 : std::cos(STRIKE * pi / 180);
      const double t = kx * c - ky * s, u = kx * s + ky * c;
      double N = 1.0;  // the origin has no direction
      if (std::fabs(t) >= 5e-9 || std::fabs(u) >= 5e-9) {
        const double theta = std::fabs(t) >= 5e-9 ? std::atan(-u / t) * 180 / pi : 90.0;
        N = 1.0 - std::exp(-pi * std::pow(0.4697 * theta / std::fabs(STRIKE - HASTR), 2));
      }
      if (ITYP == 5) {
        factor = N;
      } else if (r > KH) {
        const double G = std::exp(-pi * std::pow(0.4697 * (r - KH) / std::fabs(KH - KS), 2));
        factor = N <= 0.99999 ? N * G : N;
      }
    }
    if (IND == 2) factor *= 2 * pi * 0.1 * r * std::exp(-2 * pi * r * h);
    return factor;
  }
};

}  // namespace corvanta::testing
