#pragma once
// Cubic spline through increasing knots, with end slopes taken from the
// parabola through the three end knots.

#include <cstdint>
#include <span>
#include <vector>

namespace corvanta {

// The interval the last evaluation fell in; evaluations along a row start
// their search from it.
struct SplineInterval {
  int32_t J = 1;
};

void SPLINE_RESET(SplineInterval& remembered);

// SPLINE_FIT and SPLINE_EVAL take one row; the scan preparation resamples
// its rows with the lane versions below, which give each row their bits.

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

// Fits of many rows over the same abscissae (the rows of an image): what
// depends on X alone is worked out once, and eight rows go through the rest
// side by side, one row per lane, every value by the operations of
// SPLINE_FIT and SPLINE_EVAL, so each row gets the bits of its own fit.
inline constexpr int32_t kSplineLanes = 8;

struct SplineKnots {
  int32_t I1 = 1, N = 0;
  std::vector<float> X;         // X(I1..N) at [i - 1]
  std::vector<int32_t> last;    // [f - 1]: the last knot of the stretch from f, else 0
  std::vector<float> diag;      // [i - 1]: the eliminated diagonal of inner knot i
  std::vector<float> ratio;     // [i - 1]: the elimination factor of inner knot i
};

SplineKnots spline_knots(int32_t I1, int32_t N, std::span<const float> X);

// SPLINE_FIT of kSplineLanes rows at once. Y[(i - 1) * 8 + j] is Y(i) of
// row j; COEF[((i - 1) * 3 + c) * 8 + j] receives coefficient c (b, c, d)
// of knot i and row j; WORK holds N * 8 floats.
void spline_fit_lanes(const SplineKnots& knots, std::span<const float> Y, std::span<float> COEF,
                      std::span<float> WORK);

// The interval and offset of SPLINE_EVAL at XV: J, and g = XV - X(J).
int32_t spline_interval(int32_t I1, int32_t N, std::span<const float> X, float XV,
                        SplineInterval& remembered);

// SPLINE_EVAL of the kSplineLanes rows fitted by spline_fit_lanes at the
// points of intervals J and offsets g: OUT[k * 8 + j] for point k, row j.
void spline_eval_lanes(std::span<const float> Y, std::span<const float> COEF,
                       std::span<const int32_t> J, std::span<const float> g,
                       std::span<float> OUT);

}  // namespace corvanta
