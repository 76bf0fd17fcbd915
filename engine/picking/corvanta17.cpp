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
#include <new>
#include <span>
#include <string>
#include <vector>

#include "common/engine_file_names.h"
#include "common/give_back_pages.h"
#include "common/parallel_range.h"
#include "engine/conditioning/decon_1.h"
#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/read_scan.h"
#include "engine/modules/engine_file.h"
#include "engine/modules/engine_state.h"
#include "engine/modules/error_codes.h"
#include "engine/modules/folder_lock.h"
#include "engine/modules/module_arrays.h"
#include "engine/modules/run_listing.h"
#include "engine/picking/blanked_intervals.h"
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

// The caller's images over the extents the record gives them.
struct RunImages {
  std::span<float> SrcImage;
  std::span<float> DestImage;
};

// What READ_SCAN hands back besides the engine state: the grid's extents,
// which the picking stages only pass on, and its columns over the azimuth
// range (the image's columns until READ_SCAN replaces them).
struct PreparedScan {
  int32_t NTOTX = 0;
  int32_t NTOTY = 0;
  int32_t NBX = 0;
  int32_t NCOL = 0;
  float VMIN = 0.0f;
};

std::string record_text(const char* text, int32_t length) {
  const int n = std::clamp<int32_t>(length, 0, kRecordTextLength);
  return std::string(text, static_cast<size_t>(n));
}

