/*
 * Classifies what a path names from its lstat mode bits and link count, and gives each kind a
 * phrase for messages. file_kind_at looks the name up and passes the result to file_kind.
 */
#include "common/file_kind.h"

namespace corvanta {

FileKind file_kind(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return FileKind::SymbolicLink;
  if (S_ISFIFO(st.st_mode)) return FileKind::Fifo;
  if (S_ISDIR(st.st_mode)) return FileKind::Directory;
  if (S_ISSOCK(st.st_mode)) return FileKind::Socket;
  if (!S_ISREG(st.st_mode)) return FileKind::Device;  // character or block
  // A regular file with a link count above one has other names; any lower count counts as Plain.
  return st.st_nlink > 1 ? FileKind::HardLinked : FileKind::Plain;
}

FileKind file_kind_at(const char* name) {
  struct stat st {};
  if (::lstat(name, &st) != 0) return FileKind::Absent;
  return file_kind(st);
}

const char* file_kind_text(FileKind kind) {
  switch (kind) {
    case FileKind::Absent:
    case FileKind::Plain: return "";
    case FileKind::SymbolicLink: return "a symbolic link";
    case FileKind::Fifo: return "a FIFO";
    case FileKind::Directory: return "a directory";
    case FileKind::Device: return "a device";
    case FileKind::Socket: return "a socket";
    case FileKind::HardLinked: return "a file with other names (hard links)";
  }
  return "";
}

}  // namespace corvanta
