#pragma once
// The blanking file of a picking run: two header records, then one blanked
// depth interval per record (upper, lower depth in metres). The driver only
// counts the intervals; the engine reads them itself.

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>

namespace corvanta {

// Number of intervals in the blanking file `name`, read the way the engine
// reads it (free form: a blank line is no header record), or the reason why
// the file cannot be used: it cannot be opened, lacks its headers or holds a
// record that is not two depths.
std::variant<int32_t, std::string> count_blanking_intervals(const std::string& name);

// The report's warning lines for a blanking file that cannot be used, with
// the file's name and the reason on `errors` after their first line. Picking
// without the intervals asked for would be another result than the one
// asked for, so the run is not made; the last line says so.
void print_blanking_problem(std::ostream& console, std::ostream& errors, const std::string& name,
                            const std::string& reason);

}  // namespace corvanta
