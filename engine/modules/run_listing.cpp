/*
 * Opens the listing through open_engine_file in Write mode and sends each line with a single
 * fwrite; while no file is open, lines are dropped.
 */
#include "engine/modules/run_listing.h"

#include <string>

#include "engine/modules/engine_file.h"

namespace corvanta {

bool RunListing::open(const char* path, FileKind* unfit) {
  // Closing first lets open be called again without leaking the earlier stream.
  close();
  const OpenedEngineFile opened = open_engine_file(path, EngineFileMode::Write);
  file_ = opened.file;
  if (unfit != nullptr) *unfit = opened.unfit;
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
