// The filter run: every wavenumber column of the scan spectrum filtered and
// transformed back along depth, then every output row transformed back
// along azimuth into RSTORE and DestImage.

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
#include "engine/modules/store_dimensions.h"

namespace corvanta {
namespace {

using Line = std::vector<std::complex<float>>;

void report_allocation_failure(RunListing& out, const StoreDims& d, int32_t& IERR) {
  out.blank();
  out.ff("**** Problem allocating arrays in subr DECON_1 ****");
  out.ff("**** JDIM =", d.JDIM, "  IFIN=", d.IFIN, " ****");
  out.ff("**** IERR=19 ****");
  IERR = 19;
}

std::string range_text(const char* what, int64_t first, int64_t last) {
  return std::string(what) + " " + std::to_string(first) + ".." + std::to_string(last);
}

// The filter response's settings, each listed as it is set: the strike
// notch of filter types 5 and 6, the high cut of type 6 and the height of
// the gradient's upward continuation.
FilterResponseState filter_settings(const EngineState& S, int32_t PKPIK, float WHEAD, float WSHLD,
                                    int32_t IND, int32_t ITYP, float STRIKE, float HASTR) {
  RunListing& out = S.listing;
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
  return F;
}

// DestImage row r - NTAILY takes grid row r, NDESTCOL values per row.
struct Destination {
  std::span<float> image;
  int32_t NDATA;
  int32_t NDESTCOL;
  int32_t NTAILY;

  float* row(int32_t r) const {
    return image.data() + size_t(r - NTAILY - 1) * size_t(NDESTCOL);
  }
};

// Everything below reads and writes within the grid rows JSS..JFF and
// columns IS..IF only: false, with IERR 56, when they do not lie within
// the grid and its arrays, or IERR 55 when they do not fit DestImage.
bool bounds_usable(const EngineState& S, const StoreDims& d, const Destination& dest,
                   int32_t& IERR) {
  RunListing& out = S.listing;
  const int32_t IS = S.IS, IF = S.IF, JSS = S.JSS, JFF = S.JFF;
  if (!is_transform_length(d.LX, kHartleyMaxLength) || !is_transform_length(d.LY, kFhtMaxLength) ||
      IS < 1 || IS > IF || IF > d.LX || JSS < 1 || JSS > JFF || JFF > d.LY ||
      MODULE_SCANSPEC_mp_V_SPEC == nullptr || MODULE_RSTORE_mp_RSTORE == nullptr) {
    raise_own_error(out, kErrFilterGridBounds,
                    range_text("rows", JSS, JFF) + " of LY=" + std::to_string(d.LY) + ", " +
                        range_text("columns", IS, IF) + " of LX=" + std::to_string(d.LX),
                    IERR);
    return false;
  }
  const int64_t first_row = int64_t{JSS} - dest.NTAILY;
  const int64_t last_row = int64_t{JFF} - dest.NTAILY;
  if (first_row < 1 || last_row > dest.NDATA || IF > dest.NDESTCOL ||
      int64_t{dest.NDATA} * std::max(dest.NDESTCOL, 0) > static_cast<int64_t>(dest.image.size())) {
    raise_own_error(out, kErrFilterDestTooSmall,
                    range_text("rows", first_row, last_row) + ", " + range_text("columns", IS, IF) +
                        " into " + std::to_string(dest.NDATA) + " rows of " +
                        std::to_string(dest.NDESTCOL),
                    IERR);
    return false;
  }
  return true;
}

// The work of both loops: a line per thread, and the depth-inverted
// wavenumber columns, of which only the grid rows that reach the output
// (JSS..JFF, `nrows` of them) are kept.
struct FilterWork {
  std::vector<Line> lines;
  // The inverted columns come without values: the column loop writes every
  // one of them whole, in parallel, so clearing them first would only be a
  // serial pass over the largest array of the run.
  std::unique_ptr<float[]> inverted_values;
  int32_t nrows = 0;

