#pragma once
// Opening the engine's fixed-name files in the working folder. A symbolic
// link is never followed: a link planted under one of these names would make
// a run write, or read, whatever file it points to.

#include <cstdio>

namespace corvanta {

enum class EngineFileMode {
  Write,         // created, or emptied when it exists; written only
  Update,        // must exist; read and written from its start
  CreateUpdate,  // created, or emptied when it exists; read and written
};

struct OpenedEngineFile {
  std::FILE* file = nullptr;  // null when it cannot be opened
  bool link = false;          // it cannot because the name is a symbolic link
};

OpenedEngineFile open_engine_file(const char* name, EngineFileMode mode);

}  // namespace corvanta
