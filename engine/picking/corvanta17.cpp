// CORVANTA17: one complete run on one image. Opens the run's files, decodes
// the run code, prepares the scan and then filters it or picks trial value by
// trial value and ranks the picks. Every return closes the run's files and
// releases every work array, so that the next call of a batch starts clean.

#include "engine/corvanta17.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "common/blanking_interval.h"
#include "common/engine_file_names.h"
#include "common/free_form_reader.h"
#include "common/give_back_pages.h"
#include "common/parallel_range.h"
#include "common/rounding.h"
#include "engine/conditioning/decon_1.h"
#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/read_scan.h"
#include "engine/modules/engine_file.h"
#include "engine/modules/engine_state.h"
#include "engine/modules/error_codes.h"
#include "engine/modules/folder_lock.h"
#include "engine/modules/module_arrays.h"
#include "engine/modules/run_listing.h"
#include "engine/picking/core_angle_list.h"
#include "engine/picking/decon.h"
#include "engine/picking/event_pick.h"
#include "engine/picking/find_peaks.h"
#include "engine/picking/find_peaks_2009.h"
#include "engine/picking/picks_file.h"
#include "engine/picking/picks_list.h"
#include "engine/picking/record_dump.h"
#include "engine/picking/run_mode.h"
#include "engine/picking/sine_trace_pixels.h"
#include "engine/picking/sinu_spect.h"

