#include "engine/conditioning/decon_1.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <complex>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/fortran_format.h"
#include "common/parallel_range.h"
#include "engine/conditioning/fht_core.h"
#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/filter_response.h"
#include "engine/conditioning/hartley_fft.h"
#include "engine/modules/error_codes.h"
#include "engine/modules/module_variables.h"

namespace corvanta {
namespace {

using Line = std::vector<std::complex<float>>;

void report_allocation_failure(RunListing& out, int32_t JDIM, int32_t IFIN, int32_t& IERR) {
  out.blank();
  out.ff("**** Problem allocating arrays in subr DECON_1 ****");
  out.ff("**** JDIM =", JDIM, "  IFIN=", IFIN, " ****");
  out.ff("**** IERR=19 ****");
  IERR = 19;
}

std::string range_text(const char* what, int64_t first, int64_t last) {
  return std::string(what) + " " + std::to_string(first) + ".." + std::to_string(last);
}

}  // namespace

void DECON_1(EngineState& S, int32_t PKPIK, int32_t, float WHEAD, float WSHLD, int32_t IND,
             int32_t ITYP, float STRIKE, float HASTR, int32_t NDATA, int32_t NDESTCOL,
             std::span<float> DestImage, int32_t& IERR) {
  RunListing& out = S.listing;

  // The filter response's settings, each listed as it is set: the strike
  // notch of filter types 5 and 6, the high cut of type 6 and the height of
  // the gradient's upward continuation.
  FilterResponseState F;
  out.ff("OMODE=", 2, "  PKPIK=", PKPIK, "  ISSAVE=", 0, "  IOUT=", 3);
  out.ff("IND=", IND, "  ITYP=", ITYP, "  WHEAD=", WHEAD, "  WSHLD=", WSHLD);
  if (ITYP == 5 || ITYP == 6) {
    set_filter_strike(F, STRIKE, HASTR);
    out.ff("IND=", IND, "  ITYP=", ITYP, "  STRIKE=", STRIKE, "  HASTR=", HASTR);
  }
  if (ITYP == 6) {
    F.KH = 1000.0f / WHEAD;  // wavelengths in mm, wavenumbers in cycles per metre
    F.KS = 1000.0f / WSHLD;
  }
  F.CONT_HEIGHT = std::min(S.DX, S.DY);
  if (IND == 2) {
    out.empty();
    out.empty();
    out.line(" GRADIENT IN UNITS PER " + format_f(0.1f, 8, 5) + " METRES");
    out.empty();
  }

  // The work arrays' sizes, published in the exported index ranges.
  const int32_t LX = MODULE_PARAMETERS_mp_LX;
  const int32_t LY = MODULE_PARAMETERS_mp_LY;
  const int32_t NY = MODULE_PARAMETERS_mp_NY;
  const int32_t LMAX = std::max(LX, LY);
  const int32_t ISTART = std::max(S.IS - 1, 1);
  const int32_t LX21 = LX / 2 + 1;
  const int32_t IFIN = std::min(S.IF + 1, LX);
  const int32_t LY21 = LY / 2 + 1;
  const int32_t JDIM = std::max({std::min(S.JFF + 1, LY), NY, LY21});
  MODULE_STORE_DIMENSIONS_mp_LMAX = LMAX;
  MODULE_STORE_DIMENSIONS_mp_ISTART = ISTART;
  MODULE_PARAMETERS_mp_LX21 = LX21;
  MODULE_STORE_DIMENSIONS_mp_IFIN = IFIN;
  MODULE_PARAMETERS_mp_LY21 = LY21;
  MODULE_STORE_DIMENSIONS_mp_JDIM = JDIM;

  // Everything below reads and writes within these bounds only.
  const int32_t IS = S.IS, IF = S.IF, JSS = S.JSS, JFF = S.JFF;
  if (!is_transform_length(LX, kHartleyMaxLength) || !is_transform_length(LY, kFhtMaxLength) ||
      IS < 1 || IS > IF || IF > LX || JSS < 1 || JSS > JFF || JFF > LY ||
      MODULE_SCANSPEC_mp_V_SPEC == nullptr || MODULE_RSTORE_mp_RSTORE == nullptr) {
    raise_own_error(out, kErrFilterGridBounds,
                    range_text("rows", JSS, JFF) + " of LY=" + std::to_string(LY) + ", " +
                        range_text("columns", IS, IF) + " of LX=" + std::to_string(LX),
                    IERR);
    return;
  }
  const int32_t NTAILY = S.NTAILY;
  const int64_t first_row = int64_t{JSS} - NTAILY;
  const int64_t last_row = int64_t{JFF} - NTAILY;
  if (first_row < 1 || last_row > NDATA || IF > NDESTCOL ||
      int64_t{NDATA} * std::max(NDESTCOL, 0) > static_cast<int64_t>(DestImage.size())) {
    raise_own_error(out, kErrFilterDestTooSmall,
                    range_text("rows", first_row, last_row) + ", " + range_text("columns", IS, IF) +
                        " into " + std::to_string(NDATA) + " rows of " + std::to_string(NDESTCOL),
                    IERR);
    return;
  }

  // The work lines, one per thread, and the depth-inverted wavenumber
  // columns. Only the rows that reach the output are kept.
  const int32_t nrows = JFF - JSS + 1;
  std::vector<Line> lines;
  // The inverted columns come without values: the column loop writes every
  // one of them whole, in parallel, so clearing them first would only be a
  // serial pass over the largest array of the run.
  std::unique_ptr<float[]> inverted_values;
  try {
    lines.assign(size_t(std::max(omp_get_max_threads(), 1)), Line(size_t(LMAX)));
    inverted_values.reset(new float[2 * size_t(nrows) * size_t(LX21)]);
  } catch (const std::bad_alloc&) {
    report_allocation_failure(out, JDIM, IFIN, IERR);
    return;
  }
  // An array of complex values may be taken as pairs of floats and back.
  std::complex<float>* inverted = reinterpret_cast<std::complex<float>*>(inverted_values.get());

  // Wavenumber spacings in cycles per metre; the data rows published for
  // the driver.
  const float DX = S.DX;
  const float DY = S.DY;
  const float RX = 1.0f / (static_cast<float>(LX) * DX);
  const float RY = 1.0f / (static_cast<float>(LY) * DY);
  MODULE_STORE_DIMENSIONS_mp_JSS = JSS;
  MODULE_STORE_DIMENSIONS_mp_JFF = JFF;
  out.ff("DX=", DX, "  RX=", RX, "  DY=", DY, "  RY=", RY);

  // The refusal does not depend on the wavenumber: it is decided here, once,
  // so that the loops below can run in parallel.
  if (strike_parameters_refused(F, ITYP)) {
    refuse_strike_parameters(out, IERR);
    return;
  }

  // Both table sets must be built before threads read them; the spectrum
  // routine has normally done so, which makes these calls no-ops.
  try {
    FHT_FFT(S, LY, LMAX, std::span(lines[0]).first(size_t(LY)), 0);
    HARTLEY_FFT(S, LX, std::span(lines[0]).first(size_t(LX)), 0);
  } catch (const std::bad_alloc&) {
    report_allocation_failure(out, JDIM, IFIN, IERR);
    return;
  }

  const std::complex<float>* V_SPEC = MODULE_SCANSPEC_mp_V_SPEC;
  float* RSTORE = MODULE_RSTORE_mp_RSTORE;
  const float polarity = static_cast<float>(PKPIK);
  const int32_t half = LY / 2;

  // Filter each wavenumber column and invert it along depth. The depth
  // Nyquist row counts as the negative wavenumber -LY/2. Few and long, the
  // columns are taken one at a time as threads come free, each thread with
  // the depth transform's work of its own.
  const auto kept_work = [] { return FhtLineWork{}; };
  const bool columns_done =
      parallel_range_dynamic(1, LX21, 1, kept_work, [&](int32_t i, FhtLineWork& work) {
        Line& line = lines[size_t(omp_get_thread_num())];
        const std::span<std::complex<float>> depth_line(line.data(), size_t(LY));
        int32_t never_refused = 0;
        const std::complex<float>* column = V_SPEC + size_t(i - 1) * size_t(LY);
        std::copy(column, column + LY, line.begin());
        const float kx = static_cast<float>(i - 1) * RX;
        for (int32_t j0 = 0; j0 < LY; ++j0) {
          const float ky = static_cast<float>(j0 < half ? j0 : j0 - LY) * RY;
          FILTER_RESPONSE(F, kx, ky, line[size_t(j0)], IND, ITYP, never_refused, out);
        }
        FHT_FFT(S, LY, LMAX, depth_line, 2, &work);
        std::copy(line.begin() + (JSS - 1), line.begin() + JFF,
                  inverted + ptrdiff_t(i - 1) * nrows);
      });
  if (!columns_done) {
    report_allocation_failure(out, JDIM, IFIN, IERR);
    return;
  }

  // Complete each output row's Hermitian spectrum, invert it along azimuth
  // and place it in RSTORE and DestImage. Multiplying by PKPIK twice leaves
  // the filtered value itself in DestImage.
  std::atomic<bool> untransformed{false};
  const bool rows_done = parallel_range(JSS, JFF, kept_work, [&](int32_t r, FhtLineWork& work) {
    Line& line = lines[size_t(omp_get_thread_num())];
    const std::span<std::complex<float>> row_line(line.data(), size_t(LX));
    for (int32_t k = 1; k <= LX21; ++k)
      line[size_t(k - 1)] = inverted[size_t(k - 1) * size_t(nrows) + size_t(r - JSS)];
    for (int32_t k = LX21 + 1; k <= LX; ++k)
      line[size_t(k - 1)] = std::conj(line[size_t(LX + 1 - k)]);
    if (!HARTLEY_TRANSFORM(S, LX, row_line, 1, &work)) {
      untransformed = true;
      return;
    }
    for (int32_t c = ISTART; c <= IFIN; ++c)
      RSTORE[size_t(c - 1) * size_t(JDIM) + size_t(r - 1)] = polarity * line[size_t(c - 1)].real();
    float* dest_row = DestImage.data() + size_t(r - NTAILY - 1) * size_t(NDESTCOL);
    for (int32_t c = IS; c <= IF; ++c)
      dest_row[c - 1] = polarity * RSTORE[size_t(c - 1) * size_t(JDIM) + size_t(r - 1)];
  });
  if (!rows_done || untransformed) {
    // A failed run leaves DestImage as the entry routine cleared it.
    for (int32_t r = JSS; r <= JFF; ++r) {
      float* dest_row = DestImage.data() + size_t(r - NTAILY - 1) * size_t(NDESTCOL);
      std::fill(dest_row + (IS - 1), dest_row + IF, 0.0f);
    }
    report_allocation_failure(out, JDIM, IFIN, IERR);
    return;
  }

  // The filtered image's columns, by which the driver finds it in DestImage.
  MODULE_STORE_DIMENSIONS_mp_IS17 = IS;
  MODULE_STORE_DIMENSIONS_mp_IF17 = IF;
  out.ff("JSS=", JSS, "  JFF=", JFF, "  IS=", IS, "  IF=", IF);
}

}  // namespace corvanta
