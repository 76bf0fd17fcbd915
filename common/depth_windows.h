#pragma once
// The hierarchy of depth windows that event ranking walks: level 1 is one
// window over the whole interval, each next level halves the windows, and the
// last level holds windows of 1/fDen metres, about N = (ZBOT - ZTOP) * fDen of
// them. One event at most is accepted per window, so the total window count
// bounds the events of a run: the engine's ranking and the caller sizing its
// destination rows both take it from here.

#include <cstdint>
#include <vector>

namespace corvanta {

struct DepthWindowLevel {
  int64_t windows = 0;  // windows of this level
  double length = 0.0;  // length of each, metres
};

struct DepthWindowPlan {
  std::vector<DepthWindowLevel> levels;  // coarsest first; empty when N <= 0.5
  int64_t total = 0;                     // windows of all levels
  bool too_many = false;                 // more than kMaxDepthWindows: levels left empty
};

// Beyond this the count of one run's events no longer fits its int32 field.
inline constexpr int64_t kMaxDepthWindows = 2147483647;

DepthWindowPlan plan_depth_windows(float ZTOP, float ZBOT, float fDen);

// Total windows; 0 when there is no level, -1 when there would be too many.
int64_t depth_window_count(float ZTOP, float ZBOT, float fDen);

}  // namespace corvanta
