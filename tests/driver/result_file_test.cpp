#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "driver/result_file.h"
#include "tests/support/temp_dir.h"

namespace {
// Stand-ins for the disk in these tests, so that a full disk and a disk
// that fails a flush can be had anywhere: how many more bytes the disk
// takes (no limit when negative), the error of a file's flush and of a
// folder's (0: none), and the flushes seen, with what the folder held.
std::mutex disk_lock;
int64_t disk_room = -1;
int file_flush_error = 0;
int folder_flush_error = 0;
std::vector<std::string> flushes;

using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);

ssize_t write_with_room(Pwrite real, int fd, const void* buf, size_t count, off_t offset) {
  {
    const std::lock_guard<std::mutex> hold(disk_lock);
    if (disk_room == 0) {
      errno = ENOSPC;
      return -1;
    }
    if (disk_room > 0) {
      count = std::min(count, size_t(disk_room));
      disk_room -= int64_t(count);
    }
  }
  return real(fd, buf, count, offset);
}

// The folder's entries, "temporary" for a result's temporary.
std::string folder_entries() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    names.push_back(name.rfind(".cv", 0) == 0 ? "temporary" : name);
  }
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& n : names) text += " " + n;
  return text;
}
}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  static const Pwrite real = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, "pwrite"));
  return write_with_room(real, fd, buf, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
  static const Pwrite real = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, "pwrite64"));
  return write_with_room(real, fd, buf, count, offset);
}

