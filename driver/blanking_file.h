#pragma once
// The blanking file of a picking run: two header records, then one blanked
// depth interval per record (upper, lower depth in metres). The driver only
// counts the intervals; the engine reads them itself.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace corvanta {

// Number of intervals in the blanking file `name`, read the way the engine
// reads it (free form: a blank line is no header record). When the file
// cannot be opened, lacks its headers or holds a record that is not two
// depths, prints the warning lines and returns nothing: the run goes on
// without blanking rather than with part of it.
std::optional<int32_t> count_blanking_intervals(const std::string& name, std::ostream& console);

}  // namespace corvanta
