#pragma once
// The opening lines of every run listing: the record dump with its class
// lines, and the banner.

#include "engine/modules/run_listing.h"
#include "engine/modules/scan_run_params.h"

namespace corvanta {

// Dumps every field; class lines for at most the 20 classes the record holds.
void write_record_dump(RunListing& listing, const ScanRunParams& params);
void write_banner(RunListing& listing);

}  // namespace corvanta
