/*
 * Allocates a run's float images and words the stop for one that cannot be had, so a size out of
 * range or a failed new reaches the caller as that stop, not as an exception.
 */
#include "driver/run_image.h"

#include <cstdint>
#include <new>

#include "common/free_form_line.h"
#include "common/parallel_range.h"

namespace corvanta {

Stop memory_stop(const std::string& what, int64_t rows, int64_t cols) {
  Stop stop;
  stop.lines = {"", free_form("**** Cannot allocate ", what, " of ", rows, " x ", cols,
                              " values")};
  return stop;
}

OrStop<Image> allocate_image(const std::string& what, int64_t rows, int64_t cols, float value) {
  // Dividing PTRDIFF_MAX by sizeof(float) and then by cols bounds the byte count without forming
  // the product, which could overflow; zero columns pass and give an empty image.
  if (rows < 0 || cols < 0 || (cols > 0 && rows > PTRDIFF_MAX / int64_t{sizeof(float)} / cols))
    return memory_stop(what, rows, cols);
  Image image;
  image.size = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  try {
    image.values.reset(new float[image.size]);
  } catch (const std::bad_alloc&) {
    return memory_stop(what, rows, cols);
  }
  parallel_fill(image.all(), value);
  return image;
}

}  // namespace corvanta