extern "C" int fsync(int fd) {
  struct stat st {};
  const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  flushes.push_back(std::string(folder ? "folder:" : "file:") + folder_entries());
  if (const int error = folder ? folder_flush_error : file_flush_error; error != 0) {
    errno = error;
    return -1;
  }
  using Fsync = int (*)(int);
  static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

namespace corvanta {
namespace {

using testing::read_file;
using testing::read_lines;
using testing::TempDir;
using testing::write_file;

TEST(ResultFile, NameBesideTheScanFile) {
  struct Case {
    const char* scan;
    const char* parameters;
    int32_t run_code;
    const char* name;
  };
  const Case cases[] = {
      {"well.wai", "run1.par", 1, "well+run1.war"},
      {"well.wai", "C:\\jobs\\run1.par", -1, "well+run1.waj"},
      {"C:\\logs\\well.wai", "D:\\p\\run1.par", 1, "C:\\logs\\well+run1.war"},
      {"well.wai", "run1.par", 3, "well+run1.wax"},
      {"well.wai", "run1.par", 7, "well+run1.wax"},
      {"well.wai", "params", 1, "well+war"},
      {"a.b.wai", "x.y.par", -1, "a.b+x.y.waj"},
      {"well.wai", "run1.", 4, "well+run1.wax"},
      // Folders end at '/' too, and their dots are no extensions.
      {"/home/u/logs/well.wai", "/home/u/p/run1.par", 4, "/home/u/logs/well+run1.wax"},
      {"data.v1/well", "run1.par", 1, "data.v1/well+run1.war"},
      {"../logs/well.wag", "./run1.par", 5, "../logs/well+run1.wax"},
      // The parameter part ends at the name's last '.', also in a folder.
      {"well.wai", "jobs.v2/params", 1, "well+jobs.war"},
      {"well.wai", "sub/p.d/params", 1, "well+p.war"},
      {"well.wai", "a.b/c.d/params", -1, "well+c.waj"},
      {"well.wai", "C:\\p.d\\params", 1, "well+p.war"},
      // "." and ".." hold no extension: they name the folder they stand for.
      {"well.wai", "./params", 1, "well+war"},
      {"well.wai", "../params", 1, "well+war"},
      {"well.wai", "../p.d/params", 1, "well+p.war"},
      {"well.wai", "p.d/../params", 1, "well+p.war"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scan) + " " + c.parameters);
    EXPECT_EQ(result_file_name(c.scan, c.parameters, c.run_code), c.name);
  }
}

// Rows as the engine returns them: depth, azimuth, dip/tilt, index,
// amplitude, then Sdeviation, Continuity, aperture, Roughness (sinusoids) or
// length, opening (breakouts).
constexpr std::array<float, 9> kSinusoid = {1000.8f,   59.06f, 30.06f, 2.5f,    2128.08f,
                                            81.2222f,  100.0f, 0.0125f, -1.5f};
constexpr std::array<float, 9> kTooWide = {12345.678f, 360.0f, 0.0f, 12.0f, -0.9999996f,
                                           0.0f,       0.0f,   0.0f, 0.0f};
constexpr std::array<float, 9> kBreakout = {1004.35f, 104.06f, 0.0f, 1.0f, 3665.91f,
                                            0.1f,     10.0f,   7.0f, 7.0f};

const std::string kSinusoidRow =
    "1000.800,   59.06,   30.06,   12.50,3, 0.212808E+04, 0.812222E+02, 0.100000E+03,"
    "-0.150000E+01";
const std::string kTooWideRow =
    "********,  360.00,    0.00,    0.00,*,-0.100000E+01, 0.000000E+00, 0.000000E+00,"
    " 0.000000E+00";
const std::string kBreakoutRow = "1004.350,  104.06,    0.00,    0.10,   10.00,1, 0.366591E+04";

TEST(ResultFile, PickRecords) {
  EXPECT_EQ(sinusoid_pick_record(kSinusoid), kSinusoidRow);
  EXPECT_EQ(kSinusoidRow.size(), 93u);
  EXPECT_EQ(sinusoid_pick_record(kTooWide), kTooWideRow);
  EXPECT_EQ(breakout_pick_record(kBreakout), kBreakoutRow);
  EXPECT_EQ(kBreakoutRow.size(), 60u);
}

std::vector<float> rows_of(std::initializer_list<std::array<float, 9>> rows) {
  std::vector<float> v;
  for (const auto& r : rows) v.insert(v.end(), r.begin(), r.end());
  return v;
}

TEST(ResultFile, PicksLists) {
  TempDir dir;
  const std::vector<float> sinusoids = rows_of({kSinusoid, kTooWide, kSinusoid});
  EXPECT_FALSE(write_picks_list("well+s.war", 1, sinusoids, 2).problem);
  EXPECT_EQ(read_file("well+s.war"),
            "Depth,Azimuth,Dip,Aperture,Index,Amplitude,Sdeviation,Continuity,Roughness\n"
            "m,deg,deg,mm,,,,%,\n" +
                kSinusoidRow + "\n" + kTooWideRow + "\n");

  const std::vector<float> breakouts = rows_of({kBreakout, kBreakout});
  EXPECT_FALSE(write_picks_list("well+b.waj", -1, breakouts, 2).problem);
  EXPECT_EQ(read_file("well+b.waj"),
            " Depth,Azimuth,Tilt,Length,Opening,Index,Amplitude\n"
            " m,deg,deg,m,deg,Comment\n" +
                kBreakoutRow + "\n" + kBreakoutRow + "\n");

  EXPECT_FALSE(write_picks_list("none.war", 1, sinusoids, 0).problem);
  EXPECT_EQ(read_lines("none.war").size(), 2u);

  // More picks than rows, or a negative count: nothing is written.
  EXPECT_TRUE(write_picks_list("over.war", 1, sinusoids, 4).problem);
  EXPECT_TRUE(write_picks_list("negative.war", 1, sinusoids, -1).problem);
  EXPECT_FALSE(std::filesystem::exists("over.war"));
  EXPECT_FALSE(std::filesystem::exists("negative.war"));
}

// Four values per destination row; the filter left NX = 2 values in columns
// 2 and 3 of rows 1 to 3 (grid rows 201 to 203).
const std::vector<float> kFiltered = {9.0f, 1.5f,       -0.25f,    9.0f,  //
                                      9.0f, 1234.5f,    0.0f,      9.0f,  //
                                      9.0f, -0.0001234f, 123456.0f, 9.0f};

TEST(ResultFile, FilteredScan) {
  TempDir dir;
  const FilteredPlacement at{2, 201, 203, 2, 3};
  EXPECT_FALSE(write_filtered_scan("well+f.wax", at, 1000.0f, 0.01f, kFiltered, 4).problem);
  EXPECT_EQ(read_file("well+f.wax"),
            "Depth,Ampl     ,Ampl     \n"
            "m,0, , \n"
            "1000.000, 0.15000E+01,-0.25000E+00\n"
            "1000.010, 0.12345E+04, 0.00000E+00\n"
            "1000.020,-0.12340E-03, 0.12346E+06\n");

  // A placement outside the destination is refused before anything is written.
  const FilteredPlacement outside[] = {
      {3, 201, 203, 2, 3},  // NX disagrees with the columns
      {2, 201, 203, 0, 1},  // column 0
      {2, 201, 203, 4, 5},  // past the last column
      {2, 200, 203, 2, 3},  // row 0
      {2, 201, 204, 2, 3},  // past the last row
      {2, 203, 202, 2, 3},  // no rows
      {0, 201, 203, 1, 0},  // no columns
  };
  for (const FilteredPlacement& p : outside) {
    SCOPED_TRACE(std::to_string(p.NX) + " " + std::to_string(p.JSS) + " " +
                 std::to_string(p.JFF) + " " + std::to_string(p.IS17) + " " +
                 std::to_string(p.IF17));
    EXPECT_TRUE(write_filtered_scan("bad.wax", p, 1000.0f, 0.01f, kFiltered, 4).problem);
    EXPECT_FALSE(std::filesystem::exists("bad.wax"));
  }
}

// The records of a filtered image are made in parallel in blocks of rows and
// written in order: the same bytes with any number of threads, for an image
// of more rows than two blocks hold.
TEST(ResultFile, FilteredScanSameBytesWithAnyNumberOfThreads) {
  TempDir dir;
  constexpr int32_t kRows = 9001;
  std::vector<float> dest(size_t(kRows) * 3);
  for (int32_t r = 1; r <= kRows; ++r) {
    dest[size_t(r - 1) * 3] = float(r);
    dest[size_t(r - 1) * 3 + 1] = -0.5f;
  }
  const FilteredPlacement at{2, 201, 200 + kRows, 1, 2};
  const int saved = omp_get_max_threads();
  std::string first;
  for (const int threads : {1, 2, 3, 8}) {
    omp_set_num_threads(threads);
    ASSERT_FALSE(write_filtered_scan("big.wax", at, 1000.0f, 0.25f, dest, 3).problem);
    const std::string bytes = read_file("big.wax");
    if (threads == 1) {
      first = bytes;
      continue;
    }
    EXPECT_TRUE(bytes == first) << threads;
  }
  omp_set_num_threads(saved);
  const std::vector<std::string> lines = read_lines("big.wax");
  ASSERT_EQ(lines.size(), size_t(2 + kRows));
  EXPECT_EQ(lines[2], "1000.000, 0.10000E+01,-0.50000E+00");
  EXPECT_EQ(lines[2 + 4096], "2024.000, 0.40970E+04,-0.50000E+00");
  EXPECT_EQ(lines.back(), "3250.000, 0.90010E+04,-0.50000E+00");
}

// A picks list longer than the writer holds back at once goes out in
// pieces, each in its place.
TEST(ResultFile, LongPicksList) {
  TempDir dir;
  constexpr size_t kPicks = 12000;  // 1,128,000 bytes of records
  std::vector<float> rows;
  for (size_t i = 0; i < kPicks; ++i) {
    const auto& row = i % 2 == 0 ? kSinusoid : kTooWide;
    rows.insert(rows.end(), row.begin(), row.end());
  }
  EXPECT_FALSE(write_picks_list("long.war", 1, rows, int32_t(kPicks)).problem);
  const std::vector<std::string> lines = read_lines("long.war");
  ASSERT_EQ(lines.size(), 2 + kPicks);
  for (size_t i = 0; i < kPicks; ++i)
    ASSERT_EQ(lines[2 + i], i % 2 == 0 ? kSinusoidRow : kTooWideRow) << i;
  EXPECT_EQ(std::filesystem::file_size("long.war"), 75 + 19 + kPicks * 94);
}

// A filtered image of `rows` rows of two values.
struct SmallImage {
  std::vector<float> dest;
  FilteredPlacement at;
  explicit SmallImage(int32_t rows) : dest(size_t(rows) * 3, 0.5f), at{2, 201, 200 + rows, 1, 2} {}
};

// Both kinds of result, written over an older one.
WriteOutcome write_result(bool picks) {
  static const SmallImage image(601);  // more than one block of records
  return picks ? write_picks_list("well+s.war", 1, rows_of({kSinusoid, kTooWide}), 2)
               : write_filtered_scan("well+s.war", image.at, 1000.0f, 0.01f, image.dest, 3);
}

// The file reaches the disk under its temporary name, and only then takes
// the result's name; the folder is flushed after that, to keep the rename.
TEST(ResultFile, FlushedBeforeTheRenameAndTheFolderAfter) {
  for (const bool picks : {true, false}) {
    SCOPED_TRACE(picks ? "picks list" : "filtered image");
    TempDir dir;
    write_file("well+s.war", "an older result\n");
    flushes.clear();
    EXPECT_EQ(write_result(picks).problem, std::nullopt);
    EXPECT_EQ(flushes, (std::vector<std::string>{"file: temporary well+s.war",
                                                 "folder: well+s.war"}));
    EXPECT_NE(read_file("well+s.war"), "an older result\n");
  }
}

// A full disk, or a disk that fails the flush, fails the run: no file, the
// older result in place, no temporary left. A folder that fails its flush
// leaves the result in place, whole, with a warning.
TEST(ResultFile, DiskFaults) {
  struct Fault {
    const char* what;
    int64_t room;
    int file_error, folder_error;
    std::optional<std::string> problem, warning;
  };
  const Fault faults[] = {
      {"no room", 0, 0, 0, std::strerror(ENOSPC), std::nullopt},
      {"room for part of the file", 100, 0, 0, std::strerror(ENOSPC), std::nullopt},
      {"the file's flush fails", -1, EIO, 0, std::strerror(EIO), std::nullopt},
      {"the folder's flush fails", -1, 0, EIO, std::nullopt, std::strerror(EIO)},
      {"no flush of folders here", -1, 0, EINVAL, std::nullopt, std::nullopt},
  };
  for (const Fault& f : faults) {
    for (const bool picks : {true, false}) {
      SCOPED_TRACE(std::string(f.what) + (picks ? ", picks list" : ", filtered image"));
      TempDir dir;
      write_file("well+s.war", "an older result\n");
      disk_room = f.room;
      file_flush_error = f.file_error;
      folder_flush_error = f.folder_error;
      const WriteOutcome outcome = write_result(picks);
      disk_room = -1;
      file_flush_error = folder_flush_error = 0;
      EXPECT_EQ(outcome.problem, f.problem);
      EXPECT_EQ(outcome.warning, f.warning);
      EXPECT_EQ(read_file("well+s.war") == "an older result\n", f.problem.has_value());
      EXPECT_EQ(folder_entries(), " well+s.war");
    }
  }
}

TEST(ResultFile, ReplacedWholeOrNotAtAll) {
  TempDir dir;
  write_file("well+f.wax", "an older result\n");
  const FilteredPlacement at{2, 201, 201, 2, 3};
  EXPECT_FALSE(write_filtered_scan("well+f.wax", at, 1000.0f, 0.01f, kFiltered, 4).problem);
  EXPECT_EQ(read_lines("well+f.wax").size(), 3u);

  // A name that cannot take a file: the reason comes back, nothing is left
  // behind, not even the temporary file.
  std::filesystem::create_directory("well+s.war");
  const std::optional<std::string> problem =
      write_picks_list("well+s.war", 1, rows_of({kSinusoid}), 1).problem;
  ASSERT_TRUE(problem);
  EXPECT_FALSE(problem->empty());
  EXPECT_TRUE(std::filesystem::is_directory("well+s.war"));
  EXPECT_TRUE(write_picks_list("nosuch/well+s.war", 1, rows_of({kSinusoid}), 1).problem);
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    ++entries;
    EXPECT_TRUE(e.path().filename() == "well+f.wax" || e.path().filename() == "well+s.war")
        << e.path();
  }
  EXPECT_EQ(entries, 2);
}

// Any name the file system takes for a result works: the temporary lies in
// the result's own folder under a name of its own length, whatever the
// result's length.
TEST(ResultFile, LongestNamesInTheirOwnFolder) {
  TempDir dir;
  std::filesystem::create_directory("logs");
  const std::string longest = "logs/" + std::string(251, 'w') + ".war";  // 255 characters
  const std::string long250 = "logs/" + std::string(246, 'w') + ".war";
  for (const std::string& name : {longest, long250}) {
    SCOPED_TRACE(name.size());
    EXPECT_EQ(write_picks_list(name, 1, rows_of({kSinusoid}), 1).problem, std::nullopt);
    EXPECT_EQ(read_lines(name).size(), 3u);
  }
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator("logs")) {
    ++entries;
    EXPECT_EQ(e.path().filename().string().size() % 5, 0u) << e.path();  // 255 or 250
  }
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            1);  // only logs/
}

}  // namespace
}  // namespace corvanta
