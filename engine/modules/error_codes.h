#pragma once
// Error codes that the engine raises for conditions its classic codes
// (1 to 26) do not cover. Each has one framed message in the run listing.

#include <cstdint>
#include <string_view>

#include "common/file_kind.h"
#include "engine/modules/run_listing.h"

namespace corvanta {

enum OwnErrorCode : int32_t {
  kErrInvalidRecord = 30,      // record or images unusable for this run
  kErrPicksFileUnusable = 31,  // picks file empty, damaged, of another grid or with picks off its grid
  kErrUnknownRunCode = 32,     // run code 0 or below -1
  kErrListingNotCreated = 33,  // the run listing cannot be created (nothing can be listed)
  kErrPicksListNotCreated = 34,  // "TEMP.WAR" cannot be created
  kErrBlankingFile = 35,       // blanking file missing, unreadable or short
  kErrTrialValues = 36,        // trial range unusable (over 500 values, no angle above 0, not finite)
  kErrPicksFileWrite = 37,     // the picks file cannot be written
  kErrEngineFileUnfit = 38,    // an engine file in the working folder is not a plain file of its own
  kErrInternal = 39,           // unexpected failure (memory exhausted) inside the engine
  kErrScanSettings = 40,       // scan geometry or background settings unusable
  kErrLockFile = 41,           // the lock file cannot be created or locked (nothing can be listed)
  kErrDestImageFull = 45,      // more accepted events than DestImage has rows for
  kErrPicksListUnreadable = 46,  // a row of "TEMP.WAR" does not read back as numbers
  kErrTooManyWindows = 47,     // event frequency too high for the depth interval
  kErrFilterDestTooSmall = 55, // the filtered image does not fit DestImage
  kErrFilterGridBounds = 56,   // the working grid's bounds or arrays do not fit a filter run
  kErrSearchAllocation = 60,   // a peak search cannot obtain its work arrays
  kErrSearchGrid = 61,         // response stores or image do not cover the searched grid
};

struct OwnErrorEntry {
  int32_t code;
  std::string_view message;
};

// The one table of these codes; the README lists the same texts.
inline constexpr OwnErrorEntry kOwnErrors[] = {
    {kErrInvalidRecord, "Run record or images not usable for this run"},
    {kErrPicksFileUnusable, "Picks file not usable for event ranking"},
    {kErrUnknownRunCode, "Unknown run code"},
    {kErrListingNotCreated, "Run listing CORVANTA17.OUT cannot be created"},
    {kErrPicksListNotCreated, "Problem creating picks list TEMP.WAR"},
    {kErrBlankingFile, "Problem reading blanking file"},
    {kErrTrialValues, "Trial value range not usable"},
    {kErrPicksFileWrite, "Problem writing picks file"},
    {kErrEngineFileUnfit, "Engine file is not a plain file of its own and is not used"},
    {kErrInternal, "Unexpected failure inside the engine"},
    {kErrScanSettings, "Scan geometry or background settings not usable"},
    {kErrLockFile, "Lock file CORVANTA17.LCK cannot be created or locked"},
    {kErrDestImageFull, "DestImage too small for the accepted events"},
    {kErrPicksListUnreadable, "Problem reading back picks list TEMP.WAR"},
    {kErrTooManyWindows, "Too many depth windows for event ranking"},
    {kErrFilterDestTooSmall, "Filtered image does not fit the destination image"},
    {kErrFilterGridBounds, "Working grid not usable for the filter run"},
    {kErrSearchAllocation, "Problem allocating arrays in the peak search"},
    {kErrSearchGrid, "Response stores or image do not cover the searched grid"},
};

// Writes the framed message of `code` with an optional detail line and sets
// IERR: a blank line, "**** <message> ****", the detail, "**** IERR=<n> ****".
void raise_own_error(RunListing& listing, int32_t code, std::string_view detail, int32_t& IERR);
// Code 38 for the engine file `name`, with what it is as the detail.
void raise_unfit_file_error(RunListing& listing, const char* name, FileKind kind, int32_t& IERR);

}  // namespace corvanta
