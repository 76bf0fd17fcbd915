// READ_SCAN turns the image handed to the engine into the working grid, in
// place: azimuth grid and depth limits, background removal, normalisation,
// resampling onto LX columns, depth tails, and finally the spectrum V_SPEC.

#include "engine/conditioning/read_scan.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/fortran_format.h"
#include "common/power_of_two.h"
#include "common/rounding.h"
#include "engine/conditioning/next_pow2.h"
#include "engine/conditioning/read_scan_stages.h"
#include "engine/conditioning/tv_spect.h"
#include "engine/modules/error_codes.h"
#include "engine/modules/module_arrays.h"
#include "engine/modules/module_variables.h"

namespace corvanta {
namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kLengthLimit = 2000400;
// The azimuth transforms' fixed tables hold lengths 4 to 131072.
constexpr int32_t kMinTransformLength = 4;
constexpr int32_t kMaxTransformLength = 131072;

// IV lives for one call of READ_SCAN, whichever way it ends.
struct ScanArray {
  ScanArray() = default;
  ScanArray(const ScanArray&) = delete;
  ScanArray& operator=(const ScanArray&) = delete;
  ~ScanArray() { release_module_array(MODULE_DECLARE_1D_SCAN_ARRAY_mp_IV); }
};

// The image as the caller hands it: NBDATA rows of NBCOL values, of which
// the NDEPTH data rows hold `width` samples at their start.
struct SourceImage {
  std::span<float> values;
  int32_t NBDATA = 0;
  int32_t NBCOL = 0;
  int32_t NDEPTH = 0;
  int32_t width = 0;

