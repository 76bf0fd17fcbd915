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

}  // namespace

void READ_SCAN(EngineState& S, float BDIAM, int32_t& NTOTX, int32_t& NTOTY, int32_t ISEQ,
               int32_t& NCOL, int32_t /*PKPIK*/, int32_t& NBX, float& VMIN, int32_t /*ISSAVE*/,
               int32_t /*TRUNCTYPE*/, float /*TRUNCVAL*/, int32_t IB, float& WIN_B, float AZRANGE,
               int32_t NBDATA, int32_t NBCOL, std::span<float> SrcImage, int32_t NDEPTH,
               float WC_DUMMY, int32_t& IERR) {
  RunListing& out = S.listing;
  int32_t& LX = MODULE_PARAMETERS_mp_LX;
  int32_t& NX = MODULE_PARAMETERS_mp_NX;
  int32_t& NY = MODULE_PARAMETERS_mp_NY;
  int32_t& LY = MODULE_PARAMETERS_mp_LY;
  int32_t& LX21 = MODULE_PARAMETERS_mp_LX21;
  int32_t& LY21 = MODULE_PARAMETERS_mp_LY21;
  ScanArray iv_release;
  const int32_t width = NCOL;  // NCOL comes back as the grid columns of the data

  if (const std::string problem = settings_problem(BDIAM, AZRANGE, width, IB, WIN_B);
      !problem.empty()) {
    raise_own_error(out, kErrScanSettings, problem, IERR);
    return;
  }

  // Azimuth grid: LX columns, the power of two nearest on a logarithmic
  // scale to the columns a full turn would hold at the data's spacing.
  const int32_t full_turn = trunc_sat(static_cast<float>(width) * 360.0f / AZRANGE);
  const int32_t k = log2_nearest(full_turn);
  const int64_t lx = (k < 0 || k > 31) ? 0 : (int64_t{1} << k);
  LX = static_cast<int32_t>(std::min<int64_t>(lx, INT32_MAX));
  const float XMAX = AZRANGE * kPi * BDIAM / 360.0f;
  const float DX_in = XMAX / static_cast<float>(width);
  S.DX = DX_in;
  if (LX > full_turn) {
    // Halve when the coarser grid has pixels closer to square.
    const float d = XMAX / static_cast<float>(LX);
    if (std::fabs(1.0f - d / S.DY) > std::fabs(1.0f - 2.0f * d / S.DY)) LX /= 2;
  }
  // The transforms and their tables take nothing outside these lengths.
  if (LX < kMinTransformLength || LX > kMaxTransformLength) {
    out.empty();
    out.ff("**** Transform length LX=", LX, " not within ", std::to_string(kMinTransformLength),
           " to ", std::to_string(kMaxTransformLength), " ****");
    out.line(" *** IERR=5 ***");
    IERR = 5;
    return;
  }
  NX = LX;
  NCOL = trunc_sat(AZRANGE * static_cast<float>(LX) / 360.0f);
  const int32_t x = nint_sat(10.0f / (360.0f / static_cast<float>(LX)));
  NBX = x % 2 == 1 ? x : x + 1;
  if (IB >= 1 && WIN_B < 0.0001f) WIN_B = kPi * BDIAM;
  out.ff("XMIN=", 0.0f, "  XMAX=", XMAX);
  out.ff("YMIN=", S.ZTOP, "  YMAX=", S.ZBOT);

  // Depth rows: the depth step over the window, and tails above and below
  // the data that must fill the image's rows exactly.
  if (NDEPTH == 0) {
    out.empty();
    out.empty();
    out.line(" ***** NO DATA DETECTED OVER DESIGNATED DEPTH RANGE ****");
    out.line(" *** IERR=3 ***");
    IERR = 3;
    return;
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
    return;
  }
  S.DY = dy;
  NY = NDEPTH;
  int32_t NTAILX = 0;
  if (NY >= kLengthLimit) {
    NY = kLengthLimit;
    S.NTAILY = 0;
    out.empty();
    out.line(" **** NY RE-SET TO " + format_i(NY, 5) + "  NTAILY RE-SET TO " + format_i(S.NTAILY, 5) +
             " ****");
    out.empty();
  }
  NTAILX = std::min((NX - 1) / 4, NTAILX);
  S.NTAILY = std::min(S.NTAILY, (NY - 1) / 4);
  NTOTY = NY + 4 * S.NTAILY;
  if (NTOTY != NBDATA) {
    NTOTX = LX;
    out.ff("NTOTY=", NTOTY, " not equal to NBDATA=", NBDATA);
    out.ff("**** IERR=1 ****");
    IERR = 1;
    return;
  }
  // The stages below write LX values into every data row and read the
  // rows by position: the image must hold them.
  auto extent_problem = [&]() -> std::string {
    if (S.NTAILY < 0) return "NTAILY=" + std::to_string(S.NTAILY) + " negative";
    if (NBCOL < std::max(width, LX))
      return "NBCOL=" + std::to_string(NBCOL) + " less than NCOL=" + std::to_string(width) +
             " or LX=" + std::to_string(LX);
    if (int64_t{NDEPTH} + 4 * int64_t{S.NTAILY} > NBDATA)
      return "NDEPTH=" + std::to_string(NDEPTH) + " data rows and tails exceed NBDATA=" +
             std::to_string(NBDATA);
    if (SrcImage.size() < size_t(NBCOL) * size_t(NBDATA))
      return "SrcImage holds fewer than NBCOL*NBDATA values";
    return {};
  };
  if (const std::string problem = extent_problem(); !problem.empty()) {
    NTOTX = LX;
    out.ff(problem);
    out.ff("**** IERR=1 ****");
    IERR = 1;
    return;
  }
  NTOTX = LX;
  if (NTOTY > kLengthLimit) {
    NTOTY = kLengthLimit;
    S.NTAILY = (kLengthLimit - NY) / 4;
    out.empty();
    out.line(" **** NTAILY RE-SET TO " + format_i(S.NTAILY, 5) + " ****");
  }
  if (!allocate_module_array(MODULE_DECLARE_1D_SCAN_ARRAY_mp_IV, size_t(NTOTX))) {
    raise_own_error(out, kErrInternal, "IV cannot be allocated", IERR);
    return;
  }
  NTAILX *= 2;
  S.NTAILY *= 2;
  out.empty();
  out.line(" After doubling, FINAL NTAILX =" + format_i(NTAILX, 5) + "  FINAL NTAILY =" +
           format_i(S.NTAILY, 5));
  out.empty();
  out.line(" FINAL NTOTX =" + format_i(NTOTX, 5) + "  FINAL NTOTY =" + format_i(NTOTY, 7));

  const DataRows rows{SrcImage, NBCOL, S.NTAILY, NDEPTH, width};

  remove_background(S, rows, IB, WIN_B, DX_in, full_turn, WC_DUMMY, IERR);
  if (IERR > 0) return;

  normalise_scan(S, rows, NX, NY, IERR);
  if (IERR > 0) return;

  // Transform lengths, the taper step of the depth tails and the grid's
  // first bounds.
  LX21 = LX / 2 + 1;
  NEXT_POW2(NTOTY, LY, kLengthLimit, IERR, out);
  if (IERR > 0) return;
  LY21 = LY / 2 + 1;
  out.empty();
  out.line(" LX =" + format_i(LX, 4) + "   LY =" + format_i(LY, 6));
  auto gradient = [](int32_t tail) {
    if (tail == 1) return 1.0f;
    if (tail >= 2) return 1.0f / static_cast<float>(tail - 1);
    return -999.25f;
  };
  const float GRADX = gradient(NTAILX);
  const float GRADY = gradient(S.NTAILY);
  out.empty();
  out.line(" GRADX =" + format_e(GRADX, 13, 6) + "  GRADY =" + format_e(GRADY, 13, 6));
  S.IF = NX + NTAILX;
  S.IS = NTAILX + 1;
  S.JSS = S.NTAILY + 1;
  S.JFF = NY + S.NTAILY;
  out.empty();
  out.line(" II =" + format_i(S.IS, 5) + "  IF =" + format_i(S.IF, 5) + "  JI =" +
           format_i(S.JSS, 5) + "  JF =" + format_i(S.JFF, 7));

  // Event ranking alone needs only the rows resampled onto the grid
  // columns: it makes no spectrum.
  int32_t IYMIN = 0, IYMAX = 0;
  resample_rows(S, rows, BDIAM, DX_in, LX, NCOL, ISEQ, VMIN, IYMIN, IYMAX);
  if (ISEQ == 2) return;

  // Depth tails, the grid's final bounds, and its spectrum V_SPEC.
  out.empty();
  out.line(" IXMIN =" + format_i(1, 5) + "  IXMAX =" + format_i(LX, 5) + "  IYMIN =" +
           format_i(IYMIN, 5) + "  IYMAX =" + format_i(IYMAX, 7));
  fill_depth_tails(rows, LX, GRADY, IYMIN, IYMAX);
  out.empty();
  out.line(" IXN =" + format_i(1, 5) + "  IXMIN =" + format_i(1, 5) + "  IXX =" + format_i(NX, 5) +
           "  IXMAX =" + format_i(LX, 5));
  out.empty();
  out.line(" IYN =" + format_i(IYMIN, 5) + "  IYMIN =" + format_i(IYMIN, 5) + "  IYX =" +
           format_i(IYMAX, 7) + "  IYMAX =" + format_i(IYMAX, 7));
  out.empty();
  out.line(" NDX =" + format_i(0, 4) + "   NDY =" + format_i(1 - IYMIN, 4));
  const float XPMIN = S.DX * static_cast<float>(1 - S.IS);
  const float XPMAX = S.DX * static_cast<float>(LX - S.IS);
  const float YPMIN = static_cast<float>(double{S.ZTOP} - static_cast<double>(S.NTAILY) * double{S.DY});
  const float YPMAX = static_cast<float>(double{S.ZBOT} + static_cast<double>(S.NTAILY) * double{S.DY});
  out.empty();
  out.line(" XPMIN =" + format_f(XPMIN, 13, 3) + "  XPMAX =" + format_f(XPMAX, 13, 3) +
           "  YPMIN =" + format_f(YPMIN, 13, 3) + "  YPMAX =" + format_f(YPMAX, 13, 3));
  S.IS = 1;
  S.IF = LX;
  // From the row counts: depths rounded to float32 could make the grid one
  // row longer than the image and the spectrum.
  NY = NDEPTH + 2 * S.NTAILY;
  NX = LX;
  out.blank();
  out.ff("Computing spectrum of scan ...");
  if (ISEQ == 1 || ISEQ == -1) out.ff("Preparing scan for picking ...");
  // After conditioning every grid cell is data, whatever its value.
  TV_SPECT(S, 0, 1 - IYMIN, nint_sat(WC_DUMMY), NBDATA, NBCOL, SrcImage, ISEQ, IERR,
           NullCells::None);
  if (ISEQ == 1 || ISEQ == -1) out.ff("TV_SPECT finished ...");
}

}  // namespace corvanta
