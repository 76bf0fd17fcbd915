#include "engine/picking/event_pick.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "common/depth_windows.h"
#include "common/free_form_line.h"
#include "engine/modules/error_codes.h"
#include "engine/modules/module_variables.h"
#include "engine/picking/accepted_events.h"
#include "engine/picking/candidate_slots.h"
#include "engine/picking/depth_window_ranking.h"
#include "engine/picking/picks_file.h"
#include "engine/picking/picks_list.h"
#include "engine/picking/rank_classes.h"

namespace corvanta {

namespace {

// Every return closes the picks list, so that the next run starts it afresh.
struct ClosePicksList {
  std::FILE*& file;
  ~ClosePicksList() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
  }
};

void allocation_failure(EngineState& S, int64_t npick, int32_t& IERR) {
  S.listing.blank();
  S.listing.ff("**** Problem allocating arrays in subr EVENT_PICK****");
  S.listing.ff("**** NPICK =", npick, " ****");
  S.listing.ff("**** IERR=11 ****");
  IERR = 11;
}

// What of record 2 the routines below rely on to stay inside the image.
std::string grid_problem(const PicksGrid& g, int32_t LX, int32_t NBDATA, int32_t NBCOL) {
  if (g.JSS < 1 || g.JSS > g.JFF || g.JFF > NBDATA)
    return "rows JSS=" + std::to_string(g.JSS) + " JFF=" + std::to_string(g.JFF) +
           " outside the image of " + std::to_string(NBDATA) + " rows";
  if (g.NCOL < 1 || g.NCOL > LX || g.NCOL > NBCOL)
    return "NCOL=" + std::to_string(g.NCOL) + " outside 1.." + std::to_string(std::min(LX, NBCOL));
  if (!(g.DY > 0.0f) || !std::isfinite(g.DY)) return "depth step DY not positive";
  return {};
}

// Records 1 and 2 of the picks file: the kind of run that wrote it, and its
// polarity and grid, which must be this run's and lie within the image.
// False, with IERR set, when they are not.
bool read_picks_header(EngineState& S, std::FILE* picks, int32_t PKPIK, int32_t LX, int32_t NBDATA,
                       int32_t NBCOL, bool& sinusoid, PicksGrid& g, int32_t& IERR) {
  PicksKind kind{};
  if (picks == nullptr || !read_picks_kind(picks, kind)) {
    raise_own_error(S.listing, kErrPicksFileUnusable, "record 1 missing or damaged", IERR);
    return false;
  }
  const std::string ident(kind.IDENT, 2);
  sinusoid = ident == "#S";
  if (sinusoid) {
    S.listing.ff("CPSMAX=", 1.6f);
  } else if (ident != "#B") {
    S.listing.ff(" **** Problem with picks file: IDENT =", ident);
    S.listing.ff(" **** IERR=10 ****");
    IERR = 10;
    return false;
  }

  if (!read_picks_grid(picks, g)) {
    raise_own_error(S.listing, kErrPicksFileUnusable, "record 2 missing or damaged", IERR);
    return false;
  }
  if (g.PKPIK != PKPIK) {
    S.listing.blank();
    S.listing.ff("**** INPUT ERROR: PKPIK =", g.PKPIK, " in picks file");
    S.listing.ff("----------------  Selected PKPIK =", PKPIK, " in INP file");
    S.listing.ff("**** IERR=9 ****");
    IERR = 9;
    return false;
  }
  if (const std::string problem = grid_problem(g, LX, NBDATA, NBCOL); !problem.empty()) {
    raise_own_error(S.listing, kErrPicksFileUnusable, problem, IERR);
    return false;
  }
  return true;
}

// A damaged file, or one left by a run on another image, must not lead
// outside the grid: the first pick that would, or none.
std::string pick_outside_grid(std::span<const PickRecord> records, const PicksGrid& g, int32_t LX) {
  for (size_t k = 0; k < records.size(); ++k) {
    const PickRecord& r = records[k];
    if (r.IROW < g.JSS || r.IROW > g.JFF || r.ICOL < 1 || r.ICOL > LX)
      return "pick " + std::to_string(k + 1) + " at row " + std::to_string(r.IROW) + ", column " +
             std::to_string(r.ICOL) + " lies outside the grid";
  }
  return {};
}

// sin((k-1)*2pi/LX) for k = 1..LX: sinusoids are traced through it.
std::vector<float> sine_table(int32_t LX) {
  std::vector<float> SINTAB(static_cast<size_t>(LX));
  for (int32_t k = 1; k <= LX; ++k)
    SINTAB[size_t(k - 1)] =
        std::sin(static_cast<float>(k - 1) * (6.2831855f / static_cast<float>(LX)));
  return SINTAB;
}

// The candidates of the picks file, up to its end or its first damaged
// record, placed in their slots; sinusoid runs also get the sine table.
// False, with IERR set, when there is none, one lies off the grid, or
// memory runs short.
bool read_candidates(EngineState& S, std::FILE* picks, const PicksGrid& g, bool sinusoid,
                     float BDIAM, int32_t NBX, int32_t LX, CandidateSlots& p,
                     std::vector<float>& SINTAB, int64_t& NPICK, int32_t& IERR) {
  std::vector<PickRecord> records;
  try {
    read_pick_records(picks, records);
  } catch (const std::bad_alloc&) {
    allocation_failure(S, int64_t(records.size()), IERR);
    return false;
  }
  NPICK = static_cast<int64_t>(records.size());
  S.listing.ff("NPICK=", NPICK);
  if (NPICK <= 0) {
    S.listing.empty();
    S.listing.ff("**** NPICK=0 in subroutine EVENT_PICK ****");
    S.listing.ff("**** IERR=12 ****");
    IERR = 12;
    return false;
  }
  if (const std::string problem = pick_outside_grid(records, g, LX); !problem.empty()) {
    raise_own_error(S.listing, kErrPicksFileUnusable, problem, IERR);
    return false;
  }
  try {
    place_candidates(p, records, g, sinusoid, BDIAM, NBX);
    records = std::vector<PickRecord>();  // the slots hold them now
    if (sinusoid) SINTAB = sine_table(LX);
  } catch (const std::bad_alloc&) {
    allocation_failure(S, NPICK, IERR);
    return false;
  }
  return true;
}

// The depth windows of the picks file's interval at DEN events per metre.
// False, with code 47 raised, when a run could not count them.
bool plan_windows(EngineState& S, const PicksGrid& g, float DEN, DepthWindowPlan& plan,
                  int32_t& IERR) {
  plan = plan_depth_windows(g.ZTOP, g.ZBOT, DEN);
  if (!plan.too_many) return true;
  raise_own_error(S.listing, kErrTooManyWindows,
                  "fDen=" + free_form_real(DEN) + " over " + free_form_real(g.ZTOP) + " to " +
                      free_form_real(g.ZBOT) + " m",
                  IERR);
  return false;
}

// Rows DestImage can take for events; breakout runs need room for the twins
// too.
int32_t room_for_events(int32_t ISEQ, int32_t NDATA, int32_t NDESTCOL,
                        std::span<const float> DestImage) {
  const int64_t dest_rows =
      NDESTCOL >= 9 ? std::min<int64_t>(NDATA, int64_t(DestImage.size() / size_t(NDESTCOL))) : 0;
  return static_cast<int32_t>(std::max<int64_t>(ISEQ == -1 ? dest_rows / 2 : dest_rows, 0));
}

// With classes: the accepted events, read back from the picks list, ranked
// class by class into DestImage; count becomes the rows ranked. False, with
// IERR set, when no event was accepted or the ranking fails.
bool rank_into_classes(EngineState& S, std::span<const std::string> list_rows, std::FILE* temp_war,
                       bool sinusoid, int32_t nClass, const ClassTables& classes, float THICK,
                       std::span<float> DestImage, int32_t NDESTCOL, int32_t max_rows,
                       int32_t& count, int32_t& IERR) {
  S.listing.ff("NACCEPT=", count);
  if (count == 0) {
    S.listing.ff("**** IERR=16 ****");
    S.listing.ff("**** No picks with sufficient amplitude ****");
    IERR = 16;
    return false;
  }
  if (temp_war != nullptr) std::fflush(temp_war);
  int32_t rows = 0;
  int32_t unclassed = 0;
  rank_event_classes(S, list_rows, !sinusoid, nClass, classes, THICK, DestImage, NDESTCOL,
                     max_rows, rows, unclassed, IERR);
  count = rows;
  if (IERR > 0) return false;
  // Accepted events have been erased from the image; none may go unnoticed.
  if (unclassed > 0)
    S.listing.ff("**** WARNING:", unclassed, " accepted events lie outside every class ****");
  return true;
}

// Each breakout row gets its twin half a turn away, in the rows after the
// last; count doubles.
void add_breakout_twins(std::span<float> DestImage, int32_t NDESTCOL, int32_t& count) {
  for (int32_t i = 1; i <= count; ++i) {
    const float* from = DestImage.data() + size_t(i - 1) * size_t(NDESTCOL);
    float* to = DestImage.data() + size_t(count + i - 1) * size_t(NDESTCOL);
    std::copy(from, from + 8, to);
    to[1] += 180.0f;
    if (to[1] > 360.0f) to[1] -= 360.0f;
  }
  count *= 2;
}

// A breakout run's picks list ends as its final rows, twins included.
void rewrite_breakout_list(EngineState& S, std::FILE* temp_war, std::span<const float> DestImage,
                           int32_t NDESTCOL, int32_t count) {
  std::vector<std::array<float, 6>> rows(static_cast<size_t>(count));
  for (int32_t i = 1; i <= count; ++i) {
    const float* r = DestImage.data() + size_t(i - 1) * size_t(NDESTCOL);
    rows[size_t(i - 1)] = {r[0], r[1], r[2], r[5], r[6], r[4]};
  }
  if (!rewrite_breakout_picks_list(temp_war, rows))
    S.listing.ff("**** WARNING: TEMP.WAR could not be rewritten ****");
}

}  // namespace