  // An array of complex values may be taken as pairs of floats and back.
  std::complex<float>* inverted() const {
    return reinterpret_cast<std::complex<float>*>(inverted_values.get());
  }
};

// False when the work cannot be had.
bool obtain_work(const EngineState& S, const StoreDims& d, FilterWork& w) {
  w.nrows = S.JFF - S.JSS + 1;
  try {
    w.lines.assign(size_t(std::max(omp_get_max_threads(), 1)), Line(size_t(d.LMAX)));
    w.inverted_values.reset(new float[2 * size_t(w.nrows) * size_t(d.LX21)]);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Wavenumber spacings in cycles per metre.
struct Spacings {
  float RX;
  float RY;
};

// The spacings, listed with the grid's pixel sizes.
Spacings wavenumber_spacings(const EngineState& S, const StoreDims& d) {
  const float DX = S.DX;
  const float DY = S.DY;
  const Spacings k{1.0f / (static_cast<float>(d.LX) * DX), 1.0f / (static_cast<float>(d.LY) * DY)};
  S.listing.ff("DX=", DX, "  RX=", k.RX, "  DY=", DY, "  RY=", k.RY);
  return k;
}

// Both table sets must be built before threads read them; the spectrum
// routine has normally done so, which makes these calls no-ops. False when
// they cannot be had.
bool build_tables(EngineState& S, const StoreDims& d, FilterWork& w) {
  try {
    FHT_FFT(S, d.LY, d.LMAX, std::span(w.lines[0]).first(size_t(d.LY)), 0);
    HARTLEY_FFT(S, d.LX, std::span(w.lines[0]).first(size_t(d.LX)), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Filters each wavenumber column and inverts it along depth, keeping its
// grid rows JSS..JFF. The depth Nyquist row counts as the negative
// wavenumber -LY/2. Few and long, the columns are taken one at a time as
// threads come free, each thread with the depth transform's work of its
// own. False when that work cannot be had.
bool filter_columns(EngineState& S, const FilterResponseState& F, int32_t IND, int32_t ITYP,
                    const Spacings& k, const StoreDims& d, FilterWork& w) {
  RunListing& out = S.listing;
  const std::complex<float>* V_SPEC = MODULE_SCANSPEC_mp_V_SPEC;
  std::complex<float>* inverted = w.inverted();
  const int32_t LY = d.LY, LMAX = d.LMAX, JSS = S.JSS, JFF = S.JFF, nrows = w.nrows;
  const float RX = k.RX, RY = k.RY;
  const int32_t half = LY / 2;
  const auto kept_work = [] { return FhtLineWork{}; };
  return parallel_range_dynamic(1, d.LX21, 1, kept_work, [&](int32_t i, FhtLineWork& work) {
    Line& line = w.lines[size_t(omp_get_thread_num())];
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
    std::copy(line.begin() + (JSS - 1), line.begin() + JFF, inverted + ptrdiff_t(i - 1) * nrows);
  });
}

// Completes each output row's Hermitian spectrum, inverts it along azimuth
// and places it in RSTORE and DestImage. Multiplying by PKPIK twice leaves
// the filtered value itself in DestImage. False when a thread's work cannot
// be had or a transform refuses its line.
bool invert_rows(EngineState& S, const StoreDims& d, FilterWork& w, int32_t PKPIK,
                 const Destination& dest) {
  const std::complex<float>* inverted = w.inverted();
  float* RSTORE = MODULE_RSTORE_mp_RSTORE;
  const float polarity = static_cast<float>(PKPIK);
  const int32_t LX = d.LX, LX21 = d.LX21, ISTART = d.ISTART, IFIN = d.IFIN, JDIM = d.JDIM;
  const int32_t IS = S.IS, IF = S.IF, JSS = S.JSS, nrows = w.nrows;
  std::atomic<bool> untransformed{false};
  const auto kept_work = [] { return FhtLineWork{}; };
  const bool rows_done = parallel_range(S.JSS, S.JFF, kept_work, [&](int32_t r, FhtLineWork& work) {
    Line& line = w.lines[size_t(omp_get_thread_num())];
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
    float* dest_row = dest.row(r);
    for (int32_t c = IS; c <= IF; ++c)
      dest_row[c - 1] = polarity * RSTORE[size_t(c - 1) * size_t(JDIM) + size_t(r - 1)];
  });
  return rows_done && !untransformed;
}

// A failed run leaves DestImage as the entry routine cleared it.
void clear_output(const EngineState& S, const Destination& dest) {
  for (int32_t r = S.JSS; r <= S.JFF; ++r) {
    float* dest_row = dest.row(r);
    std::fill(dest_row + (S.IS - 1), dest_row + S.IF, 0.0f);
  }
}

}  // namespace

void DECON_1(EngineState& S, int32_t PKPIK, int32_t, float WHEAD, float WSHLD, int32_t IND,
             int32_t ITYP, float STRIKE, float HASTR, int32_t NDATA, int32_t NDESTCOL,
             std::span<float> DestImage, int32_t& IERR) {
  RunListing& out = S.listing;
  const FilterResponseState F = filter_settings(S, PKPIK, WHEAD, WSHLD, IND, ITYP, STRIKE, HASTR);
  const StoreDims d = publish_store_dims(S);
  const Destination dest{DestImage, NDATA, NDESTCOL, S.NTAILY};
  if (!bounds_usable(S, d, dest, IERR)) return;
  FilterWork work;
  if (!obtain_work(S, d, work)) {
    report_allocation_failure(out, d, IERR);
    return;
  }

  // The data rows published for the driver.
  MODULE_STORE_DIMENSIONS_mp_JSS = S.JSS;
  MODULE_STORE_DIMENSIONS_mp_JFF = S.JFF;
  const Spacings k = wavenumber_spacings(S, d);
  // The refusal does not depend on the wavenumber: it is decided here, once,
  // so that the loops below can run in parallel.
  if (strike_parameters_refused(F, ITYP)) {
    refuse_strike_parameters(out, IERR);
    return;
  }

  if (!build_tables(S, d, work) || !filter_columns(S, F, IND, ITYP, k, d, work)) {
    report_allocation_failure(out, d, IERR);
    return;
  }
  if (!invert_rows(S, d, work, PKPIK, dest)) {
    clear_output(S, dest);
    report_allocation_failure(out, d, IERR);
    return;
  }

  // The filtered image's columns, by which the driver finds it in DestImage.
  MODULE_STORE_DIMENSIONS_mp_IS17 = S.IS;
  MODULE_STORE_DIMENSIONS_mp_IF17 = S.IF;
  out.ff("JSS=", S.JSS, "  JFF=", S.JFF, "  IS=", S.IS, "  IF=", S.IF);
}

}  // namespace corvanta
