#pragma once
// A fresh temporary folder that the test works in; the previous working
// folder is restored and the folder removed when the object goes.

#include <filesystem>
#include <string>
#include <vector>

namespace corvanta::testing {

class TempDir {
 public:
  TempDir();  // creates the folder and makes it the current folder
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Lines of a text file without their line ends; empty when it is missing.
std::vector<std::string> read_lines(const std::filesystem::path& file);
std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& text);

// Number of file descriptors of this process that refer to `name` (matched
// against the end of the link target).
int open_descriptors_to(const std::string& name);

}  // namespace corvanta::testing
