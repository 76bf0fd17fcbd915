#include "engine/conditioning/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace corvanta {
namespace {

struct Fit {
  std::vector<float> X, Y, coef, work;
  SplineInterval at;
  Fit(std::vector<float> x, const std::function<double(double)>& f) : X(std::move(x)) {
    for (const float v : X) Y.push_back(static_cast<float>(f(v)));
    coef.assign(3 * X.size(), 0.0f);
    work.assign(3 * X.size(), 0.0f);
    SPLINE_FIT(1, n(), X, Y, coef, work);
  }
  int32_t n() const { return static_cast<int32_t>(X.size()); }
  float operator()(float x) { return SPLINE_EVAL(1, n(), X, Y, coef, x, at); }
};

// Polynomials of degree two or less are reproduced everywhere, also beyond
// the knots, because the end slopes come from the parabola of the end knots.
TEST(Spline, ReproducesPolynomialsUpToDegreeTwo) {
  const auto line = [](double x) { return 3.0 - 2.0 * x; };
  const auto parabola = [](double x) { return 1.0 + 2.0 * x - 3.0 * x * x; };
  struct Case {
    const char* what;
    std::vector<float> X;
    std::function<double(double)> f;
  };
  const Case cases[] = {
      {"two knots, line", {0.0f, 1.5f}, line},
      {"three knots, parabola", {0.0f, 0.5f, 2.0f}, parabola},
      {"uneven knots, parabola", {0.0f, 0.1f, 0.35f, 0.4f, 0.9f, 1.0f, 1.7f}, parabola},
      {"many knots, line", {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f}, line},
  };
  for (const auto& c : cases) {
    Fit fit(c.X, c.f);
    for (float x = -0.3f; x <= c.X.back() + 0.3f; x += 0.01f)
      EXPECT_NEAR(fit(x), c.f(x), 2e-5 * (1.0 + std::fabs(c.f(x)))) << c.what << " x=" << x;
  }
}

TEST(Spline, ThreeKnotsGiveTheParabolaWithNoCubicTerm) {
  Fit fit({0.0f, 1.0f, 3.0f}, [](double x) { return x * x; });
  EXPECT_NEAR(fit.coef[2], 0.0f, 1e-6);  // d of interval 1
  EXPECT_NEAR(fit.coef[5], 0.0f, 1e-6);  // d of interval 2
  EXPECT_NEAR(fit.coef[1], 1.0f, 1e-6);  // c = 1 for x^2
  EXPECT_NEAR(fit.coef[6], 6.0f, 1e-5);  // slope at the last knot
}

TEST(Spline, SmoothCurveBetweenTheKnots) {
  // Knots every 0.1 over a sine wave: inside, the error of a cubic spline
  // is of order h^4/384 (about 3e-7); the parabolic end slopes are only
  // third-order, so the end intervals may be off by about h^3/12.
  std::vector<float> X;
  for (int i = 0; i < 64; ++i) X.push_back(static_cast<float>(i) * 0.1f);
  Fit fit(X, [](double x) { return std::sin(x); });
  for (float x = 0.0f; x <= 6.3f; x += 0.013f) {
    const bool inside = x > 1.0f && x < 5.3f;
    EXPECT_NEAR(fit(x), std::sin(x), inside ? 3e-6 : 1e-4) << x;
  }
}

TEST(Spline, RepeatedAbscissaStartsAStretch) {
  // Two straight stretches meeting at x = 1 with a step between them.
  std::vector<float> X = {0.0f, 0.5f, 1.0f, 1.0f, 2.0f};
  std::vector<float> Y = {0.0f, 1.0f, 2.0f, 10.0f, 12.0f};
  std::vector<float> coef(15), work(15);
  SPLINE_FIT(1, 5, X, Y, coef, work);
  SplineInterval at;
  EXPECT_NEAR(SPLINE_EVAL(1, 5, X, Y, coef, 0.25f, at), 0.5f, 1e-6);
  EXPECT_NEAR(SPLINE_EVAL(1, 5, X, Y, coef, 1.5f, at), 11.0f, 1e-6);
  // The search walks back from the remembered interval.
  EXPECT_NEAR(SPLINE_EVAL(1, 5, X, Y, coef, 0.75f, at), 1.5f, 1e-6);
  EXPECT_EQ(at.J, 2);
  SPLINE_RESET(at);
  EXPECT_EQ(at.J, 1);
}

// Eight rows fitted and evaluated side by side give, row by row, the bits of
// SPLINE_FIT and SPLINE_EVAL on that row alone: knots evenly spaced, uneven
// and with repeated abscissae (stretches of one, two and more knots), values
// of every size and sign, zeros of both signs; points inside, on the knots
// and beyond both ends, walked forwards and back.
TEST(Spline, RowsSideBySideGiveTheBitsOfEachRowAlone) {
  std::mt19937 gen(4242);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> kind(0, 9), exponent(-20, 20);
  auto value = [&] {
    switch (kind(gen)) {
      case 0: return 0.0f;
      case 1: return -0.0f;
      default: return std::ldexp(unit(gen), exponent(gen));
    }
  };
  struct Knots {
    const char* what;
    std::vector<float> X;
  };
  std::vector<Knots> cases = {{"one knot", {0.0f}},
                              {"two knots", {0.0f, 0.3f}},
                              {"three knots", {0.0f, 0.5f, 2.0f}},
                              {"stretches", {0.0f, 0.0f, 0.4f, 0.4f, 0.9f, 1.0f, 1.0f, 1.5f, 1.7f,
                                             2.0f, 2.5f, 2.5f}}};
  Knots even{"even, 256", {}}, uneven{"uneven, 203", {}};
  for (int i = 0; i < 256; ++i) even.X.push_back(static_cast<float>(i) * 0.00265f);
  float at = 0.0f;
  for (int i = 0; i < 203; ++i) uneven.X.push_back(at += 0.001f + 0.01f * (unit(gen) + 1.0f));
  cases.push_back(even);
  cases.push_back(uneven);

  for (const Knots& c : cases) {
    const int32_t n = static_cast<int32_t>(c.X.size());
    const SplineKnots knots = spline_knots(1, n, c.X);
    std::vector<float> Y(size_t(kSplineLanes) * size_t(n)), coef(3 * Y.size()), work(Y.size());
    std::vector<std::vector<float>> rows(kSplineLanes, std::vector<float>(size_t(n)));
    for (int32_t j = 0; j < kSplineLanes; ++j)
      for (int32_t i = 0; i < n; ++i) Y[size_t(i * kSplineLanes + j)] = rows[j][i] = value();
    spline_fit_lanes(knots, Y, coef, work);

    // Points across and beyond the knots, forwards then back, with the
    // intervals of one remembered search.
    std::vector<float> points;
    const float span = c.X.back() - c.X.front() + 0.5f;
    for (int k = 0; k <= 64; ++k) points.push_back(c.X.front() - 0.25f + span * float(k) / 64.0f);
    points.insert(points.end(), c.X.begin(), c.X.end());
    for (int k = 64; k >= 0; k -= 3) points.push_back(c.X.front() - 0.25f + span * float(k) / 64.0f);
    std::vector<int32_t> J;
    std::vector<float> g;
    SplineInterval interval;
    for (const float xv : points) {
      J.push_back(spline_interval(1, n, c.X, xv, interval));
      g.push_back(xv - c.X[size_t(J.back() - 1)]);
    }
    std::vector<float> out(size_t(kSplineLanes) * points.size());
    spline_eval_lanes(Y, coef, J, g, out);

    for (int32_t j = 0; j < kSplineLanes; ++j) {
      std::vector<float> row_coef(3 * size_t(n)), row_work(3 * size_t(n));
      SPLINE_FIT(1, n, c.X, rows[j], row_coef, row_work);
      for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < 3; ++k) {
          const float lane = coef[size_t((i * 3 + k) * kSplineLanes + j)];
          ASSERT_EQ(std::memcmp(&lane, &row_coef[size_t(3 * i + k)], sizeof lane), 0)
              << c.what << ": row " << j << " knot " << i + 1 << " coefficient " << k + 1;
        }
      SplineInterval alone;
      for (size_t k = 0; k < points.size(); ++k) {
        const float want = SPLINE_EVAL(1, n, c.X, rows[j], row_coef, points[k], alone);
        const float got = out[k * kSplineLanes + size_t(j)];
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << c.what << ": row " << j << " at " << points[k];
      }
    }
  }
}

}  // namespace
}  // namespace corvanta
