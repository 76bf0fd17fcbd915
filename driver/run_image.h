#pragma once
// The images of one run, the source and the destination image: float32
// cells, one row after the other, allocated for the run and released when
// it ends.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/give_back_pages.h"
#include "driver/stop.h"

namespace corvanta {

// A float image of rows x cols cells. It is filled by the threads of the
// run, so that the system clears its pages for them in parallel, and its
// pages go back the same way.
struct Image {
  Image() = default;
  Image(Image&&) = default;
  ~Image() { give_back_pages(values.get(), size * sizeof(float)); }
  std::unique_ptr<float[]> values;
  size_t size = 0;
  float* data() { return size == 0 ? nullptr : values.get(); }
  std::span<float> all() { return {values.get(), size}; }
};

// The stop for `what` of rows x cols values that cannot be allocated.
Stop memory_stop(const std::string& what, int64_t rows, int64_t cols);

// An image of rows x cols cells, all `value`; the stop above when it cannot
// be had.
OrStop<Image> allocate_image(const std::string& what, int64_t rows, int64_t cols, float value);

}  // namespace corvanta
