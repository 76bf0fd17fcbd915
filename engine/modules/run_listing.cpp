#include "engine/modules/run_listing.h"

#include <string>

namespace corvanta {

bool RunListing::open(const char* path) {
  close();
  file_ = std::fopen(path, "w");
  return file_ != nullptr;
}

void RunListing::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void RunListing::line(std::string_view text) {
  if (file_ == nullptr) return;
  std::string buf;
  buf.reserve(text.size() + 1);
  buf.append(text);
  buf.push_back('\n');
  std::fwrite(buf.data(), 1, buf.size(), file_);
}

}  // namespace corvanta
