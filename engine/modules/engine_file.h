#pragma once
// Opening the engine's fixed-name files in the working folder. Only a plain
// file of its own is used: a symbolic link would make a run write, or read,
// whatever file it points to, a hard link would overwrite the file's other
// names, and a FIFO or device would block the run in its open.

#include <cstdio>

#include "common/file_kind.h"

namespace corvanta {

enum class EngineFileMode {
  Write,         // created, or emptied when it exists; written only
  Update,        // must exist; read and written from its start
  CreateUpdate,  // created, or emptied when it exists; read and written
};

struct OpenedEngineFile {
  std::FILE* file = nullptr;  // null when it cannot be opened
  // Why not, when the name is something other than a plain file of its own
  // (Plain otherwise); such a file is left as it is.
  FileKind unfit = FileKind::Plain;
};

OpenedEngineFile open_engine_file(const char* name, EngineFileMode mode);

// A descriptor of `name` opened with `flags` (plus O_NOFOLLOW, O_NONBLOCK,
// O_NOCTTY and O_CLOEXEC), or -1 with errno set. `unfit` tells when the name
// is not a plain file of its own; nothing is opened then.
int open_plain_file(const char* name, int flags, FileKind& unfit);

}  // namespace corvanta
