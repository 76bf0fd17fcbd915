#pragma once
// The run listing "CORVANTA17.OUT": one line per write, each written with a
// single call so that lines from parallel loops never interleave.

#include <cstdio>
#include <string_view>

#include "common/file_kind.h"
#include "common/free_form_line.h"

namespace corvanta {

class RunListing {
 public:
  RunListing() = default;
  RunListing(const RunListing&) = delete;
  RunListing& operator=(const RunListing&) = delete;
  ~RunListing() { close(); }

  // Creates the file or writes it from its beginning, only when it is a
  // plain file of its own. False when it cannot; `unfit` then tells whether
  // the name is something else.
  bool open(const char* path, FileKind* unfit = nullptr);
  void close();

  // A line exactly as given (no leading blank).
  void line(std::string_view text);
  // A free-form line: one leading blank, then the items.
  template <class... Items>
  void ff(const Items&... items) { line(free_form(items...)); }
  // A free-form line whose one item is a blank.
  void blank() { line("  "); }
  // A record with no item.
  void empty() { line(""); }

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace corvanta
