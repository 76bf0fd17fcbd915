#pragma once
// Reference templates drawn straight from their description, and direct
// double-precision transforms and correlations to check the fast paths by.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/degree_trig.h"
#include "common/rounding.h"
#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/hartley_fft.h"
#include "engine/modules/engine_state.h"
#include "engine/modules/module_variables.h"
#include "tests/support/reference_dft.h"

namespace corvanta::testing {

// A working grid of LX columns on a transform of LY rows, with both table
// sets built as the scan spectrum leaves them and an empty T_SPEC.
inline void set_working_grid(EngineState& S, int LX, int LY, float DY) {
  MODULE_PARAMETERS_mp_LX = LX;
  MODULE_PARAMETERS_mp_LY = LY;
  MODULE_PARAMETERS_mp_LX21 = LX / 2 + 1;
  S.DY = DY;
  std::vector<std::complex<float>> line(size_t(LX), 0.0f);
  HARTLEY_FFT(S, LX, line, 0);
  prepare_fht_tables(S, LY);
  S.T_SPEC.assign(size_t(LY) * size_t(LX / 2 + 1), 0.0f);
}

// A template on the periodic LX x LY grid: value(c, r), 1-based, column
// fastest; only the non-zero pixels are listed.
struct TemplateGrid {
  int LX = 0;
  int LY = 0;
  struct Pixel {
    int c, r;
    double v;
  };
  std::vector<Pixel> pixels;
  float minw = 0.0f;  // sinusoids only
};

// The trace of a plane of core angle CA: in each column the rows j with
// lo <= (j-1)*DY < hi around the curve, all in single precision. The rows at
// and below the origin are kept, with their reflections through the origin
// for the rows below it.
inline TemplateGrid sine_template(float CA, float BDIAM, float DY, int LX, int LY) {
  const float amp = BDIAM * cosd(CA) / (2.0f * sind(CA));
  const float step = 360.0f / static_cast<float>(LX);
  struct Drawn {
    int c, j;
  };
  std::vector<Drawn> drawn;
  int previous = 1, row = 1;
  float jump = -1.0f;
  for (int i = 1; i <= LX; ++i) {
    const float t = amp * sind(static_cast<float>(i - 1) * step);
    const float lo = t - DY / 2.0f, hi = t + DY / 2.0f;
    for (int j = nint_sat(lo / DY) + 1; j <= nint_sat(hi / DY) + 1; ++j) {
      const float y = static_cast<float>(j - 1) * DY;
      if (lo <= y && y < hi) {
        drawn.push_back({i, j});
        row = j;
      }
    }
    jump = std::max(jump, static_cast<float>(std::abs(row - previous)));
    previous = row;
  }
  TemplateGrid g;
  g.LX = LX;
  g.LY = LY;
  g.minw = jump > 1.0f ? jump + 1.0f : 1.0f;
  const float value = std::sqrt(static_cast<float>(LX) * static_cast<float>(LY)) /
                      static_cast<float>(drawn.size());
  for (const Drawn& d : drawn) {
    if (d.j < 1) continue;
    g.pixels.push_back({d.c, d.j, value});
    if (d.j >= 2) g.pixels.push_back({(LX - d.c + 1) % LX + 1, LY - d.j + 2, value});
  }
  return g;
}

// Two boxes of nbx columns by nby rows (both odd), centred on (1, 1) and on
// (LX/2 + 1, 1); together they sum to sqrt(LX*LY).
inline TemplateGrid box_template(int nbx, int nby, int LX, int LY) {
  TemplateGrid g;
  g.LX = LX;
  g.LY = LY;
  const float value = std::sqrt(static_cast<float>(LX) * static_cast<float>(LY)) /
                      static_cast<float>(2 * nbx * nby);
  for (int centre : {0, LX / 2})
    for (int u = -nbx / 2; u <= nbx / 2; ++u)
      for (int v = -nby / 2; v <= nby / 2; ++v)
        g.pixels.push_back({((centre + u) % LX + LX) % LX + 1, (v % LY + LY) % LY + 1, value});
  return g;
}

// The template as a full grid, column fastest.
inline std::vector<double> template_image(const TemplateGrid& g) {
  std::vector<double> image(size_t(g.LX) * size_t(g.LY), 0.0);
  for (const auto& p : g.pixels) image[size_t(p.r - 1) * g.LX + size_t(p.c - 1)] += p.v;
  return image;
}

// Unitary forward 2-D DFT of a real grid s(c, l), c = 1..LX, l = 1..NY
// (column fastest), zero in rows NY+1..LY: spectrum (LY, LX/2+1), depth
// fastest, as the engine lays its spectra out.
inline std::vector<std::complex<double>> grid_spectrum(const std::vector<double>& s, int LX,
                                                       int NY, int LY) {
  const int LX21 = LX / 2 + 1;
  std::vector<std::vector<std::complex<double>>> rows;
  for (int l = 0; l < NY; ++l)
    rows.push_back(reference_dft({s.begin() + ptrdiff_t(l) * LX, s.begin() + ptrdiff_t(l + 1) * LX},
                                 -1));
  std::vector<std::complex<double>> spectrum(size_t(LY) * LX21);
  for (int m = 0; m < LX21; ++m) {
    std::vector<std::complex<double>> column(size_t(LY), 0.0);
    for (int l = 0; l < NY; ++l) column[size_t(l)] = rows[size_t(l)][size_t(m)];
    const auto transformed = reference_dft(column, -1);
    std::copy(transformed.begin(), transformed.end(), spectrum.begin() + ptrdiff_t(m) * LY);
  }
  return spectrum;
}

// (1/sqrt(LX*LY)) * sum over template pixels of t(p, q) * s(i + p, J + q),
// offsets taken modulo the grid, s zero in rows above NY.
inline double correlate(const TemplateGrid& g, const std::vector<double>& s, int NY, int i,
                        int J) {
  double sum = 0.0;
  for (const auto& p : g.pixels) {
    const int c = (i - 1 + p.c - 1) % g.LX;
    const int r = (J - 1 + p.r - 1) % g.LY;
    if (r < NY) sum += p.v * s[size_t(r) * g.LX + c];
  }
  return sum / std::sqrt(double(g.LX) * double(g.LY));
}

}  // namespace corvanta::testing
