#pragma once
// What the two peak searches share: the response stores seen as (row, column)
// arrays, the check that they cover the grid being searched, the parallel
// loop over columns, and the output of candidates collected column by column.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "common/parallel_range.h"
#include "engine/modules/engine_state.h"
#include "engine/picking/picks_file.h"

namespace corvanta {

// A response store: JDIM rows by its columns, row index fastest, 1-based.
struct StoreView {
  float* data = nullptr;
  size_t JDIM = 0;
  float& operator()(int32_t row, int32_t col) const {
    return data[size_t(col - 1) * JDIM + size_t(row - 1)];
  }
};

// Neighbouring columns around the hole.
inline int32_t left_of(int32_t col, int32_t LX) { return col == 1 ? LX : col - 1; }
inline int32_t right_of(int32_t col, int32_t LX) { return col == LX ? 1 : col + 1; }

// True when RSTORE (and TSTORE when `with_tstore`) hold rows JSS..JFF of every
// column 1..LX, and the searched columns IS..IF lie within them. Otherwise the
// framed message of code 61 is written and IERR set.
bool stores_cover_grid(EngineState& S, bool with_tstore, int32_t& IERR);


// Candidates of one parallel loop, one list per column, so that the file
// receives them in column order whatever the number of threads.
class ColumnRecords {
 public:
  explicit ColumnRecords(int32_t columns) : lists_(size_t(columns)) {}
  std::vector<PickRecord>& column(int32_t col) { return lists_[size_t(col - 1)]; }
  // Appends every list in column order and empties them; false when the file
  // cannot be written.
  bool flush(std::FILE* picks);

 private:
  std::vector<std::vector<PickRecord>> lists_;
  std::vector<PickRecord> all_;
};

}  // namespace corvanta