void EVENT_PICK(EngineState& S, std::FILE* picks, std::FILE*& temp_war, int32_t PKPIK, float BDIAM,
                int32_t ISEQ, int32_t NBX, float AMPMIN, float, float DEN, int32_t nClass,
                const ClassTables& classes, int32_t NDATA, int32_t NDESTCOL,
                std::span<float> DestImage, int32_t NBDATA, int32_t NBCOL,
                std::span<float> SrcImage, int32_t& count, float THICK, int32_t& IERR) {
  ClosePicksList close_list{temp_war};
  count = 0;
  IERR = 0;
  nClass = std::min(nClass, 20);
  const int32_t LX = MODULE_PARAMETERS_mp_LX;

  bool sinusoid = false;
  PicksGrid g{};
  if (!read_picks_header(S, picks, PKPIK, LX, NBDATA, NBCOL, sinusoid, g, IERR)) return;
  S.JSS = g.JSS;
  S.JFF = g.JFF;

  CandidateSlots slots;
  std::vector<float> SINTAB;
  int64_t NPICK = 0;
  if (!read_candidates(S, picks, g, sinusoid, BDIAM, NBX, LX, slots, SINTAB, NPICK, IERR)) return;

  DepthWindowPlan plan;
  if (!plan_windows(S, g, DEN, plan, IERR)) return;

  const int32_t max_rows = room_for_events(ISEQ, NDATA, NDESTCOL, DestImage);
  AcceptedEvents events(nClass, DestImage, NDESTCOL, max_rows, temp_war, count);
  {
    // The walk's work arrays go with it, before the class ranking.
    DepthWindowRanking ranking({S, g, sinusoid, PKPIK, BDIAM, NBX, AMPMIN, LX, NBDATA, NBCOL,
                                SrcImage, SINTAB},
                               slots, events);
    if (!ranking.reserve(plan)) {
      allocation_failure(S, NPICK, IERR);
      return;
    }
    if (!ranking.walk(plan, IERR)) return;
  }
  slots = CandidateSlots{};  // given back before the class ranking too

  if (nClass > 0 && !rank_into_classes(S, events.list_rows(), temp_war, sinusoid, nClass, classes,
                                       THICK, DestImage, NDESTCOL, max_rows, count, IERR))
    return;
  if (ISEQ == -1) {
    add_breakout_twins(DestImage, NDESTCOL, count);
    if (nClass > 0 && temp_war != nullptr)
      rewrite_breakout_list(S, temp_war, DestImage, NDESTCOL, count);
  }
}

}  // namespace corvanta
