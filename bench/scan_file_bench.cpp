// Reading a large image export: 100,000 depth records of 360 columns, grey
// (about 270 MB) and colour (about 390 MB), through the depth pass and the
// row loader into the source image.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/scan_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 100000;
constexpr int kCols = 360;

class TempFolder {
 public:
  TempFolder() {
    std::string templ = (fs::temp_directory_path() / "corvanta-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) != nullptr) path_ = templ;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A deterministic export: grey cells like "123.456", colour cells like "200.100.55".
std::string make_scan(const fs::path& folder, bool colour) {
  const fs::path name = folder / (colour ? "big.wag" : "big.wai");
  std::FILE* f = std::fopen(name.c_str(), "wb");
  // Two header lines come first: a name row with "Depth" and kCols "Ampl" columns, then a units
  // row with "m" and kCols empty cells.
  std::fputs("Depth", f);
  for (int j = 0; j < kCols; ++j) std::fputs(",Ampl", f);
  std::fputs("\nm", f);
  for (int j = 0; j < kCols; ++j) std::fputc(',', f);
  std::fputc('\n', f);
  uint32_t s = 12345;
  std::string rec;
  char buf[64];
  for (int i = 0; i < kRows; ++i) {
    // Depths step 0.0025 from 1000, so the last of kRows records sits at 1249.9975.
    std::snprintf(buf, sizeof buf, "%.4f", 1000.0 + 0.0025 * i);
    rec = buf;
    for (int j = 0; j < kCols; ++j) {
      // Unsigned arithmetic wraps modulo 2^32, so every run writes the same cells.
      s = s * 1103515245u + 12345u;
      // v lies in [0, 256000); for v = 123456 a grey cell is "123.456" and a colour cell
      // "123.228.132".
      const uint32_t v = (s >> 8) % 256000u;
      if (colour)
        std::snprintf(buf, sizeof buf, ",%u.%u.%u", v / 1000, (v / 7) % 256, 255 - v / 1000);
      else
        std::snprintf(buf, sizeof buf, ",%u.%03u", v / 1000, v % 1000);
      rec += buf;
    }
    rec += '\n';
    std::fwrite(rec.data(), 1, rec.size(), f);
  }
  std::fclose(f);
  return name.string();
}

void read_whole_scan(benchmark::State& state, bool colour) {
  TempFolder folder;
  const std::string name = make_scan(folder.path(), colour);
  std::vector<float> src;
  // The file is written once, outside the timed loop; each iteration reopens and parses it from
  // the start.
  for (auto _ : state) {
    std::ostringstream console;
    auto opened = corvanta::open_scan_file(name);
    auto& scan = std::get<corvanta::ScanFile>(opened);
    const auto layout = std::get<corvanta::ScanLayout>(corvanta::read_scan_layout(scan));
    // The window 0 to 2000 spans every written depth, so all kRows rows should load, as checked
    // below.
    const auto window =
        std::get<corvanta::ScanWindow>(corvanta::scan_depth_pass(scan, layout, 0.0f, 2000.0f, console, console));
    // Refilled with kNullValue each pass, so no pass sees rows left by the one before it.
    src.assign(static_cast<size_t>(layout.row_length) * (window.NDEPTH + 2 * corvanta::kFillerRows),
               corvanta::kNullValue);
    const auto rows = std::get<corvanta::LoadedRows>(
        corvanta::LOAD_SCAN_ROWS(scan, layout, window, colour ? 1 : 0, 'A', src));
    if (rows.rows != kRows) state.SkipWithError("rows missing");
    benchmark::DoNotOptimize(src.data());
  }
  // Each iteration counts the whole file's size, so the rate reported is file throughput.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(name)));
}

void BM_ReadGreyScan(benchmark::State& state) { read_whole_scan(state, false); }
void BM_ReadColourScan(benchmark::State& state) { read_whole_scan(state, true); }

// A fixed three iterations, since each reads hundreds of megabytes.
BENCHMARK(BM_ReadGreyScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadColourScan)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
