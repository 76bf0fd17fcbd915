#pragma once
// The walk of event ranking through the hierarchy of depth windows: level by
// level, coarsest first, each window offers its best available candidate for
// confirmation on the image (the cheapest sinusoid, or the strongest
// breakout), and yields one event at most. The best candidates of the whole
// interval are placed first, and the finer windows fill the gaps between
// them; a candidate consumed at one level is never offered again.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/depth_windows.h"
#include "engine/modules/engine_state.h"
#include "engine/picking/accepted_events.h"
#include "engine/picking/candidate_slots.h"
#include "engine/picking/check_breakout.h"
#include "engine/picking/check_sinusoid.h"
#include "engine/picking/confirmation_look_ahead.h"
#include "engine/picking/picks_file.h"

namespace corvanta {

// What the walk takes from the run.
struct RankingRun {
  EngineState& S;
  const PicksGrid& g;  // grid of the picks file
  bool sinusoid;       // else breakouts
  int32_t PKPIK;
  float BDIAM;
  int32_t NBX;
  float AMPMIN;
  int32_t LX;
  int32_t NBDATA, NBCOL;
  std::span<float> SrcImage;      // accepted events are erased from it
  std::span<const float> SINTAB;  // sinusoid runs: sin((k-1)*2pi/LX)
};

class DepthWindowRanking {
 public:
  DepthWindowRanking(const RankingRun& run, CandidateSlots& slots, AcceptedEvents& events)
      : run_(run), p_(slots), events_(events) {}

  // Room for the windows of the largest level. False when memory runs short.
  [[nodiscard]] bool reserve(const DepthWindowPlan& plan);

  // Every level of the plan, in order. False, with IERR set, when DestImage
  // has no row for an event.
  [[nodiscard]] bool walk(const DepthWindowPlan& plan, int32_t& IERR);

 private:
  // A selected candidate, with the values its confirmation and its event
  // take from its slot.
  struct Candidate {
    size_t s;
    int32_t column;    // of the confirmation
    float A;           // amplitude, signed
    float CA = 0.0f;   // sinusoids: core angle, degrees
    float LEN = 0.0f;  // breakouts: length, m
    int32_t LPX = 1;   // breakouts: height in rows, odd
  };

  void lay_windows(const DepthWindowLevel& level);
  void foresee();
  bool rank_window(const RankWindow& win, int32_t& IERR);
  size_t select(const RankWindow& win) const;
  Candidate candidate(size_t s) const;
  int32_t confirm(const Candidate& c);
  bool accept(const Candidate& c, int32_t& IERR);
  void damp_breakouts(const Candidate& c);

  const RankingRun run_;
  CandidateSlots& p_;
  AcceptedEvents& events_;
  std::vector<RankWindow> windows_;  // of the current level
  ConfirmationLookAhead ahead_;
  SinusoidTraceWork trace_work_;
  BreakoutWindowWork window_work_;
};

}  // namespace corvanta
