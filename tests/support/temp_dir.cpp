/*
 * TempDir remembers the working folder, creates a unique folder under the system temporary folder
 * with mkdtemp and changes into it. Its destructor changes back, gives the owner full rights on
 * the folder and removes the tree, collecting every error in an error_code so that none is thrown.
 * The free functions read and write whole files and count this process's descriptors through
 * /proc/self/fd.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvanta::testing {

namespace fs = std::filesystem;

TempDir::TempDir() : previous_(fs::current_path()) {
  std::string templ = (fs::temp_directory_path() / "corvanta-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, hence the mutable string; on failure the constructor
  // throws before changing the folder.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
  fs::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::current_path(previous_, ec);
  // Only the top folder's permissions are widened, so remove_all can enter it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::vector<std::string> read_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

int open_descriptors_to(const std::string& name) {
  int n = 0;
  std::error_code ec;
  // If the listing cannot be opened the loop does not run and the count is 0.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    const auto target = fs::read_symlink(entry.path(), ec);
    // Links that cannot be read are skipped, and the next read_symlink resets ec.
    if (ec) continue;
    const std::string t = target.string();
    if (t.size() >= name.size() && t.compare(t.size() - name.size(), name.size(), name) == 0) ++n;
  }
  return n;
}

}  // namespace corvanta::testing
