/*
 * Fits cubic splines through 1-based knots and evaluates them, either one row at a time or eight
 * rows side by side in vector lanes. fit_stretch solves a tridiagonal system for the inner knot
 * slopes by forward elimination and back substitution, with the two end slopes fixed by parabolas
 * through the three end knots. SPLINE_FIT cuts the knots into stretches wherever an abscissa
 * repeats the one before and fits each stretch on its own. spline_knots works out once what
 * depends on X alone (stretch ends, eliminated diagonals, elimination factors), and
 * spline_fit_lanes reuses these with the same steps as fit_stretch, so spline_knots must be built
 * from the same X. spline_interval finds a point's interval starting from the one remembered in
 * SplineInterval, and SPLINE_EVAL and spline_eval_lanes evaluate the interval's cubic in nested
 * form.
 */
#include "engine/conditioning/spline.h"

#include <algorithm>
#include <cstring>

#include "engine/modules/cpu_targets.h"
#include "engine/modules/lanes.h"

namespace corvanta {
namespace {

// Slope at X(p) of the parabola through knots p, q, r.
float parabola_slope(std::span<const float> X, std::span<const float> Y, int32_t p, int32_t q,
                     int32_t r) {
  auto x = [&](int32_t i) { return X[size_t(i - 1)]; };
  auto y = [&](int32_t i) { return Y[size_t(i - 1)]; };
  const float h1 = x(q) - x(p);
  const float h2 = x(r) - x(p);
  // Example: X = 0, 1, 2 and Y = 0, 1, 4 (y = x²) with p = 1 give h1 = 1, h2 = 2 and slope (−3·0 +
  // 4·1 − 1·4) / 2 = 0; with p = 3, q = 2, r = 1 the negative steps give (−3·4 + 4 − 0) / −2 = 4,
  // the slope of x² at 2.
  return ((h1 * h1 - h2 * h2) * y(p) + h2 * h2 * y(q) - h1 * h1 * y(r)) / (h1 * h2 * (h2 - h1));
}

void fit_stretch(int32_t f, int32_t l, std::span<const float> X, std::span<const float> Y,
                 std::span<float> COEF, std::span<float> WORK) {
  auto x = [&](int32_t i) { return X[size_t(i - 1)]; };
  auto y = [&](int32_t i) { return Y[size_t(i - 1)]; };
  auto coef = [&](int32_t k, int32_t i) -> float& {
    // COEF and WORK are (3, N) arrays in column order: entry (k, i) lies at (k − 1) + 3 (i − 1).
    return COEF[size_t(k - 1) + 3 * size_t(i - 1)];
  };
  auto work = [&](int32_t k, int32_t i) -> float& {
    return WORK[size_t(k - 1) + 3 * size_t(i - 1)];
  };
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

  // The two branches above have returned, so here the stretch has at least three knots, which the
  // end parabolas need.
  slope(f) = parabola_slope(X, Y, f, f + 1, f + 2);
  slope(l) = parabola_slope(X, Y, l, l - 1, l - 2);

  // Continuous second derivatives at the inner knots:
  //   h(i) s(i-1) + 2 (h(i-1) + h(i)) s(i) + h(i-1) s(i+1)
  //     = 3 (h(i) delta(i-1) + h(i-1) delta(i)).
  // WORK(1, i) holds the eliminated diagonal, WORK(2, i) the right side.
  for (int32_t i = f + 1; i <= l - 1; ++i) {
    float diag = 2.0f * (h(i - 1) + h(i));
    float rhs = 3.0f * (h(i) * delta(i - 1) + h(i - 1) * delta(i));
    // The first inner row moves the known slope(f) to the right side; every later row removes its
    // sub-diagonal h(i) with the factor m against the previous row, whose super-diagonal is h(i −
    // 2).
    if (i == f + 1) {
      rhs -= h(i) * slope(f);
    } else {
      const float m = h(i) / work(1, i - 1);
      diag -= m * h(i - 2);
      rhs -= m * work(2, i - 1);
    }
    // On the last inner row the known slope(l) moves to the right side as well; with three knots
    // this row is also the first, so both corrections apply.
    if (i == l - 1) rhs -= h(i - 1) * slope(l);
    work(1, i) = diag;
    work(2, i) = rhs;
  }
  // Back substitution from the last inner knot down to f + 1, each slope using the one after it.
  slope(l - 1) = work(2, l - 1) / work(1, l - 1);
  for (int32_t i = l - 2; i >= f + 1; --i)
    slope(i) = (work(2, i) - h(i - 1) * slope(i + 1)) / work(1, i);

  for (int32_t i = f; i <= l - 1; ++i) {
    const float hi = h(i);
    const float d = delta(i);
    // Example: delta 1 with both slopes 1 gives c = 0 and d = 0, the straight line.
    coef(2, i) = (3.0f * d - 2.0f * slope(i) - slope(i + 1)) / hi;
    coef(3, i) = (slope(i) + slope(i + 1) - 2.0f * d) / (hi * hi);
  }
  // The stretch's last knot keeps its slope in b but no curvature terms.
  coef(2, l) = coef(3, l) = 0.0f;
}

}  // namespace

void SPLINE_RESET(SplineInterval& remembered) { remembered.J = 1; }

void SPLINE_FIT(int32_t I1, int32_t N, std::span<const float> X, std::span<const float> Y,
                std::span<float> COEF, std::span<float> WORK) {
  int32_t f = I1;
  // Running i to N + 1 closes the final stretch. Example: X = 0, 1, 1, 2 gives stretches 1..2 and
  // 3..4.
  for (int32_t i = I1 + 1; i <= N + 1; ++i) {
    if (i == N + 1 || X[size_t(i - 1)] == X[size_t(i - 2)]) {
      fit_stretch(f, i - 1, X, Y, COEF, WORK);
      f = i;
    }
  }
}

int32_t spline_interval(int32_t I1, int32_t N, std::span<const float> X, float XV,
                        SplineInterval& remembered) {
  auto x = [&](int32_t i) { return X[size_t(i - 1)]; };
  // The remembered interval is clamped to I1..N − 1; points beyond the knots stay in the end
  // intervals. Example: X = 0, 1, 2, 3, J = 1 and XV = 2.5 step forward to J = 3.
  int32_t J = std::max(std::min(remembered.J, N - 1), I1);
  while (J < N - 1 && XV > x(J + 1)) ++J;
  while (J > I1 && XV < x(J)) --J;
  remembered.J = J;
  return J;
}

float SPLINE_EVAL(int32_t I1, int32_t N, std::span<const float> X, std::span<const float> Y,
                  std::span<const float> COEF, float XV, SplineInterval& remembered) {
  const int32_t J = spline_interval(I1, N, X, XV, remembered);
  const float g = XV - X[size_t(J - 1)];
  const size_t c = 3 * size_t(J - 1);
  // S(x) = Y(J) + g (b + g (c + g d)), evaluated innermost first.
  return Y[size_t(J - 1)] + g * (COEF[c] + g * (COEF[c + 1] + g * COEF[c + 2]));
}

SplineKnots spline_knots(int32_t I1, int32_t N, std::span<const float> X) {
  SplineKnots k;
  k.I1 = I1;
  k.N = N;
  // Copies X(1..N) so that [i − 1] is knot i whatever I1 is.
  k.X.assign(X.begin(), X.begin() + N);
  k.last.assign(size_t(N), 0);
  k.diag.assign(size_t(N), 0.0f);
  k.ratio.assign(size_t(N), 0.0f);
  auto x = [&](int32_t i) { return X[size_t(i - 1)]; };
  auto h = [&](int32_t i) { return x(i + 1) - x(i); };
  int32_t f = I1;
  for (int32_t i = I1 + 1; i <= N + 1; ++i) {
    if (i < N + 1 && x(i) != x(i - 1)) continue;
    const int32_t l = i - 1;
    // Only the first knot of a stretch gets its end here; the other entries stay 0.
    k.last[size_t(f - 1)] = l;
    // The diagonal of the elimination of fit_stretch, which no row changes.
    for (int32_t j = f + 1; j <= l - 1; ++j) {
      float diag = 2.0f * (h(j - 1) + h(j));
      if (j > f + 1) {
        // The same factor m that fit_stretch forms on the fly; ratio of the first inner knot stays
        // 0 and is never read.
        const float m = h(j) / k.diag[size_t(j - 2)];
        diag -= m * h(j - 2);
        k.ratio[size_t(j - 1)] = m;
      }
      k.diag[size_t(j - 1)] = diag;
    }
    f = i;
  }
  return k;
}

// fit_stretch on every stretch, a lane per row, its diagonal taken from the
// knots.
CORVANTA_CLONES void spline_fit_lanes(const SplineKnots& knots, std::span<const float> Y,
                                      std::span<float> COEF, std::span<float> WORK) {
  constexpr int32_t W = kSplineLanes;
  auto x = [&](int32_t i) { return knots.X[size_t(i - 1)]; };
  auto h = [&](int32_t i) { return x(i + 1) - x(i); };
  auto y = [&](int32_t i) LANES_LAMBDA { return load8(Y.data() + size_t(i - 1) * W); };
  auto delta = [&](int32_t i) LANES_LAMBDA { return (y(i + 1) - y(i)) / splat(h(i)); };
  auto coef_at = [&](int32_t c, int32_t i) {
    return COEF.data() + (size_t(i - 1) * 3 + size_t(c - 1)) * W;
  };
  auto work_at = [&](int32_t i) { return WORK.data() + size_t(i - 1) * W; };
  auto slope = [&](int32_t i) LANES_LAMBDA { return load8(coef_at(1, i)); };
  // Slope at X(p) of the parabola through knots p, q, r.
  auto parabola_slope = [&](int32_t p, int32_t q, int32_t r) LANES_LAMBDA {
    const float h1 = x(q) - x(p);
    const float h2 = x(r) - x(p);
    return (splat(h1 * h1 - h2 * h2) * y(p) + splat(h2 * h2) * y(q) - splat(h1 * h1) * y(r)) /
           splat(h1 * h2 * (h2 - h1));
  };
  const V8 zero{};

  // Walks from stretch to stretch through last, so each lane fit needs spline_knots' table for
  // this X.
  for (int32_t f = knots.I1; f <= knots.N;) {
    const int32_t l = knots.last[size_t(f - 1)];
    if (f == l) {
      for (int32_t c = 1; c <= 3; ++c) store8(coef_at(c, f), zero);
    } else if (l == f + 1) {
      const V8 b = delta(f);
      store8(coef_at(1, f), b);
      store8(coef_at(1, l), b);
      for (const int32_t i : {f, l}) {
        store8(coef_at(2, i), zero);
        store8(coef_at(3, i), zero);
      }
    } else {
      store8(coef_at(1, f), parabola_slope(f, f + 1, f + 2));
      store8(coef_at(1, l), parabola_slope(l, l - 1, l - 2));
      // The right sides of the elimination; the diagonal is the knots'.
      V8 previous_rhs{};
      for (int32_t i = f + 1; i <= l - 1; ++i) {
        V8 rhs = splat(3.0f) * (splat(h(i)) * delta(i - 1) + splat(h(i - 1)) * delta(i));
        if (i == f + 1)
          rhs -= splat(h(i)) * slope(f);
        else
          rhs -= splat(knots.ratio[size_t(i - 1)]) * previous_rhs;
        if (i == l - 1) rhs -= splat(h(i - 1)) * slope(l);
        store8(work_at(i), rhs);
        previous_rhs = rhs;
      }
      // Back substitution kept in next, the slope just found, and written to b of each knot.
      V8 next = load8(work_at(l - 1)) / splat(knots.diag[size_t(l - 2)]);
      store8(coef_at(1, l - 1), next);
      for (int32_t i = l - 2; i >= f + 1; --i) {
        next = (load8(work_at(i)) - splat(h(i - 1)) * next) / splat(knots.diag[size_t(i - 1)]);
        store8(coef_at(1, i), next);
      }
      for (int32_t i = f; i <= l - 1; ++i) {
        const float hi = h(i);
        const V8 d = delta(i);
        const V8 si = slope(i), sn = slope(i + 1);
        store8(coef_at(2, i), (splat(3.0f) * d - splat(2.0f) * si - sn) / splat(hi));
        store8(coef_at(3, i), (si + sn - splat(2.0f) * d) / splat(hi * hi));
      }
      store8(coef_at(2, l), zero);
      store8(coef_at(3, l), zero);
    }
    f = l + 1;
  }
}

CORVANTA_CLONES void spline_eval_lanes(std::span<const float> Y, std::span<const float> COEF,
                                       std::span<const int32_t> J, std::span<const float> g,
                                       std::span<float> OUT) {
  constexpr size_t W = kSplineLanes;
  // The interval J and offset g of each point are shared by all eight lanes, so one splat of g
  // serves every row.
  for (size_t k = 0; k < J.size(); ++k) {
    const size_t j = size_t(J[k] - 1);
    const V8 gk = splat(g[k]);
    const float* c = COEF.data() + 3 * j * W;
    const V8 v = load8(Y.data() + j * W) +
                 gk * (load8(c) + gk * (load8(c + W) + gk * load8(c + 2 * W)));
    store8(OUT.data() + k * W, v);
  }
}

}  // namespace corvanta
