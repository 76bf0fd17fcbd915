/*
 * Delivers each accepted event either as a DestImage row or, with classes, as a picks-list row
 * that is kept in memory and echoed to TEMP.WAR. The shared count goes up before the row is
 * written, so write_row fills row count-1. Without classes, a caller asks room before each add,
 * because add itself writes without a bound check.
 */
#include "engine/picking/accepted_events.h"

#include <algorithm>
#include <utility>

#include "engine/modules/error_codes.h"
#include "engine/picking/picks_list.h"

namespace corvanta {

bool AcceptedEvents::room(RunListing& listing, int32_t& IERR) const {
  // With classes the list takes every event; the ranking counts its rows.
  if (nClass_ > 0 || count_ < max_rows_) return true;
  raise_own_error(listing, kErrDestImageFull,
                  "DestImage has room for " + std::to_string(max_rows_) + " events", IERR);
  return false;
}

void AcceptedEvents::add(const SinusoidEvent& e) {
  ++count_;
  if (nClass_ <= 0)
    write_row({e.depth, e.azimuth, e.dip, 1.0f, e.amp, e.sdev, e.cont, e.aperture, e.rough});
  else
    append_list_row(picks_list_sinusoid_row(
        {e.depth, e.azimuth, e.dip, e.aperture * 1000.0f, e.amp, e.sdev, e.cont, e.rough}));
}

void AcceptedEvents::add(const BreakoutEvent& e) {
  ++count_;
  if (nClass_ <= 0)
    write_row({e.depth, e.azimuth, 0.0f, 1.0f, e.amp, e.length, 10.0f});
  else
    append_list_row(picks_list_breakout_row({e.depth, e.azimuth, 0.0f, e.length, 10.0f, e.amp}));
}

void AcceptedEvents::write_row(std::initializer_list<float> values) {
  float* out = DestImage_.data() + size_t(count_ - 1) * size_t(NDESTCOL_);
  std::copy(values.begin(), values.end(), out);
}

void AcceptedEvents::append_list_row(std::string row) {
  list_rows_.push_back(std::move(row));
  // Without an open TEMP.WAR the row is still kept for the class ranking.
  if (temp_war_ != nullptr) {
    std::fputs(list_rows_.back().c_str(), temp_war_);
    std::fputc('\n', temp_war_);
  }
}

}  // namespace corvanta
