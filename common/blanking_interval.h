#pragma once
// The records of a blanking file as the driver counts them and the engine
// reads them, so that both take the same intervals: two header records (the
// first value of each, so a blank line is no header), then one interval per
// record, exactly two depths, upper and lower. Blank records are passed over.
// A record is never completed from the next one: that would make one wrong
// interval out of two records.

#include <string>

#include "common/free_form_reader.h"

namespace corvanta {

// False when the file ends before its two header records.
bool read_blanking_header(FreeFormReader& reader);

enum class BlankingRecord { Interval, EndOfFile, NotTwoDepths };

// The next interval. NotTwoDepths leaves in `problem` what the record holds
// instead, naming its line ("line 4 holds 3 values, not two depths").
BlankingRecord read_blanking_interval(FreeFormReader& reader, float& upper, float& lower,
                                      std::string& problem);

}  // namespace corvanta