  // The data rows, once the depth tails above them are fixed.
  DataRows data_rows(int32_t NTAILY) const { return {values, NBCOL, NTAILY, NDEPTH, width}; }
};

// The image's own columns: `full_turn` of them at their spacing DX_in would
// make a full turn.
struct InputColumns {
  int32_t full_turn = 0;
  float DX_in = 0.0f;
};

// What makes the geometry or background settings unusable, or empty.
std::string settings_problem(float BDIAM, float AZRANGE, int32_t width, int32_t IB, float WIN_B) {
  if (!(std::isfinite(BDIAM) && BDIAM > 0.0f)) return "BDIAM must be positive";
  // More than a full turn would wrap azimuth windows onto other columns.
  if (!(std::isfinite(AZRANGE) && AZRANGE > 0.0f && AZRANGE <= 360.0f))
    return "AZRANGE must lie in (0, 360]";
  if (width < 1) return "NCOL must be positive";
  if (IB != 2 && IB != 4) return "IB must be 2 or 4";
  if (std::isnan(WIN_B)) return "WIN_B is not a number";
  return {};
}

// False, with the reason listed, when no stage could use the settings.
bool settings_usable(RunListing& out, float BDIAM, float AZRANGE, int32_t width, int32_t IB,
                     float WIN_B, int32_t& IERR) {
  const std::string problem = settings_problem(BDIAM, AZRANGE, width, IB, WIN_B);
  if (problem.empty()) return true;
  raise_own_error(out, kErrScanSettings, problem, IERR);
  return false;
}

// LX: the power of two nearest on a logarithmic scale to the columns a full
// turn holds at the data's spacing, halved when the coarser grid has pixels
// closer to square. XMAX is the arc the data span, DY the depth step the
// entry routine set.
int32_t grid_columns(int32_t full_turn, float XMAX, float DY) {
  const int32_t k = log2_nearest(full_turn);
  const int64_t lx = (k < 0 || k > 31) ? 0 : (int64_t{1} << k);
  int32_t LX = static_cast<int32_t>(std::min<int64_t>(lx, INT32_MAX));
  if (LX > full_turn) {
    const float d = XMAX / static_cast<float>(LX);
    if (std::fabs(1.0f - d / DY) > std::fabs(1.0f - 2.0f * d / DY)) LX /= 2;
  }
  return LX;
}

// Azimuth grid: LX columns over the whole circumference (NX as many), of
// which NCOL carry data, and NBX columns spanning 10 degrees; the
// background window defaults to one circumference. DX holds the input
// columns' spacing until the resampling. False, with IERR 5, when the
// transforms take no such length.
bool set_azimuth_grid(EngineState& S, float BDIAM, float AZRANGE, int32_t IB, int32_t width,
                      InputColumns& in, int32_t& NCOL, int32_t& NBX, float& WIN_B,
                      int32_t& IERR) {
  RunListing& out = S.listing;
  int32_t& LX = MODULE_PARAMETERS_mp_LX;
  in.full_turn = trunc_sat(static_cast<float>(width) * 360.0f / AZRANGE);
  const float XMAX = AZRANGE * kPi * BDIAM / 360.0f;
  in.DX_in = XMAX / static_cast<float>(width);
  S.DX = in.DX_in;
  LX = grid_columns(in.full_turn, XMAX, S.DY);
  // The transforms and their tables take nothing outside these lengths.
  if (LX < kMinTransformLength || LX > kMaxTransformLength) {
    out.empty();
    out.ff("**** Transform length LX=", LX, " not within ", std::to_string(kMinTransformLength),
           " to ", std::to_string(kMaxTransformLength), " ****");
    out.line(" *** IERR=5 ***");
    IERR = 5;
    return false;
  }
  MODULE_PARAMETERS_mp_NX = LX;
  NCOL = trunc_sat(AZRANGE * static_cast<float>(LX) / 360.0f);
  const int32_t x = nint_sat(10.0f / (360.0f / static_cast<float>(LX)));
  NBX = x % 2 == 1 ? x : x + 1;
  if (IB >= 1 && WIN_B < 0.0001f) WIN_B = kPi * BDIAM;
  out.ff("XMIN=", 0.0f, "  XMAX=", XMAX);
  out.ff("YMIN=", S.ZTOP, "  YMAX=", S.ZBOT);
  return true;
}

// Depth step DY over the depth window, whose NDEPTH rows are the grid's NY.
// False with IERR 3 when the window holds no row, IERR 2 when the step is
// too small.
bool set_depth_step(EngineState& S, int32_t NDEPTH, int32_t& IERR) {
  RunListing& out = S.listing;
  if (NDEPTH == 0) {
    out.empty();
    out.empty();
    out.line(" ***** NO DATA DETECTED OVER DESIGNATED DEPTH RANGE ****");
    out.line(" *** IERR=3 ***");
    IERR = 3;
    return false;
  }
  const float dy = (S.ZBOT - S.ZTOP) / static_cast<float>(NDEPTH - 1);
  out.blank();
  out.line(" Actual depth increment = " + format_f(dy, 6, 4) + " (m)");
  out.blank();
  // A single row divides by zero; an infinite step is no step.
  if (!(std::isfinite(dy) && dy >= 0.0001f)) {
    out.blank();
    out.ff("Actual depth increment too small");
    out.ff("*** IERR=2 ***");
    IERR = 2;
    return false;
  }
  S.DY = dy;
  MODULE_PARAMETERS_mp_NY = NDEPTH;
  return true;
}

// What keeps the later stages within the image, or empty: they write LX
// values into every data row and find the rows by position.
std::string extent_problem(const EngineState& S, const SourceImage& src) {
  const int32_t LX = MODULE_PARAMETERS_mp_LX;
  if (S.NTAILY < 0) return "NTAILY=" + std::to_string(S.NTAILY) + " negative";
  if (src.NBCOL < std::max(src.width, LX))
    return "NBCOL=" + std::to_string(src.NBCOL) + " less than NCOL=" + std::to_string(src.width) +
           " or LX=" + std::to_string(LX);
  if (int64_t{src.NDEPTH} + 4 * int64_t{S.NTAILY} > src.NBDATA)
    return "NDEPTH=" + std::to_string(src.NDEPTH) + " data rows and tails exceed NBDATA=" +
           std::to_string(src.NBDATA);
  if (src.values.size() < size_t(src.NBCOL) * size_t(src.NBDATA))
    return "SrcImage holds fewer than NBCOL*NBDATA values";
  return {};
}

// The image must hold the NTOTY rows of the grid, data rows and tails,
// exactly, and the later stages' rows whole. False, with IERR 1, when not.
bool image_holds_grid(RunListing& out, const EngineState& S, const SourceImage& src,
                      int32_t NTOTY, int32_t& IERR) {
  if (NTOTY != src.NBDATA) {
    out.ff("NTOTY=", NTOTY, " not equal to NBDATA=", src.NBDATA);
    out.ff("**** IERR=1 ****");
    IERR = 1;
    return false;
  }
  if (const std::string problem = extent_problem(S, src); !problem.empty()) {
    out.ff(problem);
    out.ff("**** IERR=1 ****");
    IERR = 1;
    return false;
  }
  return true;
}

// Depth tails of NTAILY rows above and below the data, half of what the
// grid gets once they are doubled: at most a quarter of the data rows, and
// none when the rows reach the length limit. NTOTY, the data rows with both
// doubled tails, must be the image's rows. False, with IERR 1, when the
// image does not hold the grid.
bool set_depth_tails(EngineState& S, const SourceImage& src, int32_t& NTAILX, int32_t& NTOTX,
                     int32_t& NTOTY, int32_t& IERR) {
  RunListing& out = S.listing;
  int32_t& NY = MODULE_PARAMETERS_mp_NY;
  if (NY >= kLengthLimit) {
    NY = kLengthLimit;
    S.NTAILY = 0;
    out.empty();
    out.line(" **** NY RE-SET TO " + format_i(NY, 5) + "  NTAILY RE-SET TO " +
             format_i(S.NTAILY, 5) + " ****");
    out.empty();
  }
  NTAILX = std::min((MODULE_PARAMETERS_mp_NX - 1) / 4, NTAILX);
  S.NTAILY = std::min(S.NTAILY, (NY - 1) / 4);
  NTOTY = NY + 4 * S.NTAILY;
  NTOTX = MODULE_PARAMETERS_mp_LX;
  if (!image_holds_grid(out, S, src, NTOTY, IERR)) return false;
  if (NTOTY > kLengthLimit) {
    NTOTY = kLengthLimit;
    S.NTAILY = (kLengthLimit - NY) / 4;
    out.empty();
    out.line(" **** NTAILY RE-SET TO " + format_i(S.NTAILY, 5) + " ****");
  }
  return true;
}

// IV is one of the exported arrays; no stage reads it. False, with its
// error, when it cannot be had.
bool allocate_iv(RunListing& out, int32_t NTOTX, int32_t& IERR) {
  if (allocate_module_array(MODULE_DECLARE_1D_SCAN_ARRAY_mp_IV, size_t(NTOTX))) return true;
  raise_own_error(out, kErrInternal, "IV cannot be allocated", IERR);
  return false;
}

// The tails as fitted are half of those the grid gets.
void double_tails(EngineState& S, int32_t& NTAILX, int32_t NTOTX, int32_t NTOTY) {
  RunListing& out = S.listing;
  NTAILX *= 2;
  S.NTAILY *= 2;
  out.empty();
  out.line(" After doubling, FINAL NTAILX =" + format_i(NTAILX, 5) + "  FINAL NTAILY =" +
           format_i(S.NTAILY, 5));
  out.empty();
  out.line(" FINAL NTOTX =" + format_i(NTOTX, 5) + "  FINAL NTOTY =" + format_i(NTOTY, 7));
}

// Transform lengths: LX21 wavenumber columns, and LY, the power of two that
// holds the grid's NTOTY rows. False, with IERR 5, when LY would exceed the
// length limit.
bool set_transform_lengths(RunListing& out, int32_t NTOTY, int32_t& IERR) {
  const int32_t LX = MODULE_PARAMETERS_mp_LX;
  int32_t& LY = MODULE_PARAMETERS_mp_LY;
  MODULE_PARAMETERS_mp_LX21 = LX / 2 + 1;
  NEXT_POW2(NTOTY, LY, kLengthLimit, IERR, out);
  if (IERR > 0) return false;
  MODULE_PARAMETERS_mp_LY21 = LY / 2 + 1;
  out.empty();
  out.line(" LX =" + format_i(LX, 4) + "   LY =" + format_i(LY, 6));
  return true;
}

// The taper step of a tail of `tail` rows: the depth tails' taper goes in
// such steps from 1 next to the data to 0.001 at the outermost row;
// -999.25 where there is no tail.
float taper_step(int32_t tail) {
  if (tail == 1) return 1.0f;
  if (tail >= 2) return 1.0f / static_cast<float>(tail - 1);
  return -999.25f;
}

// Both tails' taper steps are listed; only the depth tails' is used.
float list_taper_steps(RunListing& out, int32_t NTAILX, int32_t NTAILY) {
  const float GRADX = taper_step(NTAILX);
  const float GRADY = taper_step(NTAILY);
  out.empty();
  out.line(" GRADX =" + format_e(GRADX, 13, 6) + "  GRADY =" + format_e(GRADY, 13, 6));
  return GRADY;
}

// The grid's first bounds: columns IS..IF, data rows JSS..JFF between the
// tails.
void set_first_bounds(EngineState& S, int32_t NTAILX) {
  const int32_t NX = MODULE_PARAMETERS_mp_NX;
  S.IF = NX + NTAILX;
  S.IS = NTAILX + 1;
  S.JSS = S.NTAILY + 1;
  S.JFF = MODULE_PARAMETERS_mp_NY + S.NTAILY;
  S.listing.empty();
  S.listing.line(" II =" + format_i(S.IS, 5) + "  IF =" + format_i(S.IF, 5) + "  JI =" +
                 format_i(S.JSS, 5) + "  JF =" + format_i(S.JFF, 7));
}

// The depth tails, with the grid's bounds listed before and after: IYMIN
// and IYMAX grow from the data rows to the whole grid.
void add_depth_tails(RunListing& out, const DataRows& rows, float GRADY, int32_t& IYMIN,
                     int32_t& IYMAX) {
  const int32_t LX = MODULE_PARAMETERS_mp_LX;
  out.empty();
  out.line(" IXMIN =" + format_i(1, 5) + "  IXMAX =" + format_i(LX, 5) + "  IYMIN =" +
           format_i(IYMIN, 5) + "  IYMAX =" + format_i(IYMAX, 7));
  fill_depth_tails(rows, LX, GRADY, IYMIN, IYMAX);
  out.empty();
  out.line(" IXN =" + format_i(1, 5) + "  IXMIN =" + format_i(1, 5) + "  IXX =" +
           format_i(MODULE_PARAMETERS_mp_NX, 5) + "  IXMAX =" + format_i(LX, 5));
  out.empty();
  out.line(" IYN =" + format_i(IYMIN, 5) + "  IYMIN =" + format_i(IYMIN, 5) + "  IYX =" +
           format_i(IYMAX, 7) + "  IYMAX =" + format_i(IYMAX, 7));
  out.empty();
  out.line(" NDX =" + format_i(0, 4) + "   NDY =" + format_i(1 - IYMIN, 4));
}

// The final grid: columns 1..LX and rows 1..NY, the tails with the data;
// its extent in metres is listed.
void set_final_grid(EngineState& S, int32_t NDEPTH) {
  const int32_t LX = MODULE_PARAMETERS_mp_LX;
  const float XPMIN = S.DX * static_cast<float>(1 - S.IS);
  const float XPMAX = S.DX * static_cast<float>(LX - S.IS);
  const float YPMIN =
      static_cast<float>(double{S.ZTOP} - static_cast<double>(S.NTAILY) * double{S.DY});
  const float YPMAX =
      static_cast<float>(double{S.ZBOT} + static_cast<double>(S.NTAILY) * double{S.DY});
  S.listing.empty();
  S.listing.line(" XPMIN =" + format_f(XPMIN, 13, 3) + "  XPMAX =" + format_f(XPMAX, 13, 3) +
                 "  YPMIN =" + format_f(YPMIN, 13, 3) + "  YPMAX =" + format_f(YPMAX, 13, 3));
  S.IS = 1;
  S.IF = LX;
  // From the row counts: depths rounded to float32 could make the grid one
  // row longer than the image and the spectrum.
  MODULE_PARAMETERS_mp_NY = NDEPTH + 2 * S.NTAILY;
  MODULE_PARAMETERS_mp_NX = LX;
}

// The spectrum V_SPEC of the grid, whose first row is image row IYMIN.
void compute_spectrum(EngineState& S, const SourceImage& src, int32_t ISEQ, int32_t IYMIN,
                      float WC_DUMMY, int32_t& IERR) {
  RunListing& out = S.listing;
  out.blank();
  out.ff("Computing spectrum of scan ...");
  if (ISEQ == 1 || ISEQ == -1) out.ff("Preparing scan for picking ...");
  // After conditioning every grid cell is data, whatever its value.
  TV_SPECT(S, 0, 1 - IYMIN, nint_sat(WC_DUMMY), src.NBDATA, src.NBCOL, src.values, ISEQ, IERR,
           NullCells::None);
  if (ISEQ == 1 || ISEQ == -1) out.ff("TV_SPECT finished ...");
}

}  // namespace

