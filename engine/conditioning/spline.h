#pragma once
// Cubic spline through increasing knots, with end slopes taken from the
// parabola through the three end knots.

#include <cstdint>
#include <span>

namespace corvanta {

// The interval the last evaluation fell in; evaluations along a row start
// their search from it.
struct SplineInterval {
  int32_t J = 1;
};

void SPLINE_RESET(SplineInterval& remembered);

// Fits knots I1..N of X, Y (1-based). COEF(3, N) receives (b, c, d) per knot,
// S(x) = Y(i) + b g + c g^2 + d g^3 with g = x - X(i) on [X(i), X(i+1)];
// WORK(3, N) is scratch. Knots with the abscissa of the knot before start a
// new stretch, fitted on its own.
void SPLINE_FIT(int32_t I1, int32_t N, std::span<const float> X, std::span<const float> Y,
                std::span<float> COEF, std::span<float> WORK);

// Value at XV of the spline fitted by SPLINE_FIT; outside the knots the end
// intervals' cubics go on.
float SPLINE_EVAL(int32_t I1, int32_t N, std::span<const float> X, std::span<const float> Y,
                  std::span<const float> COEF, float XV, SplineInterval& remembered);

}  // namespace corvanta