// The listing's head: the working folder, every field of the record, the
// banner and the title of the run mode (none for an unknown run code).
void write_run_head(RunListing& listing, const ScanRunParams& P) {
  listing.line(record_text(P.szWorkDir, P.iWorkDirLen));
  write_record_dump(listing, P);
  write_banner(listing);
  if (const char* title = run_title(P.iSeq)) {
    listing.blank();
    listing.ff(title);
    listing.ff(run_title_underline(P.iSeq));
  }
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

// An unknown run code, or a record that does not describe its images, ends
// the run before any engine file is opened or any image touched.
void check_record(RunListing& listing, const ScanRunParams& P, const float* src, const float* dest,
                  int32_t& IERR) {
  if (!is_known_run_code(P.iSeq)) {
    raise_own_error(listing, kErrUnknownRunCode, "ISEQ =" + std::to_string(P.iSeq), IERR);
    return;
  }
  if (const std::string problem = record_problem(P, src, dest); !problem.empty())
    raise_own_error(listing, kErrInvalidRecord, problem, IERR);
}

RunImages run_images(const ScanRunParams& P, float* src, float* dest) {
  const size_t src_size = size_t(P.iSrcNbAllocData) * size_t(P.iSrcNbAllocCol);
  const size_t dest_size = size_t(P.iDestNbAllocData) * size_t(P.iDestNbAllocCol);
  return {std::span<float>(src, src_size), std::span<float>(dest, dest == nullptr ? 0 : dest_size)};
}

// "TEMP.WAR", written from its start with its two header records; it stays
// open for the ranking, which appends the events.
std::FILE* open_picks_list(RunListing& listing, int32_t& IERR) {
  const OpenedEngineFile opened = open_engine_file(kPicksListFileName, EngineFileMode::Write);
  if (opened.file == nullptr) {
    if (opened.unfit != FileKind::Plain)
      raise_unfit_file_error(listing, kPicksListFileName, opened.unfit, IERR);
    else
      raise_own_error(listing, kErrPicksListNotCreated, "", IERR);
    return nullptr;
  }
  std::fprintf(opened.file, "%s\n%s\n", kPicksListHeader1, kPicksListHeader2);
  std::fflush(opened.file);
  return opened.file;
}

// The record's picks-file name is listed, never used: the run's picks file
// is always "PICKS.fil" in the working folder. Picking and ranking runs list
// the name itself when its last backslash stands third or later.
void list_picks_file_name(RunListing& listing, const ScanRunParams& P) {
  listing.ff("iPickFileLen=", P.iPickFileLen);
  if (P.iSeq < 3) {
    const std::string pick_file = record_text(P.szPickFile, P.iPickFileLen);
    const size_t last_backslash = pick_file.rfind('\\');
    if (last_backslash != std::string::npos && last_backslash + 1 >= 3)
      listing.ff("szPickFile=", pick_file);
  }
}

// "PICKS.fil", reused as it stands: a picking run discards its content only
// when it writes its own header, so one that fails before that leaves an
// earlier run's picks for ranking. Ranking only needs the file an earlier
// run left and must not create it.
std::FILE* open_picks_file(RunListing& listing, int32_t ISEQ, int32_t& IERR) {
  OpenedEngineFile opened = open_engine_file(kPicksFileName, EngineFileMode::Update);
  if (opened.file == nullptr && opened.unfit == FileKind::Plain && ISEQ != 2)
    opened = open_engine_file(kPicksFileName, EngineFileMode::CreateUpdate);
  if (opened.unfit != FileKind::Plain) {
    raise_unfit_file_error(listing, kPicksFileName, opened.unfit, IERR);
    return nullptr;
  }
  if (opened.file == nullptr) {
    listing.ff("**** Problem opening picks file ****");
    IERR = 24;
  }
  return opened.file;
}

// What READ_SCAN reads on entry besides its arguments: the depth range, the
// record's depth step (which it replaces) and the rows of each depth tail
// that the caller left around the data (which it may shorten).
void set_depth_window(EngineState& S, const ScanRunParams& P) {
  MODULE_PARAMETERS_mp_NY = 0;
  S.ZTOP = P.fTopDepth;
  S.ZBOT = P.fBotDepth;
  S.DY = P.fSmpRate;
  S.NTAILY = P.iSrcDataOffset / 2;
}

// Event ranking alone repeats the background removal of the picking run
// whose picks it ranks, as that run recorded it in the picks file.
void take_background_of_picks(RunListing& listing, std::FILE* picks, RunMode& mode, int32_t& IERR) {
  PicksKind kind{};
  if (!read_picks_kind(picks, kind)) {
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
  std::rewind(picks);
}

// READ_SCAN's save and truncation options, which no run sets.
constexpr int32_t ISSAVE = 0, TRUNCTYPE = 0;

// The values READ_SCAN is about to be given, and the line that says so.
void list_scan_settings(RunListing& listing, const ScanRunParams& P, const EngineState& S,
                        const RunMode& mode, const PreparedScan& scan, int32_t IERR) {
  listing.ff("NDEPTH=", P.iSrcNbData, "  NTAILY=", S.NTAILY, "  DY=", S.DY);
  listing.ff("NCOL=", scan.NCOL, "  WC_DUMMY=", P.fNullValue, "  IB=", mode.IB);
  listing.ff("BDIAM=", P.fDiam, "  NTOTX=", scan.NTOTX, "  NTOTY=", scan.NTOTY);
  listing.ff("ISEQ=", P.iSeq, "  PKPIK=", P.iPkpik);
  listing.ff("NBX=", scan.NBX, "  VMIN=", scan.VMIN, "  ISSAVE=", ISSAVE);
  listing.ff("TRUNCTYPE=", TRUNCTYPE, "  TRUNCVAL=", P.fTruncVal);
  listing.ff("WIN_B=", mode.WIN_B, "  AZRANGE=", P.fAzRange, "  NBDATA=", P.iSrcNbAllocData);
  listing.ff("NBCOL=", P.iSrcNbAllocCol, "  IERR=", IERR);
  listing.ff("Ready to call READ_SCAN");
}

// READ_SCAN, timed. It may replace the background window, which the picks
// file then records. A monotonic clock: time of day would go negative
// across midnight.
void prepare_scan(EngineState& S, const ScanRunParams& P, RunMode& mode, std::span<float> SrcImage,
                  PreparedScan& scan, int32_t& IERR) {
  const auto t0 = std::chrono::steady_clock::now();
  READ_SCAN(S, P.fDiam, scan.NTOTX, scan.NTOTY, P.iSeq, scan.NCOL, P.iPkpik, scan.NBX, scan.VMIN,
            ISSAVE, TRUNCTYPE, P.fTruncVal, mode.IB, mode.WIN_B, P.fAzRange, P.iSrcNbAllocData,
            P.iSrcNbAllocCol, SrcImage, P.iSrcNbData, P.fNullValue, IERR);
  const std::chrono::duration<float> elapsed = std::chrono::steady_clock::now() - t0;
  S.listing.ff("READ_SCAN time =", elapsed.count());
}

// Event ranking alone only works on the picks file of a run on this very
// grid.
bool picks_grid_matches(std::FILE* picks, const EngineState& S, int32_t NCOL) {
  PicksGrid g{};
  if (!read_picks_grid(picks, g)) return false;
  std::rewind(picks);
  return g.JSS == S.JSS && g.JFF == S.JFF && g.NCOL == NCOL && g.DX == S.DX && g.DY == S.DY &&
         g.ZTOP == S.ZTOP && g.ZBOT == S.ZBOT;
}

void check_picks_grid(RunListing& listing, std::FILE* picks, const EngineState& S, int32_t NCOL,
                      int32_t& IERR) {
  if (!picks_grid_matches(picks, S, NCOL))
    raise_own_error(listing, kErrPicksFileUnusable,
                    "record 2 missing, damaged or made on another grid", IERR);
}

// DestImage cleared and the response stores allocated and cleared, sized
// for the whole grid. The listing says "Begin filtering ..." in picking runs
// too.
void allocate_response_stores(EngineState& S, std::span<float> DestImage, int32_t& IERR) {
  RunListing& listing = S.listing;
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
  }
}

// A filter run: the spectrum filtered and transformed back into DestImage.
void filter_scan(EngineState& S, const ScanRunParams& P, const RunMode& mode,
                 std::span<float> DestImage, int32_t& IERR) {
  allocate_response_stores(S, DestImage, IERR);
  if (IERR > 0) return;
  DECON_1(S, P.iPkpik, P.iSeq, mode.WHEAD, mode.WSHLD, mode.IND, mode.ITYP, mode.STRIKE, mode.HASTR,
          P.iDestNbAllocData, P.iDestNbAllocCol, DestImage, IERR);
}

// The listing's picking heading, and the template spectrum that every trial
// value reuses.
void begin_picking(EngineState& S, int32_t& IERR) {
  S.listing.blank();
  S.listing.blank();
  S.listing.ff("Begin picking ...");
  S.listing.ff("-------------------");
  try {
    S.T_SPEC.resize(size_t(MODULE_PARAMETERS_mp_LY) * size_t(MODULE_PARAMETERS_mp_LX21));
    parallel_fill(std::span<float>(S.T_SPEC), 0.0f);
  } catch (const std::bad_alloc&) {
    S.listing.blank();
    S.listing.ff("**** Problem allocating arrays in Corvanta17 MAIN****");
    S.listing.ff("**** IERR=17 ****");
    IERR = 17;
  }
}

// Records 1 and 2 of the picks file, discarding what it held: the kind of
// run with its background settings, then the grid the picks lie on.
void write_picks_file_head(const EngineState& S, const ScanRunParams& P, const RunMode& mode,
                           int32_t NCOL, std::FILE* picks, int32_t& IERR) {
  PicksKind kind{};
  std::memcpy(kind.IDENT, P.iSeq == 1 ? "#SINUSOID#" : "#BREAKOUT#", 10);
  kind.IB = mode.IB;
  kind.WIN_B = mode.WIN_B;
  const PicksGrid grid{P.iPkpik, S.ZTOP, S.ZBOT, S.DX, S.DY, S.JSS, S.JFF, NCOL};
  if (!write_picks_header(picks, kind, grid))
    raise_own_error(S.listing, kErrPicksFileWrite, kPicksFileName, IERR);
}

// One trial value v: its template spectrum, the response of the image to
// it, and the peak search of that response, which appends its candidates
// to the picks file. Sinusoid runs search along the trial sinusoid traced
// from the grid's centre row. A template that does not fit the grid has
// been listed and is passed over.
void pick_trial_value(EngineState& S, const ScanRunParams& P, PreparedScan& scan, float v,
                      int32_t NCA, std::FILE* picks, std::span<float> SrcImage, float THICK,
                      float APPMAX, std::vector<TracePixel>& pixels, int32_t& IERR) {
  const int32_t ISEQ = P.iSeq;
  const int32_t PKPIK = P.iPkpik;
  float MINW = 0.0f;
  const bool drawn = SINU_SPECT(S, P.fDiam, scan.NTOTY, v, ISEQ, scan.NBX, NCA, MINW, IERR);
  if (IERR > 0 || !drawn) return;
  S.listing.line(trial_line_text(ISEQ, v));
  DECON(S, v, PKPIK, ISEQ, IERR);
  if (IERR > 0) return;
  const int32_t JC = (S.JSS + S.JFF) / 2;
  pixels.clear();
  int32_t NPIX = 0;
  if (ISEQ == 1) {
    SINE_TRACE_PIXELS(S, 1, JC, v, P.fDiam, S.DY, MODULE_PARAMETERS_mp_LX, S.DY, scan.NCOL, NPIX,
                      pixels);
    FIND_PEAKS_2009(S, picks, v, PKPIK, NPIX, pixels, P.fAmpMin, P.fDct, P.iSrcNbAllocData,
                    P.iSrcNbAllocCol, SrcImage, MINW, APPMAX, THICK, IERR);
  } else {
    FIND_PEAKS(S, picks, v, PKPIK, P.fAmpMin, IERR);
  }
}

// The work arrays of the trial loop, given back before the ranking.
void give_back_trial_arrays(EngineState& S) {
  give_back(S.T_SPEC);
  give_back(S.response_columns);
  give_back(S.window_sums);
  give_back(S.contrast_lines);
}

// A picking run up to the ranking: the trial values, the stores, and every
// trial value picked in turn into the picks file.
void pick_trial_values(EngineState& S, const ScanRunParams& P, RunMode& mode, PreparedScan& scan,
                       std::FILE* picks, const RunImages& images, float THICK, float APPMAX,
                       int32_t& IERR) {
  std::array<float, kMaxTrialValues> CA_LIST{};  // in the order they are picked
  int32_t NCA = 1;
  CORE_ANGLE_LIST(S, P.fDiam, NCA, CA_LIST, scan.NBX, P.iSeq, mode.CA_MIN, mode.CA_MAX, mode.CA_INC,
                  IERR);
  if (IERR > 0) return;
  allocate_response_stores(S, images.DestImage, IERR);
  if (IERR > 0) return;
  begin_picking(S, IERR);
  if (IERR > 0) return;
  write_picks_file_head(S, P, mode, scan.NCOL, picks, IERR);
  if (IERR > 0) return;
  std::vector<TracePixel> pixels;
  for (int32_t k = 1; k <= NCA; ++k) {
    pick_trial_value(S, P, scan, CA_LIST[size_t(k - 1)], NCA, picks, images.SrcImage, THICK, APPMAX,
                     pixels, IERR);
    if (IERR > 0) return;
  }
  give_back_trial_arrays(S);
}

// EVENT_PICK confirms and ranks the picks of the picks file, which is then
// deleted. The number of events goes back in the record whatever IERR the
// ranking returns.
void rank_events(EngineState& S, ScanRunParams& P, int32_t NBX, RunFiles& files,
                 const RunImages& images, float THICK, int32_t& IERR) {
  S.listing.blank();
  S.listing.ff("Begin event ranking ...");
  S.listing.ff("-------------------");
  ClassTables classes;
  for (int L = 1; L <= std::clamp(P.nClass, 0, kMaxClasses); ++L) {
    const ScanClassEntry& c = P.classes[L - 1];
    classes.CAMIN[size_t(L - 1)] = c.CAMIN;
    classes.CAMAX[size_t(L - 1)] = c.CAMAX;
    classes.STRONG_CO[size_t(L - 1)] = c.STRONG_CO;
    classes.INTERM_CO[size_t(L - 1)] = c.INTERM_CO;
    for (int K = 1; K <= 3; ++K) classes.KCLASS[size_t(K - 1)][size_t(L - 1)] = c.KCLASS[K - 1];
  }
  int32_t count = 0;
  EVENT_PICK(S, files.picks, files.temp_war, P.iPkpik, P.fDiam, P.iSeq, NBX, P.fAmpMin, P.fDct,
             P.fDen, P.nClass, classes, P.iDestNbAllocData, P.iDestNbAllocCol, images.DestImage,
             P.iSrcNbAllocData, P.iSrcNbAllocCol, images.SrcImage, count, THICK, IERR);
  P.iDestNbData = count;
  P.iDestNbCol = 8;
  std::fclose(files.picks);
  files.picks = nullptr;
  std::remove(kPicksFileName);
}

// The run once its listing is open, stage by stage; the first stage that
// fails ends it. Throws when memory runs out where no code of its own
// applies, having closed its files and released its arrays.
void run_steps(RunListing& listing, ScanRunParams& P, float THICK, float APPMAX, float* src_ptr,
               float* dest_ptr, int32_t& IERR) {
  // Fresh per-call state (built-for lengths 0).
  EngineState S(listing);
  RunArrays arrays(S);
  RunFiles files;
  const int32_t ISEQ = P.iSeq;

  IERR = 0;
  write_run_head(listing, P);
  check_record(listing, P, src_ptr, dest_ptr, IERR);
  if (IERR > 0) return;
  const RunImages images = run_images(P, src_ptr, dest_ptr);
  if (ISEQ < 3 && P.nClass > 0) files.temp_war = open_picks_list(listing, IERR);
  if (IERR > 0) return;
  list_picks_file_name(listing, P);
  if (ISEQ < 3) files.picks = open_picks_file(listing, ISEQ, IERR);
  if (IERR > 0) return;

  set_depth_window(S, P);
  RunMode mode = decode_run_code(P, listing);
  if (ISEQ == 2) take_background_of_picks(listing, files.picks, mode, IERR);
  if (IERR > 0) return;
  PreparedScan scan;
  scan.NCOL = P.iSrcNbCol;
  list_scan_settings(listing, P, S, mode, scan, IERR);
  prepare_scan(S, P, mode, images.SrcImage, scan, IERR);
  if (IERR > 0) return;
  if (ISEQ == 2) check_picks_grid(listing, files.picks, S, scan.NCOL, IERR);
  if (IERR > 0) return;
  if (MODULE_BLANKED_ZONES_mp_NBLANKED > 0) read_blanked_intervals(S, IERR);
  if (IERR > 0) return;

  if (ISEQ >= 3) {
    filter_scan(S, P, mode, images.DestImage, IERR);
    if (IERR > 0) return;
    arrays.release();
    // The filtered image fills DestImage as the caller allocated it.
    P.iDestNbData = P.iDestNbAllocData;
    P.iDestNbCol = P.iDestNbAllocCol;
    return;
  }
  if (ISEQ != 2) {
    pick_trial_values(S, P, mode, scan, files.picks, images, THICK, APPMAX, IERR);
    if (IERR > 0) return;
    arrays.release();
  }
  rank_events(S, P, scan.NBX, files, images, THICK, IERR);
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

  // The listing comes first: every later failure is framed in it.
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
  // The listing closes as it goes out of scope, after the run's files and
  // arrays.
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
