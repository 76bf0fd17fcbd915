// Template spectra. Both templates are symmetric through their origin, so
// their spectra are real and T_SPEC keeps one float per wavenumber. The
// sinusoid's rows are symmetric about the quarter-turn column, which makes
// their spectra real at even and imaginary at odd azimuthal wavenumbers; the
// rows above the origin follow from those below by reflection, and two
// wavenumber columns share one depth transform. Every breakout row is the
// same, so one transform along each axis gives the whole spectrum.

#include "engine/picking/sinu_spect.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <new>
#include <span>
#include <vector>

#include "common/degree_trig.h"
#include "common/fortran_format.h"
#include "common/parallel_range.h"
#include "common/rounding.h"
#include "engine/conditioning/fht_core_lanes.h"
#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/hartley_fft.h"
#include "engine/modules/module_variables.h"
#include "engine/picking/work_line.h"

namespace corvanta {
namespace {

using Line = WorkLine;

// Template rows drawn below the origin: T_IMAGE(c, r) for rows 1..JT1 only,
// column fastest. Rows above the origin are never transformed (their
// spectra are reflections), so they are not stored.
struct TemplateImage {
  int32_t LX = 0;
  int32_t JT1 = 0;
  std::vector<float> cells;
  float& at(int32_t c, int32_t r) { return cells[size_t(r - 1) * size_t(LX) + size_t(c - 1)]; }
};

// T_SPEC(j, m), depth fastest.
struct Spectrum {
  std::span<float> a;
  int32_t LY;
  float& operator()(int32_t j, int32_t m) { return a[size_t(m - 1) * size_t(LY) + size_t(j - 1)]; }
};

void allocation_failure(EngineState& S, int32_t LX, int32_t LY, int32_t& IERR) {
  S.listing.blank();
  S.listing.ff("**** Problem allocating arrays in subr SINU_SPECT****");
  S.listing.ff("**** LX =", LX, "  LY=", LY, " ****");
  S.listing.ff("**** IERR=17 ****");
  IERR = 17;
}

float sine_amplitude(float CA, float BDIAM) {
  return BDIAM * cosd(CA) / (2.0f * sind(CA));
}

// JT1 of a sinusoid: every drawn row offset q has |q| <= JT1 - 1. Taken from
// the amplitude's size so that it also holds for a negative amplitude.
int64_t sine_rows(float SIN_AMP, float DY) {
  return int64_t{nint_sat((DY / 2.0f + std::fabs(SIN_AMP)) / DY)} + 1;
}

int32_t box_rows(float TRIAL, float DY) {
  const int64_t n = nint_sat(TRIAL / DY);
  return static_cast<int32_t>(2 * (n / 2) + 1);
}

// Draws the trace of a plane of core angle CA, one pixel per column in the
// row nearest the curve, each worth sqrt(LX*LY)/NTPIX. MINW is one more than
// the largest jump between neighbouring columns (the wrap from column LX back
// to column 1 not counted), at least 1.
void SINE_TEMPLATE(float CA, float BDIAM, float DY, int32_t LX, int32_t LY, TemplateImage& T_IMAGE,
                   int32_t& JT1, int32_t& JT2, float& MINW) {
  const float SIN_AMP = sine_amplitude(CA, BDIAM);
  const float V = std::sqrt(static_cast<float>(LX) * static_cast<float>(LY));
  const float step = 360.0f / static_cast<float>(LX);
  int32_t NTPIX = 0;
  int32_t P = 1;
  int32_t O = 1;
  float G = -1.0f;
  for (int32_t i = 1; i <= LX; ++i) {
    const float t = SIN_AMP * sind(static_cast<float>(i - 1) * step);
    const float lo = t - DY / 2.0f;
    const float hi = t + DY / 2.0f;
    const int32_t first = nint_sat(lo / DY) + 1;
    const int32_t last = nint_sat(hi / DY) + 1;
    for (int32_t j = first; j <= last; ++j) {
      const float y = static_cast<float>(j - 1) * DY;
      if (!(lo <= y && y < hi)) continue;
      if (j >= 1 && j <= T_IMAGE.JT1) T_IMAGE.at(i, j) = V;
      ++NTPIX;
      O = j;
    }
    G = std::max(G, static_cast<float>(std::abs(O - P)));
    P = O;
  }
  MINW = G > 1.0f ? G + 1.0f : 1.0f;
  JT1 = T_IMAGE.JT1;
  JT2 = LY - JT1 + 2;
  const float n = static_cast<float>(NTPIX);
  for (float& v : T_IMAGE.cells) v = v / n;
}

// Two boxes of NBX columns by NBY rows, centred on column 1 and half a turn
// away, both on row 1; each pixel worth sqrt(LX*LY)/(2*NBX*NBY). Only the
// rows at and below the origin are stored: every row is the same.
void BOX_TEMPLATE(int32_t NBX, int32_t NBY, int32_t LX, int32_t LY, TemplateImage& T_IMAGE,
                  int32_t& JT1, int32_t& JT2) {
  const int32_t ha = NBX / 2;
  const int32_t hb = NBY / 2;
  JT1 = hb + 1;
  JT2 = LY - hb + 1;
  const int32_t LX21 = LX / 2 + 1;
  const float V = std::sqrt(static_cast<float>(LX) * static_cast<float>(LY));
  const float value = V / static_cast<float>(2 * int64_t{NBX} * int64_t{NBY});
  for (int32_t r = 1; r <= JT1; ++r) {
    for (int32_t u = -ha; u <= ha; ++u) {
      T_IMAGE.at(u + 1 <= 0 ? u + 1 + LX : u + 1, r) = value;
      T_IMAGE.at(LX21 + u <= 0 ? LX21 + u + LX : LX21 + u, r) = value;
    }
  }
}

// Depth transforms of the packed sinusoid spectrum. An odd column holds a
// depth sequence even about row 1 and the next column one odd about row 1,
// so the transform of their difference carries the first column's spectrum
// in its real part and the second's in its imaginary part.
bool STY5(EngineState& S, Spectrum T, int32_t LX21, int32_t LY, int32_t JT1, int32_t JT2) {
  auto load = [&](Line& X, int32_t m, bool pair) {
    for (int32_t j = 1; j <= LY; ++j) {
      const bool drawn = j <= JT1 || j >= JT2;
      X[size_t(j - 1)] = {drawn ? (pair ? T(j, m) - T(j, m + 1) : T(j, m)) : 0.0f, 0.0f};
    }
  };
  std::atomic<bool> failed{false};
  const int32_t pairs = (LX21 - 1) / 2;
  constexpr int32_t kGroup = 8;  // pairs transformed side by side
  // The last task is column LX21, alone.
  const int32_t group = lines_per_task(LY, kGroup);
  const int32_t groups = (pairs + group - 1) / group;
#pragma omp parallel
  {
    std::array<Line, kGroup> X;
    FhtLineWork work;  // the transforms' own, kept from line to line
    bool ready = true;
    for (int32_t q = 0; q < group; ++q) {
      X[size_t(q)] = obtain_work_line(size_t(LY), failed);
      ready = ready && !X[size_t(q)].empty();
    }
    // STY5_PARALLEL: odd columns 1, 3, ..., LX21 - 2, each thread its own
    // groups of pairs.
#pragma omp for schedule(dynamic)
    for (int32_t g = 0; g <= groups; ++g) {
      if (!ready) continue;
      try {
        std::array<std::complex<float>*, kGroup> lines{};
        if (g == groups) {
          load(X[0], LX21, false);
          lines[0] = X[0].data();
          fht_fft_lines(S, LY, std::span(lines).first(1), -1, &work);
          for (int32_t j = 1; j <= LY; ++j) T(j, LX21) = X[0][size_t(j - 1)].real();
          continue;
        }
        const int32_t p0 = g * group;
        const int32_t n = std::min(group, pairs - p0);
        for (int32_t q = 0; q < n; ++q) {
          load(X[size_t(q)], 2 * (p0 + q) + 1, true);
          lines[size_t(q)] = X[size_t(q)].data();
        }
        fht_fft_lines(S, LY, std::span(lines).first(size_t(n)), -1, &work);
        for (int32_t q = 0; q < n; ++q) {
          const int32_t m = 2 * (p0 + q) + 1;
          for (int32_t j = 1; j <= LY; ++j) {
            T(j, m) = X[size_t(q)][size_t(j - 1)].real();
            T(j, m + 1) = X[size_t(q)][size_t(j - 1)].imag();
          }
        }
      } catch (...) {
        failed = true;  // nothing may throw out of the region
      }
    }
  }
  return !failed;
}

// The breakout's spectrum from the azimuth spectrum of its rows, `row`: every
// drawn row is the same, so one depth transform of column 1, scaled, gives
// every odd column. The even columns carry no template content (the boxes
// repeat every half turn) and are not read; they keep the row spectrum of
// the drawn rows. Each column is filled whole by one thread. False when
// the columns could not all be filled.
[[nodiscard]] bool TEMPLATE_DEPTH_FHT(EngineState& S, Spectrum T, const Line& row, int32_t LX21,
                                      int32_t LY, int32_t JT1, int32_t JT2) {
  const auto drawn = [&](int32_t j) { return j <= JT1 || j >= JT2; };
  const float W = row[0].real();  // column 1 of the drawn rows
  Line x(static_cast<size_t>(LY));
  for (int32_t j = 1; j <= LY; ++j) x[size_t(j - 1)] = {drawn(j) ? W : 0.0f, 0.0f};
  prepare_fht_tables(S, LY);
  FHT_FFT(S, LY, LY, x, -1);
  return parallel_range(1, LX21, [&](int32_t m) {
    const float v = row[size_t(m - 1)].real();
    if (m % 2 == 1) {
      const float f = v / W;
      for (int32_t j = 1; j <= LY; ++j) T(j, m) = x[size_t(j - 1)].real() * f;
    } else {
      for (int32_t j = 1; j <= LY; ++j) T(j, m) = drawn(j) ? v : 0.0f;
    }
  });
}

}  // namespace

std::string trial_line_text(int32_t ISEQ, float TRIAL) {
  if (ISEQ == 1) return " core angle =" + format_f(TRIAL, 6, 2) + " (deg)";
  return " breakout length =" + format_f(TRIAL, 5, 2) + " (m)";
}

bool SINU_SPECT(EngineState& S, float BDIAM, int32_t /*NTOTY*/, float TRIAL, int32_t ISEQ,
                int32_t& NBX, int32_t /*NCA*/, float& MINW, int32_t& IERR) {
  const int32_t LX = MODULE_PARAMETERS_mp_LX;
  const int32_t LY = MODULE_PARAMETERS_mp_LY;
  const int32_t LX21 = MODULE_PARAMETERS_mp_LX21;
  const float DY = S.DY;
  const bool sinusoid = ISEQ == 1;
  const int32_t odd_nbx = 2 * (NBX / 2) + 1;

  // A template taller or wider than the grid would run past it, or its two
  // halves would overlap; such a trial value is skipped.
  int64_t JT1 = 0;
  int32_t NBY = 0;
  bool fits = false;
  if (sinusoid) {
    const float SIN_AMP = sine_amplitude(TRIAL, BDIAM);
    JT1 = sine_rows(SIN_AMP, DY);
    fits = std::isfinite(SIN_AMP) && JT1 <= LY / 2;
  } else {
    NBY = box_rows(TRIAL, DY);
    JT1 = NBY / 2 + 1;
    fits = odd_nbx >= 1 && NBY >= 1 && odd_nbx / 2 < LX / 2 && NBY / 2 < LY / 2;
  }
  if (!fits) {
    S.listing.line(trial_line_text(ISEQ, TRIAL) + " skipped: template does not fit the grid");
    return false;
  }

  TemplateImage T_IMAGE;
  Line T_LINE;
  try {
    T_LINE.resize(size_t(LX));
    T_IMAGE.LX = LX;
    T_IMAGE.JT1 = static_cast<int32_t>(JT1);
    T_IMAGE.cells.assign(size_t(LX) * size_t(JT1), 0.0f);
    S.T_SPEC.resize(size_t(LY) * size_t(LX21));
  } catch (const std::bad_alloc&) {
    allocation_failure(S, LX, LY, IERR);
    return false;
  }

  MODULE_PARAMETERS_mp_NX = LX;
  NBX = odd_nbx;
  Spectrum T{S.T_SPEC, LY};
  int32_t jt1 = 0;
  int32_t jt2 = 0;
  try {
    if (sinusoid) {
      SINE_TEMPLATE(TRIAL, BDIAM, DY, LX, LY, T_IMAGE, jt1, jt2, MINW);
      // Template rows eight at a time, side by side.
      constexpr int32_t kRows = 8;
      std::array<Line, kRows> rows;
      for (Line& row : rows) row.resize(size_t(LX));
      FhtLineWork work;  // the transform's own, kept from bunch to bunch
      for (int32_t j0 = 1; j0 <= jt1; j0 += kRows) {
        const int32_t n = std::min(kRows, jt1 - j0 + 1);
        std::array<std::complex<float>*, kRows> lines{};
        for (int32_t r = 0; r < n; ++r) {
          for (int32_t i = 1; i <= LX; ++i)
            rows[size_t(r)][size_t(i - 1)] = {T_IMAGE.at(i, j0 + r), 0.0f};
          lines[size_t(r)] = rows[size_t(r)].data();
        }
        if (!hartley_transform_lines(S, LX, std::span(lines).first(size_t(n)), -1, &work)) {
          allocation_failure(S, LX, LY, IERR);
          return false;
        }
        for (int32_t r = 0; r < n; ++r) {
          const int32_t j = j0 + r;
          const Line& line = rows[size_t(r)];
          for (int32_t m = 1; m <= LX21 - 2; m += 2) {
            T(j, m) = line[size_t(m - 1)].real();
            T(j, m + 1) = line[size_t(m)].imag();
          }
          T(j, LX21) = line[size_t(LX21 - 1)].real();
        }
      }
      // The row at the opposite depth offset is the reflection through the
      // origin: the same at even wavenumbers, negated at odd ones.
      for (int32_t m = 1; m <= LX21; ++m) {
        const float sign = m % 2 == 1 ? 1.0f : -1.0f;
        for (int32_t j = 2; j <= jt1; ++j) T(LY - j + 2, m) = sign * T(j, m);
      }
      prepare_fht_tables(S, LY);
      if (!STY5(S, T, LX21, LY, jt1, jt2)) {
        allocation_failure(S, LX, LY, IERR);
        return false;
      }
    } else {
      BOX_TEMPLATE(NBX, NBY, LX, LY, T_IMAGE, jt1, jt2);
      for (int32_t i = 1; i <= LX; ++i) T_LINE[size_t(i - 1)] = {T_IMAGE.at(i, 1), 0.0f};
      if (!HARTLEY_TRANSFORM(S, LX, T_LINE, -1) ||
          !TEMPLATE_DEPTH_FHT(S, T, T_LINE, LX21, LY, jt1, jt2)) {
        allocation_failure(S, LX, LY, IERR);
        return false;
      }
    }
  } catch (const std::bad_alloc&) {
    allocation_failure(S, LX, LY, IERR);
    return false;
  }
  return true;
}

}  // namespace corvanta
