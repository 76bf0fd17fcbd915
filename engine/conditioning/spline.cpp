#include "engine/conditioning/spline.h"

#include <algorithm>

namespace corvanta {
namespace {

// Slope at X(p) of the parabola through knots p, q, r.
float parabola_slope(std::span<const float> X, std::span<const float> Y, int32_t p, int32_t q,
                     int32_t r) {
  auto x = [&](int32_t i) { return X[size_t(i - 1)]; };
  auto y = [&](int32_t i) { return Y[size_t(i - 1)]; };
  const float h1 = x(q) - x(p);
  const float h2 = x(r) - x(p);
  return ((h1 * h1 - h2 * h2) * y(p) + h2 * h2 * y(q) - h1 * h1 * y(r)) / (h1 * h2 * (h2 - h1));
}

void fit_stretch(int32_t f, int32_t l, std::span<const float> X, std::span<const float> Y,
                 std::span<float> COEF, std::span<float> WORK) {
  auto x = [&](int32_t i) { return X[size_t(i - 1)]; };
  auto y = [&](int32_t i) { return Y[size_t(i - 1)]; };
  auto coef = [&](int32_t k, int32_t i) -> float& { return COEF[size_t(k - 1) + 3 * size_t(i - 1)]; };
  auto work = [&](int32_t k, int32_t i) -> float& { return WORK[size_t(k - 1) + 3 * size_t(i - 1)]; };
  auto h = [&](int32_t i) { return x(i + 1) - x(i); };
  auto delta = [&](int32_t i) { return (y(i + 1) - y(i)) / h(i); };
  auto slope = [&](int32_t i) -> float& { return coef(1, i); };

  if (f == l) {  // a single knot: a constant
    coef(1, f) = coef(2, f) = coef(3, f) = 0.0f;
    return;
  }
  if (l == f + 1) {  // two knots: the straight line
    const float b = delta(f);
    coef(1, f) = coef(1, l) = b;
    coef(2, f) = coef(3, f) = coef(2, l) = coef(3, l) = 0.0f;
    return;
  }

  slope(f) = parabola_slope(X, Y, f, f + 1, f + 2);
  slope(l) = parabola_slope(X, Y, l, l - 1, l - 2);

  // Continuous second derivatives at the inner knots:
  //   h(i) s(i-1) + 2 (h(i-1) + h(i)) s(i) + h(i-1) s(i+1)
  //     = 3 (h(i) delta(i-1) + h(i-1) delta(i)).
  // WORK(1, i) holds the eliminated diagonal, WORK(2, i) the right side.
  for (int32_t i = f + 1; i <= l - 1; ++i) {
    float diag = 2.0f * (h(i - 1) + h(i));
    float rhs = 3.0f * (h(i) * delta(i - 1) + h(i - 1) * delta(i));
    if (i == f + 1) {
      rhs -= h(i) * slope(f);
    } else {
      const float m = h(i) / work(1, i - 1);
      diag -= m * h(i - 2);
      rhs -= m * work(2, i - 1);
    }
    if (i == l - 1) rhs -= h(i - 1) * slope(l);
    work(1, i) = diag;
    work(2, i) = rhs;
  }
  slope(l - 1) = work(2, l - 1) / work(1, l - 1);
  for (int32_t i = l - 2; i >= f + 1; --i) slope(i) = (work(2, i) - h(i - 1) * slope(i + 1)) / work(1, i);

  for (int32_t i = f; i <= l - 1; ++i) {
    const float hi = h(i);
    const float d = delta(i);
    coef(2, i) = (3.0f * d - 2.0f * slope(i) - slope(i + 1)) / hi;
    coef(3, i) = (slope(i) + slope(i + 1) - 2.0f * d) / (hi * hi);
  }
  coef(2, l) = coef(3, l) = 0.0f;
}

}  // namespace

void SPLINE_RESET(SplineInterval& remembered) { remembered.J = 1; }

void SPLINE_FIT(int32_t I1, int32_t N, std::span<const float> X, std::span<const float> Y,
                std::span<float> COEF, std::span<float> WORK) {
  int32_t f = I1;
  for (int32_t i = I1 + 1; i <= N + 1; ++i) {
    if (i == N + 1 || X[size_t(i - 1)] == X[size_t(i - 2)]) {
      fit_stretch(f, i - 1, X, Y, COEF, WORK);
      f = i;
    }
  }
}

float SPLINE_EVAL(int32_t I1, int32_t N, std::span<const float> X, std::span<const float> Y,
                  std::span<const float> COEF, float XV, SplineInterval& remembered) {
  auto x = [&](int32_t i) { return X[size_t(i - 1)]; };
  int32_t J = std::max(std::min(remembered.J, N - 1), I1);
  while (J < N - 1 && XV > x(J + 1)) ++J;
  while (J > I1 && XV < x(J)) --J;
  remembered.J = J;
  const float g = XV - x(J);
  const size_t c = 3 * size_t(J - 1);
  return Y[size_t(J - 1)] + g * (COEF[c] + g * (COEF[c + 1] + g * COEF[c + 2]));
}

}  // namespace corvanta
