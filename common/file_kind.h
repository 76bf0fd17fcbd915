#pragma once
// What lies under a name, as far as the engine's fixed-name files care: a
// plain file with no other name is the only thing they may be.

#include <sys/stat.h>

namespace corvanta {

enum class FileKind {
  Absent,
  Plain,          // a regular file with this one name
  SymbolicLink,
  Fifo,
  Directory,
  Device,
  Socket,
  HardLinked,     // a regular file with other names too: writing it writes them
};

FileKind file_kind(const struct stat& st);
// Without following a symbolic link; Absent also when it cannot be looked at.
FileKind file_kind_at(const char* name);
// "a FIFO", "a file with other names (hard links)", ...; empty for Absent and Plain.
const char* file_kind_text(FileKind kind);

}  // namespace corvanta
