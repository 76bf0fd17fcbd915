#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <string>

#include "common/fortran_format.h"
#include "common/parallel_range.h"
#include "driver/result_file.h"
#include "driver/result_writer.h"
#include "driver/scan_file.h"

namespace corvanta {

namespace {

// Why the filtered image cannot be taken from `dest` (dest_cols values per
// row) at `at`: it does not lie inside it.
std::optional<std::string> placement_problem(const FilteredPlacement& at,
                                             std::span<const float> dest, int32_t dest_cols) {
  const int64_t first_row = int64_t{at.JSS} - kFillerRows;
  const int64_t last_row = int64_t{at.JFF} - kFillerRows;
  const int64_t dest_rows = dest_cols > 0 ? static_cast<int64_t>(dest.size()) / dest_cols : 0;
  if (at.NX < 1 || int64_t{at.IF17} - at.IS17 + 1 != at.NX || at.IS17 < 1 ||
      at.IF17 > dest_cols || first_row < 1 || last_row < first_row || last_row > dest_rows)
    return "the filtered image (NX=" + std::to_string(at.NX) + " IS17=" +
           std::to_string(at.IS17) + " IF17=" + std::to_string(at.IF17) + " JSS=" +
           std::to_string(at.JSS) + " JFF=" + std::to_string(at.JFF) +
           ") does not lie inside its destination image";
  return std::nullopt;
}

// The two header records: the depth and a head for each value, then the
// units.
std::string header_records(int32_t NX) {
  std::string head1 = "Depth";
  for (int32_t i = 0; i < NX; ++i) head1 += ",Ampl     ";
  std::string head2 = "m,0";
  for (int32_t i = 0; i < NX; ++i) head2 += ", ";
  return head1 + '\n' + head2 + '\n';
}

// The records of the filtered image. Every record has the same length: the
// depth and each value take their field's width whatever they are, so each
// row has its own place in the file.
class FilteredRecords {
 public:
  static constexpr size_t kDepthWidth = 8, kValueWidth = 12;

  FilteredRecords(const FilteredPlacement& at, float first_depth, float step,
                  std::span<const float> dest, int32_t dest_cols)
      : at_(at), first_depth_(first_depth), step_(step), dest_(dest), dest_cols_(dest_cols) {}

  // Characters of a record, without its line end.
  size_t size() const { return kDepthWidth + (1 + kValueWidth) * size_t(at_.NX); }
  int64_t count() const { return int64_t{at_.JFF} - at_.JSS + 1; }

  // Appends the record of engine row J and its line end; false when the
  // record is not of its length.
  bool add(int64_t J, std::string& text) const {
    const float depth = first_depth_ + static_cast<float>(J - (kFillerRows + 1)) * step_;
    const size_t start = text.size();
    text += format_f(depth, kDepthWidth, 3);
    const float* row = dest_.data() + (J - kFillerRows - 1) * dest_cols_;
    for (int32_t i = at_.IS17; i <= at_.IF17; ++i) {
      text += ',';
      text += format_e(row[i - 1], kValueWidth, 5);
    }
    const bool fits = text.size() - start == size();
    text += '\n';
    return fits;
  }

 private:
  const FilteredPlacement& at_;
  const float first_depth_;
  const float step_;
  const std::span<const float> dest_;
  const int32_t dest_cols_;
};

// The threads make blocks of records and write each in its place in the
// file, after the header's `head_bytes`. The blocks are small and taken as
// threads come free, so that a thread slowed by other work takes fewer.
// False when a record is not of its length.
bool write_in_blocks(ResultWriter& out, const FilteredRecords& records, int32_t JSS,
                     size_t head_bytes) {
  constexpr int64_t kBlock = 64;
  const int64_t rows = records.count();
  const int64_t blocks = (rows - 1) / kBlock + 1;
  std::atomic<bool> misfit{false};
  const bool made = parallel_range_dynamic(
      0, static_cast<int32_t>(blocks - 1), 1, [] { return std::string(); },
      [&](int32_t b, std::string& text) {
        if (out.failed() || misfit) return;
        const int64_t first = b * kBlock;
        text.clear();
        for (int64_t k = first; k < std::min(rows, first + kBlock); ++k)
          if (!records.add(JSS + k, text)) misfit = true;
        if (!misfit) out.write_at(head_bytes + size_t(first) * (records.size() + 1), text);
      });
  if (!made) throw std::bad_alloc();
  return !misfit;
}

}  // namespace

WriteOutcome write_filtered_scan(const std::string& name, const FilteredPlacement& at,
                                 float first_depth, float step, std::span<const float> dest,
                                 int32_t dest_cols) {
  if (std::optional<std::string> problem = placement_problem(at, dest, dest_cols))
    return {std::move(problem), std::nullopt};
  ResultWriter out(name);
  const std::string head = header_records(at.NX);
  out.write_at(0, head);
  const FilteredRecords records(at, first_depth, step, dest, dest_cols);
  if (!write_in_blocks(out, records, at.JSS, head.size()))
    return {"a record of the filtered image is not " + std::to_string(records.size()) +
                " characters long",
            std::nullopt};
  return out.commit();
}

}  // namespace corvanta
