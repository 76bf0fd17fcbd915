#pragma once

#include <cstdint>

#include "engine/modules/run_listing.h"

namespace corvanta {

// L := the smallest power of two that is at least 4 and at least N, when it
// does not exceed LIMIT. Otherwise IERR := 5 with its listing lines, and L is
// the first power of two (at least 4) not below LIMIT.
void NEXT_POW2(int32_t N, int32_t& L, int32_t LIMIT, int32_t& IERR, RunListing& out);

}  // namespace corvanta
