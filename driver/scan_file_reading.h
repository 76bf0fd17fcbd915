#pragma once
// What the readers of a scan file share: where its data records start, how
// many records they take at a time, and the failures that name the file and
// its line.

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/scan_file.h"
#include "driver/stop.h"

namespace corvanta {

// The two header records come first.
inline constexpr int64_t kFirstDataLine = 3;

// Records come in blocks of this many, whose line ends are found and whose
// records are read on several threads.
inline constexpr size_t kRecordBlock = size_t{1} << 14;

// "well.wai (line 7)".
std::string line_ref(const ScanFile& scan, int64_t line);

// A run whose scan file was not read whole, or not as its depth pass found
// it, is not made: what went wrong, and where.
Stop scan_not_read(std::string what);

// The read error that ended the scan file's records; `where` follows the
// line at which reading stopped.
Stop read_error(const ScanFile& scan, const std::string& where = "");

}  // namespace corvanta