void READ_SCAN(EngineState& S, float BDIAM, int32_t& NTOTX, int32_t& NTOTY, int32_t ISEQ,
               int32_t& NCOL, int32_t /*PKPIK*/, int32_t& NBX, float& VMIN, int32_t /*ISSAVE*/,
               int32_t /*TRUNCTYPE*/, float /*TRUNCVAL*/, int32_t IB, float& WIN_B, float AZRANGE,
               int32_t NBDATA, int32_t NBCOL, std::span<float> SrcImage, int32_t NDEPTH,
               float WC_DUMMY, int32_t& IERR) {
  ScanArray iv_release;
  // NCOL comes back as the grid columns of the data.
  const SourceImage src{SrcImage, NBDATA, NBCOL, NDEPTH, NCOL};
  if (!settings_usable(S.listing, BDIAM, AZRANGE, src.width, IB, WIN_B, IERR)) return;

  InputColumns in;
  if (!set_azimuth_grid(S, BDIAM, AZRANGE, IB, src.width, in, NCOL, NBX, WIN_B, IERR)) return;
  if (!set_depth_step(S, NDEPTH, IERR)) return;
  int32_t NTAILX = 0;  // none: the grid spans the whole circumference
  if (!set_depth_tails(S, src, NTAILX, NTOTX, NTOTY, IERR)) return;
  if (!allocate_iv(S.listing, NTOTX, IERR)) return;
  double_tails(S, NTAILX, NTOTX, NTOTY);

  const DataRows rows = src.data_rows(S.NTAILY);
  remove_background(S, rows, IB, WIN_B, in.DX_in, in.full_turn, WC_DUMMY, IERR);
  if (IERR > 0) return;
  normalise_scan(S, rows, MODULE_PARAMETERS_mp_NX, MODULE_PARAMETERS_mp_NY, IERR);
  if (IERR > 0) return;

  if (!set_transform_lengths(S.listing, NTOTY, IERR)) return;
  const float GRADY = list_taper_steps(S.listing, NTAILX, S.NTAILY);
  set_first_bounds(S, NTAILX);

  // Event ranking alone needs only the rows resampled onto the grid
  // columns: it makes no spectrum.
  int32_t IYMIN = 0, IYMAX = 0;
  resample_rows(S, rows, BDIAM, in.DX_in, MODULE_PARAMETERS_mp_LX, NCOL, ISEQ, VMIN, IYMIN,
                IYMAX);
  if (ISEQ == 2) return;

  add_depth_tails(S.listing, rows, GRADY, IYMIN, IYMAX);
  set_final_grid(S, NDEPTH);
  compute_spectrum(S, src, ISEQ, IYMIN, WC_DUMMY, IERR);
}

}  // namespace corvanta
