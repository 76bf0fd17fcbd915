/*
 * Keeps the last working folder as one line in a file under the user's configuration folder.
 * remembered_folder_file derives that path, and an empty result means no usable home was found.
 * open_remembered_folder reads the file or creates it holding an empty line. It reports the
 * folder, whether remembering is on, and whether a box about access should be shown.
 * rewrite_remembered_folder later overwrites the line.
 */
#include "03_startup_gui/remembered_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanta::startup {

namespace fs = std::filesystem;

namespace {

std::string home_folder() {
  const char* home = std::getenv("HOME");
  // A HOME that is unset or relative is ignored in favour of the password entry; a relative entry
  // there gives "".
  if (home != nullptr && home[0] == '/') return home;
  const passwd* pw = getpwuid(getuid());
  if (pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') return pw->pw_dir;
  return {};
}

// Creates each missing folder of `folder` private to the user.
void make_folders(const fs::path& folder) {
  // For an absolute path the first part is "/", whose mkdir fails with EEXIST and is passed over.
  // The first other failure stops the walk. Folders that already exist keep their permissions, and
  // new ones get 0700 less the umask.
  fs::path partial;
  for (const fs::path& part : folder) {
    partial /= part;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  // Short writes are continued and EINTR retried. A write of 0 bytes counts as failure, so the
  // loop cannot spin.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int open_for_writing(const fs::path& file) {
  // O_TRUNC removes the rest of a longer earlier line.
  return open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

RememberedStart read_existing(const fs::path& file) {
  RememberedStart result;
  // The 'e' mode opens the file close-on-exec, a glibc extension.
  FILE* in = std::fopen(file.c_str(), "re");
  if (in == nullptr) {
    result.show_access_box = true;
    return result;
  }
  char* buffer = nullptr;
  std::size_t capacity = 0;
  // Only the first line is read; anything after it is ignored.
  const ssize_t n = getline(&buffer, &capacity, in);
  // A file without any line counts as a failed read.
  bool ok = n >= 0;
  if (ok) {
    // Uses the length getline returned, so zero bytes inside the line are kept.
    result.folder.assign(buffer, static_cast<std::size_t>(n));
    if (!result.folder.empty() && result.folder.back() == '\n') result.folder.pop_back();
    // Still readable after an edit on Windows.
    if (!result.folder.empty() && result.folder.back() == '\r') result.folder.pop_back();
  }
  std::free(buffer);
  // A failing fclose also counts as a failed read, clearing the folder.
  if (std::fclose(in) != 0) ok = false;
  if (!ok) result.folder.clear();
  result.remember = ok;
  result.show_access_box = !ok;
  return result;
}

RememberedStart create_new(const fs::path& file) {
  RememberedStart result;
  make_folders(file.parent_path());
  const int fd = open_for_writing(file);
  // With no file to write, remembering stays off and the box is shown.
  if (fd < 0) {
    result.show_access_box = true;
    return result;
  }
  // A failed write of the empty line leaves remembering off without a box;
  // the box comes with the first browse.
  const bool written = write_all(fd, "\n");
  // A failed close shows the box even when the write succeeded.
  if (close(fd) != 0) {
    result.show_access_box = true;
    return result;
  }
  result.remember = written;
  return result;
}

}  // namespace

fs::path remembered_folder_file() {
  fs::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else {
    const std::string home = home_folder();
    if (home.empty()) return {};
    config = fs::path(home) / ".config";
  }
  return config / "corvanta" / kRememberedFileName;
}

RememberedStart open_remembered_folder(const fs::path& file) {
  // An empty path, meaning no home, turns remembering off and asks for the box.
  if (file.empty()) return {.remember = false, .show_access_box = true, .folder = {}};
  struct stat st{};
  // Any existing file is read, even one that cannot be opened, in which case read_existing asks
  // for the box.
  if (stat(file.c_str(), &st) == 0) return read_existing(file);
  return create_new(file);
}

bool rewrite_remembered_folder(const fs::path& file, const std::string& folder) {
  if (file.empty()) return false;
  const int fd = open_for_writing(file);
  if (fd < 0) return false;
  // A name holding a line end cannot be kept in a one-line file: remember nothing.
  const std::string line = (folder.find('\n') == std::string::npos ? folder : std::string()) + '\n';
  const bool written = write_all(fd, line);
  // A failed close makes the rewrite fail even when every byte was written.
  return close(fd) == 0 && written;
}

}  // namespace corvanta::startup