namespace corvanta {
namespace {

// Releases the run's work arrays on every return, failed or not.
struct RunArrays {
  explicit RunArrays(EngineState& state) : S(state) {}
  RunArrays(const RunArrays&) = delete;
  RunArrays& operator=(const RunArrays&) = delete;
  ~RunArrays() { release(); }
  void release() {
    release_module_array(MODULE_RSTORE_mp_RSTORE);
    release_module_array(MODULE_TSTORE_mp_TSTORE);
    release_module_array(MODULE_SCANSPEC_mp_V_SPEC);
    release_module_array(MODULE_DECLARE_1D_SCAN_ARRAY_mp_IV);
    release_fht_tables(S);
  }
  EngineState& S;
};

// Closes whichever of the run's two data files are still open.
struct RunFiles {
  std::FILE* temp_war = nullptr;
  std::FILE* picks = nullptr;
  RunFiles() = default;
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  ~RunFiles() {
    if (temp_war != nullptr) std::fclose(temp_war);
    if (picks != nullptr) std::fclose(picks);
  }
};

std::string record_text(const char* text, int32_t length) {
  const int n = std::clamp<int32_t>(length, 0, kRecordTextLength);
  return std::string(text, static_cast<size_t>(n));
}

// The blanking file's name: up to the first NUL, trailing blanks dropped.
std::string blanking_file_name() {
  const char* b = MODULE_BLANKED_ZONES_mp_BXFILE;
  size_t n = strnlen(b, kBlankingFileNameLength);
  while (n > 0 && (b[n - 1] == ' ' || b[n - 1] == '\0')) --n;
  return std::string(b, n);
}

int32_t add_sat(int32_t a, int32_t b) {
  const int64_t s = int64_t{a} + int64_t{b};
  return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

// Checks that the record's extents agree with each other and with what the
// run will write, so that no routine reads or writes past the caller's arrays.
std::string record_problem(const ScanRunParams& p, const float* src, const float* dest) {
  if (p.nClass > kMaxClasses)
    return "nClass=" + std::to_string(p.nClass) + " exceeds " + std::to_string(kMaxClasses);
  if (p.iSrcNbAllocData < 1 || p.iSrcNbAllocCol < 1 || p.iSrcNbCol < 1)
    return "source image extents must be positive";
  if (p.iSrcNbCol > p.iSrcNbAllocCol) return "iSrcNbCol exceeds iSrcNbAllocCol";
  if (p.iSrcNbData < 0 || p.iSrcDataOffset < 0) return "negative row count or offset";
  if (p.iDestNbAllocData < 0 || p.iDestNbAllocCol < 0) return "negative destination extents";
  if (src == nullptr) return "no source image";
  if (dest == nullptr && p.iDestNbAllocData > 0 && p.iDestNbAllocCol > 0)
    return "no destination image";
  if ((p.iSeq == 1 || p.iSeq == -1 || p.iSeq == 2) && p.iDestNbAllocCol < 9)
    return "iDestNbAllocCol below the 9 values of an event row";
  if (!std::isfinite(p.fDiam) || p.fDiam <= 0.0f) return "fDiam must be positive";
  if (!std::isfinite(p.fAzRange) || p.fAzRange <= 0.0f) return "fAzRange must be positive";
  return {};
}

// Reads the blanked intervals of the file named in BXFILE into grid rows.
void read_blanked_intervals(EngineState& S, int32_t& IERR) {
  const int32_t n = MODULE_BLANKED_ZONES_mp_NBLANKED;
  const std::string name = blanking_file_name();
  if (MODULE_BLANKED_ZONES_mp_JBLANKU == nullptr || MODULE_BLANKED_ZONES_mp_JBLANKL == nullptr) {
    raise_own_error(S.listing, kErrBlankingFile, name + ": blanked-row arrays not allocated", IERR);
    return;
  }
  std::ifstream in(name);
  if (!in) {
    raise_own_error(S.listing, kErrBlankingFile, name + ": cannot be opened", IERR);
    return;
  }
  FreeFormReader reader(in);
  if (!read_blanking_header(reader)) {
    raise_own_error(S.listing, kErrBlankingFile, name + ": header records missing", IERR);
    return;
  }
  S.listing.ff("NBLANKED=", n);
  for (int32_t i = 1; i <= n; ++i) {
    float zu = 0.0f;
    float zl = 0.0f;
    std::string problem;
    const BlankingRecord record = read_blanking_interval(reader, zu, zl, problem);
    if (record != BlankingRecord::Interval) {
      // The file changed after it was counted.
      raise_own_error(S.listing, kErrBlankingFile,
                      name + ": " +
                          (record == BlankingRecord::EndOfFile
                               ? std::to_string(i - 1) + " of " + std::to_string(n) +
                                     " intervals read"
                               : problem),
                      IERR);
      return;
    }
    S.listing.ff("Blanked interval #", i, ":  ZU=", zu, "  ZL=", zl, " (m)");
    MODULE_BLANKED_ZONES_mp_JBLANKU[i - 1] = add_sat(nint_sat((zu - S.ZTOP) / S.DY), S.JSS);
    MODULE_BLANKED_ZONES_mp_JBLANKL[i - 1] = add_sat(nint_sat((zl - S.ZTOP) / S.DY), S.JSS);
  }
}

// Event ranking only works on the picks file of a run on this very grid.
bool picks_grid_matches(std::FILE* picks, const EngineState& S, int32_t ncol) {
  PicksGrid g{};
  if (!read_picks_grid(picks, g)) return false;
  std::rewind(picks);
  return g.JSS == S.JSS && g.JFF == S.JFF && g.NCOL == ncol && g.DX == S.DX && g.DY == S.DY &&
         g.ZTOP == S.ZTOP && g.ZBOT == S.ZBOT;
}

// The run once its listing is open. Throws when memory runs out where no
// code of its own applies, having closed its files and released its arrays.
void run_steps(RunListing& listing, ScanRunParams& P, float THICK, float APPMAX, float* src_ptr,
               float* dest_ptr, int32_t& IERR) {
  // Fresh per-call state (built-for lengths 0, class codes 0).
  EngineState S(listing);
  RunArrays arrays(S);
  RunFiles files;
  ClassTables classes;

  // Step 2.
  listing.line(record_text(P.szWorkDir, P.iWorkDirLen));
  IERR = 0;

  // Step 3.
  const int32_t ISEQ = P.iSeq;
  write_record_dump(listing, P);
  write_banner(listing);
  if (const char* title = run_title(ISEQ)) {
    listing.blank();
    listing.ff(title);
    listing.ff(run_title_underline(ISEQ));
  }
  if (!is_known_run_code(ISEQ)) {
    raise_own_error(listing, kErrUnknownRunCode, "ISEQ =" + std::to_string(ISEQ), IERR);
    return;
  }
  if (const std::string problem = record_problem(P, src_ptr, dest_ptr); !problem.empty()) {
    raise_own_error(listing, kErrInvalidRecord, problem, IERR);
    return;
  }
  const size_t src_size = size_t(P.iSrcNbAllocData) * size_t(P.iSrcNbAllocCol);
  const size_t dest_size = size_t(P.iDestNbAllocData) * size_t(P.iDestNbAllocCol);
  const std::span<float> SrcImage(src_ptr, src_size);
  const std::span<float> DestImage(dest_ptr, dest_ptr == nullptr ? 0 : dest_size);

  // Step 4.
  if (ISEQ < 3 && P.nClass > 0) {
    const OpenedEngineFile opened = open_engine_file(kPicksListFileName, EngineFileMode::Write);
    files.temp_war = opened.file;
    if (files.temp_war == nullptr) {
      if (opened.unfit != FileKind::Plain)
        raise_unfit_file_error(listing, kPicksListFileName, opened.unfit, IERR);
      else
        raise_own_error(listing, kErrPicksListNotCreated, "", IERR);
      return;
    }
    std::fprintf(files.temp_war, "%s\n%s\n", kPicksListHeader1, kPicksListHeader2);
    std::fflush(files.temp_war);
  }

  // Step 5.
  listing.ff("iPickFileLen=", P.iPickFileLen);
  if (ISEQ < 3) {
    const std::string pick_file = record_text(P.szPickFile, P.iPickFileLen);
    const size_t last_backslash = pick_file.rfind('\\');
    if (last_backslash != std::string::npos && last_backslash + 1 >= 3)
      listing.ff("szPickFile=", pick_file);
  }

  // Step 6. The file is reused as it stands: a picking run discards its
  // content only when it writes its own header, so one that fails before
  // that leaves an earlier run's picks for ranking. Ranking only needs the
  // file an earlier run left and must not create it.
  if (ISEQ < 3) {
    OpenedEngineFile opened = open_engine_file(kPicksFileName, EngineFileMode::Update);
    if (opened.file == nullptr && opened.unfit == FileKind::Plain && ISEQ != 2)
      opened = open_engine_file(kPicksFileName, EngineFileMode::CreateUpdate);
    files.picks = opened.file;
    if (opened.unfit != FileKind::Plain) {
      raise_unfit_file_error(listing, kPicksFileName, opened.unfit, IERR);
      return;
    }
    if (files.picks == nullptr) {
      listing.ff("**** Problem opening picks file ****");
      IERR = 24;
      return;
    }
  }

  // Step 7. (The region-of-interest percentage changes no result.)
  MODULE_PARAMETERS_mp_NY = 0;
  S.ZTOP = P.fTopDepth;
  S.ZBOT = P.fBotDepth;
  S.DY = P.fSmpRate;

  // Step 8.
  RunMode mode = decode_run_code(P, listing);
  if (ISEQ == 2) {
    PicksKind kind{};
    if (!read_picks_kind(files.picks, kind)) {
      raise_own_error(listing, kErrPicksFileUnusable, "record 1 missing or damaged", IERR);
      return;
    }
    if ((kind.IB != 2 && kind.IB != 4) || !std::isfinite(kind.WIN_B)) {
      raise_own_error(listing, kErrPicksFileUnusable, "background settings in record 1 invalid",
                      IERR);
      return;
    }
    mode.IB = kind.IB;
    mode.WIN_B = kind.WIN_B;
    std::rewind(files.picks);
  }

  // Step 9.
  S.NTAILY = P.iSrcDataOffset / 2;
  int32_t NTOTX = 0, NTOTY = 0, NBX = 0;
  const int32_t ISSAVE = 0, TRUNCTYPE = 0;
  float VMIN = 0.0f;
  int32_t NCOL = P.iSrcNbCol;
  const int32_t PKPIK = P.iPkpik;
  const float BDIAM = P.fDiam;
  listing.ff("NDEPTH=", P.iSrcNbData, "  NTAILY=", S.NTAILY, "  DY=", S.DY);
  listing.ff("NCOL=", NCOL, "  WC_DUMMY=", P.fNullValue, "  IB=", mode.IB);
  listing.ff("BDIAM=", BDIAM, "  NTOTX=", NTOTX, "  NTOTY=", NTOTY);
  listing.ff("ISEQ=", ISEQ, "  PKPIK=", PKPIK);
  listing.ff("NBX=", NBX, "  VMIN=", VMIN, "  ISSAVE=", ISSAVE);
  listing.ff("TRUNCTYPE=", TRUNCTYPE, "  TRUNCVAL=", P.fTruncVal);
  listing.ff("WIN_B=", mode.WIN_B, "  AZRANGE=", P.fAzRange, "  NBDATA=", P.iSrcNbAllocData);
  listing.ff("NBCOL=", P.iSrcNbAllocCol, "  IERR=", IERR);
  listing.ff("Ready to call READ_SCAN");

  // Step 10. A monotonic clock: time of day would go negative across midnight.
  const auto t0 = std::chrono::steady_clock::now();
  READ_SCAN(S, BDIAM, NTOTX, NTOTY, ISEQ, NCOL, PKPIK, NBX, VMIN, ISSAVE, TRUNCTYPE, P.fTruncVal,
            mode.IB, mode.WIN_B, P.fAzRange, P.iSrcNbAllocData, P.iSrcNbAllocCol, SrcImage,
            P.iSrcNbData, P.fNullValue, IERR);
  const std::chrono::duration<float> elapsed = std::chrono::steady_clock::now() - t0;
  listing.ff("READ_SCAN time =", elapsed.count());
  if (IERR > 0) return;

  if (ISEQ == 2 && !picks_grid_matches(files.picks, S, NCOL)) {
    raise_own_error(listing, kErrPicksFileUnusable,
                    "record 2 missing, damaged or made on another grid", IERR);
    return;
  }

  // Step 11.
  if (MODULE_BLANKED_ZONES_mp_NBLANKED > 0) {
    read_blanked_intervals(S, IERR);
    if (IERR > 0) return;
  }

  std::array<float, kMaxTrialValues> CA_LIST{};
  int32_t NCA = 1;
  if (ISEQ != 2) {
    // Step 13.
    if (ISEQ == 1 || ISEQ == -1) {
      CORE_ANGLE_LIST(S, BDIAM, NCA, CA_LIST, NBX, ISEQ, mode.CA_MIN, mode.CA_MAX, mode.CA_INC,
                      IERR);
      if (IERR > 0) return;
    }

    // Step 14.
    listing.blank();
    listing.ff("Begin filtering ...");
    parallel_fill(DestImage, 0.0f);
    const int32_t rows = std::max({std::min(S.JFF + 1, MODULE_PARAMETERS_mp_LY),
                                   MODULE_PARAMETERS_mp_NY, MODULE_PARAMETERS_mp_LY21});
    const int32_t cols = std::min(S.IF + 1, MODULE_PARAMETERS_mp_LX);
    const size_t store = size_t(std::max(rows, 0)) * size_t(std::max(cols, 0));
    if (!allocate_module_array(MODULE_RSTORE_mp_RSTORE, store) ||
        !allocate_module_array(MODULE_TSTORE_mp_TSTORE, store)) {
      listing.blank();
      listing.ff("**** Problem allocating arrays in subr DECON ****");
      listing.ff("**** JDIM =", rows, "  IFIN=", cols, " ****");
      listing.ff("**** IERR=20 ****");
      IERR = 20;
      return;
    }

    if (ISEQ >= 3) {
      // Step 15.
      DECON_1(S, PKPIK, ISEQ, mode.WHEAD, mode.WSHLD, mode.IND, mode.ITYP, mode.STRIKE,
              mode.HASTR, P.iDestNbAllocData, P.iDestNbAllocCol, DestImage, IERR);
      if (IERR > 0) return;
    } else {
      // Step 16.
      listing.blank();
      listing.blank();
      listing.ff("Begin picking ...");
      listing.ff("-------------------");
      try {
        S.T_SPEC.resize(size_t(MODULE_PARAMETERS_mp_LY) * size_t(MODULE_PARAMETERS_mp_LX21));
        parallel_fill(std::span<float>(S.T_SPEC), 0.0f);
      } catch (const std::bad_alloc&) {
        listing.blank();
        listing.ff("**** Problem allocating arrays in Corvanta17 MAIN****");
        listing.ff("**** IERR=17 ****");
        IERR = 17;
        return;
      }
      PicksKind kind{};
      std::memcpy(kind.IDENT, ISEQ == 1 ? "#SINUSOID#" : "#BREAKOUT#", 10);
      kind.IB = mode.IB;
      kind.WIN_B = mode.WIN_B;
      const PicksGrid grid{PKPIK, S.ZTOP, S.ZBOT, S.DX, S.DY, S.JSS, S.JFF, NCOL};
      if (!write_picks_header(files.picks, kind, grid)) {
        raise_own_error(listing, kErrPicksFileWrite, kPicksFileName, IERR);
        return;
      }
      std::vector<TracePixel> pixels;
      for (int32_t k = 1; k <= NCA; ++k) {
        const float v = CA_LIST[size_t(k - 1)];
        float MINW = 0.0f;
        const bool drawn = SINU_SPECT(S, BDIAM, NTOTY, v, ISEQ, NBX, NCA, MINW, IERR);
        if (IERR > 0) return;
        if (!drawn) continue;  // the template does not fit the grid; listed
        listing.line(trial_line_text(ISEQ, v));
        DECON(S, v, PKPIK, ISEQ, IERR);
        if (IERR > 0) return;
        const int32_t JC = (S.JSS + S.JFF) / 2;
        pixels.clear();
        int32_t NPIX = 0;
        if (ISEQ == 1) {
          SINE_TRACE_PIXELS(S, 1, JC, v, BDIAM, S.DY, MODULE_PARAMETERS_mp_LX, S.DY, NCOL, NPIX,
                            pixels);
          FIND_PEAKS_2009(S, files.picks, v, PKPIK, NPIX, pixels, P.fAmpMin, P.fDct,
                          P.iSrcNbAllocData, P.iSrcNbAllocCol, SrcImage, MINW, APPMAX, THICK,
                          IERR);
        } else {
          FIND_PEAKS(S, files.picks, v, PKPIK, P.fAmpMin, IERR);
        }
        if (IERR > 0) return;
      }
      // Given back before the ranking.
      give_back(S.T_SPEC);
      give_back(S.response_columns);
      give_back(S.window_sums);
      give_back(S.contrast_lines);
    }

    // Step 17.
    arrays.release();
    if (ISEQ >= 3) {
      P.iDestNbData = P.iDestNbAllocData;
      P.iDestNbCol = P.iDestNbAllocCol;
      return;
    }
  }

  // Step 18.
  listing.blank();
  listing.ff("Begin event ranking ...");
  listing.ff("-------------------");
  for (int L = 1; L <= std::clamp(P.nClass, 0, kMaxClasses); ++L) {
    const ScanClassEntry& c = P.classes[L - 1];
    classes.CAMIN[size_t(L - 1)] = c.CAMIN;
    classes.CAMAX[size_t(L - 1)] = c.CAMAX;
    classes.STRONG_CO[size_t(L - 1)] = c.STRONG_CO;
    classes.INTERM_CO[size_t(L - 1)] = c.INTERM_CO;
    for (int K = 1; K <= 3; ++K) classes.KCLASS[size_t(K - 1)][size_t(L - 1)] = c.KCLASS[K - 1];
  }
  int32_t count = 0;
  EVENT_PICK(S, files.picks, files.temp_war, PKPIK, BDIAM, ISEQ, NBX, P.fAmpMin, P.fDct, P.fDen,
             P.nClass, classes, P.iDestNbAllocData, P.iDestNbAllocCol, DestImage,
             P.iSrcNbAllocData, P.iSrcNbAllocCol, SrcImage, count, THICK, IERR);
  P.iDestNbData = count;
  P.iDestNbCol = 8;
  std::fclose(files.picks);
  files.picks = nullptr;
  std::remove(kPicksFileName);
}

void run(ScanRunParams& P, float THICK, float APPMAX, float* src_ptr, float* dest_ptr,
         int32_t& IERR) {
  // Another run in this folder would use the same files: wait for it. No
  // file of the run may be touched before the lock is held, so neither
  // failure here can be listed; the caller finds the reason in errno.
  FolderLock lock;
  switch (lock.take()) {
    case FolderLockResult::Held: break;
    case FolderLockResult::Unfit: IERR = kErrEngineFileUnfit; return;
    case FolderLockResult::Failed:
      IERR = kErrLockFile;
      errno = lock.error();
      return;
  }

  // Step 1.
  RunListing listing;
  if (FileKind unfit = FileKind::Plain; !listing.open(kListingFileName, &unfit)) {
    IERR = unfit != FileKind::Plain ? kErrEngineFileUnfit : kErrListingNotCreated;
    return;
  }
  try {
    run_steps(listing, P, THICK, APPMAX, src_ptr, dest_ptr, IERR);
  } catch (const std::exception& e) {
    raise_own_error(listing, kErrInternal, e.what(), IERR);
  }
  // Step 19: the listing closes as it goes out of scope.
}

}  // namespace
}  // namespace corvanta

extern "C" void CORVANTA17(ScanRunParams* params, float* THICK, float* APPMAX, float* SrcImage,
                           float* DestImage, int32_t* IERR) {
  if (IERR == nullptr) return;
  if (params == nullptr || THICK == nullptr || APPMAX == nullptr) {
    *IERR = corvanta::kErrInvalidRecord;
    return;
  }
  try {
    corvanta::run(*params, *THICK, *APPMAX, SrcImage, DestImage, *IERR);
  } catch (...) {
    // Nothing may unwind into a C caller; memory exhaustion outside the
    // allocations that have codes of their own ends up here.
    *IERR = corvanta::kErrInternal;
  }
}
