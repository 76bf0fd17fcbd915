#include "driver/driver.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "common/fortran_format.h"
#include "common/free_form_line.h"
#include "driver/blanking_file.h"
#include "driver/parameter_file.h"
#include "driver/result_file.h"
#include "driver/run_image.h"
#include "driver/run_outcome.h"
#include "driver/run_record.h"
#include "driver/run_threads.h"
#include "driver/scan_file.h"

namespace corvanta {

namespace {

// How the run's blanking file went: whether the run cannot use it, its name
// for the report when it holds intervals, and whether it was warned about.
struct BlankingUse {
  bool unusable = false;
  std::optional<std::string> shown;
  bool warned = false;
};

// Names the run's blanking file to the engine, counts its intervals and
// gives the engine its arrays for them. Picking without the intervals asked
// for would be another result than the one asked for, so a file the run
// cannot use is said so and the run is not made.
OrStop<BlankingUse> set_up_blanking(const RunParameters& p, BlankedRowArrays& blanked,
                                    std::ostream& out, std::ostream& err) {
  BlankingUse use;
  if (!p.picking() || !p.blanking_file) return use;
  set_blanking_file_name(*p.blanking_file);
  const auto counted = count_blanking_intervals(*p.blanking_file);
  if (const BlankingProblem* problem = std::get_if<BlankingProblem>(&counted)) {
    print_blanking_problem(out, err, *p.blanking_file, *problem);
    use.unusable = true;
    return use;
  }
  const BlankingIntervals& intervals = std::get<BlankingIntervals>(counted);
  print_error_lines(out, err, intervals.warnings);
  use.warned = !intervals.warnings.empty();
  const int32_t n = intervals.count;
  if (!blanked.allocate(n)) return memory_stop("the blanked-row arrays", n, 2);
  if (n >= 1) use.shown = p.blanking_file;
  return use;
}

// The scan file with what the run found in it before reading its rows.
struct FoundWindow {
  ScanFile scan;
  ScanLayout layout;
  ScanWindow window;
};

// Opens the scan file and prints its lines, takes the layout from its first
// data record and finds the run's depth window in a pass over its depths.
OrStop<FoundWindow> find_depth_window(const std::string& scan_name,
                                      const std::string& parameter_file, const RunParameters& p,
                                      const BlankingUse& blanking, std::ostream& out,
                                      std::ostream& err) {
  auto opened = open_scan_file(scan_name);
  if (Stop* stop = std::get_if<Stop>(&opened)) return std::move(*stop);
  FoundWindow found{std::move(std::get<ScanFile>(opened)), {}, {}};
  print_scan_file_lines(out, scan_name, parameter_file, blanking.shown);

  auto layout_read = read_scan_layout(found.scan);
  if (Stop* stop = std::get_if<Stop>(&layout_read)) return std::move(*stop);
  found.layout = std::get<ScanLayout>(layout_read);
  set_transform_length(found.layout.LX);

  out.flush();
  auto window_read = scan_depth_pass(found.scan, found.layout, p.ZMIN, p.ZMAX, out, err);
  if (Stop* stop = std::get_if<Stop>(&window_read)) return std::move(*stop);
  found.window = std::move(std::get<ScanWindow>(window_read));
  return found;
}

// Reads the window's rows into the source image and warns of the cells and
// records it could not take as they stand; whether it did.
OrStop<bool> load_source_rows(FoundWindow& found, const RunParameters& p, Image& src,
                              std::ostream& out, std::ostream& err) {
  auto rows_read =
      LOAD_SCAN_ROWS(found.scan, found.layout, found.window, p.ICOLOR, p.CHANNEL, src.all());
  if (Stop* stop = std::get_if<Stop>(&rows_read)) return std::move(*stop);
  const LoadedRows& loaded = std::get<LoadedRows>(rows_read);
  out.flush();
  print_loading_warnings(err, found.scan, found.layout, loaded);
  err.flush();
  return loaded.warned();
}

// The destination image: the filtered image's rows and columns, or for a
// picking run a row of nine values for each event it may accept.
struct Destination {
  Image image;
  int32_t rows = 0;
  int32_t cols = 0;
};

OrStop<Destination> allocate_destination(const RunParameters& p, const FoundWindow& found,
                                         const std::string& parameter_file) {
  const ScanWindow& window = found.window;
  int32_t rows = window.NDEPTH;
  int32_t cols = found.layout.LX;
  if (p.picking()) {
    const std::optional<int32_t> capacity = pick_capacity(
        window.first_depth, window.last_depth, p.F_DEN, p.run_code == kBreakoutPicking);
    if (!capacity)
      return input_stop({free_form("**** F_DEN=", p.F_DEN, " allows more events over ",
                                   window.first_depth, " to ", window.last_depth,
                                   " m than a run can hold: ", parameter_file)});
    rows = *capacity;
    cols = 9;
  }
  auto made = allocate_image("the destination image", rows, cols, 0.0f);
  if (Stop* stop = std::get_if<Stop>(&made)) return std::move(*stop);
  return Destination{std::move(std::get<Image>(made)), rows, cols};
}

// The engine will fail on its grid when the window holds too few rows; this
// says what the window lacks first.
std::vector<std::string> short_window_lines(const std::string& scan_name,
                                            const ScanWindow& window) {
  if (window.NDEPTH >= least_window_rows()) return {};
  char metres[64];
  std::snprintf(metres, sizeof metres, "%.3f m at its depth step of %.4f m",
                static_cast<double>(least_window_rows() - 1) * window.step, window.step);
  return {free_form("**** The depth window of ", scan_name, " holds ", window.NDEPTH,
                    " rows; a run needs at least ", least_window_rows(), " rows, ", metres)};
}

// What the engine returned: its code, and the errno it left (the system's
// reason when it could not take the folder's lock).
struct EngineReturn {
  int32_t IERR = 0;
  int reason = 0;
};

EngineReturn call_engine(EngineEntry engine, ScanRunParams& record, const RunParameters& p,
                         Image& src, Destination& dest, std::ostream& out) {
  out.flush();
  float THICK = p.THICK;
  float APPMAX = p.APPMAX;
  int32_t IERR = 0;
  engine(&record, &THICK, &APPMAX, src.data(), dest.image.data(), &IERR);
  const int reason = errno;
  return {IERR, reason};
}

// The report's error lines, then what this system can say of the failure.
void report_engine_error(const EngineReturn& returned, const std::string& scan_name,
                         const ScanWindow& window, std::ostream& out, std::ostream& err) {
  out << '\n'
      << free_form("**** Error: IERR=", returned.IERR) << '\n'
      << free_form("**** STOP called") << '\n';
  print_error_lines(out, err, engine_file_problem(returned.IERR, returned.reason));
  print_error_lines(out, err, nothing_found_lines(returned.IERR, scan_name, window.first_depth,
                                                  window.last_depth));
}

// Writes the run's result file, the picks list or the filtered image, and
// says what became of it; false when it could not be written.
bool write_result(const std::string& result_name, const RunParameters& p,
                  const ScanRunParams& record, const ScanWindow& window, Destination& dest,
                  std::ostream& out, std::ostream& err) {
  WriteOutcome written;
  if (p.picking()) {
    out << free_form("NACCEPT=", record.iDestNbData) << '\n';
    written = write_picks_list(result_name, p.run_code, dest.image.all(), record.iDestNbData);
  } else {
    written = write_filtered_scan(result_name, filtered_placement(), window.first_depth,
                                  window.step, dest.image.all(), dest.cols);
  }
  print_error_lines(out, err, result_file_lines(result_name, written));
  return !written.problem;
}

}  // namespace

OrStop<RunEnd> Driver::run(const std::optional<std::string>& list_scan_file,
                           const std::string& parameter_file) {
  auto ran = run_steps(list_scan_file, parameter_file);
  if (const Stop* stop = std::get_if<Stop>(&ran); stop != nullptr && stop->run_only) {
    print_stop(out_, err_, *stop);
    return RunEnd::Failed;
  }
  return ran;
}

// The steps of one run in their order. A stop ends the run where it stands;
// what the run allocated goes with it.
OrStop<RunEnd> Driver::run_steps(const std::optional<std::string>& list_scan_file,
                                 const std::string& parameter_file) {
  clear_blanked_intervals();
  auto obtained =
      obtain_run_parameters(parameter_file, !list_scan_file.has_value(), in_, out_, err_);
  if (Stop* stop = std::get_if<Stop>(&obtained)) return std::move(*stop);
  const RunParameters& p = std::get<RunParameters>(obtained);

  BlankedRowArrays blanked;
  auto blanking_set = set_up_blanking(p, blanked, out_, err_);
  if (Stop* stop = std::get_if<Stop>(&blanking_set)) return std::move(*stop);
  const BlankingUse& blanking = std::get<BlankingUse>(blanking_set);
  if (blanking.unusable) return RunEnd::Failed;

  set_run_threads();
  const std::string scan_name = list_scan_file ? *list_scan_file : p.scan_file;
  auto window_found = find_depth_window(scan_name, parameter_file, p, blanking, out_, err_);
  if (Stop* stop = std::get_if<Stop>(&window_found)) return std::move(*stop);
  FoundWindow& found = std::get<FoundWindow>(window_found);

  auto src_made = allocate_image("the source image",
                                 int64_t{found.window.NDEPTH} + 2 * kFillerRows,
                                 found.layout.row_length, kNullValue);
  if (Stop* stop = std::get_if<Stop>(&src_made)) return std::move(*stop);
  Image& src = std::get<Image>(src_made);

  const auto start = std::chrono::steady_clock::now();
  auto rows_loaded = load_source_rows(found, p, src, out_, err_);
  if (Stop* stop = std::get_if<Stop>(&rows_loaded)) return std::move(*stop);
  const bool input_warned =
      found.window.warned() || std::get<bool>(rows_loaded) || blanking.warned;

  auto dest_made = allocate_destination(p, found, parameter_file);
  if (Stop* stop = std::get_if<Stop>(&dest_made)) return std::move(*stop);
  Destination& dest = std::get<Destination>(dest_made);

  fill_run_record(record_, p, found.layout, found.window, dest.rows, dest.cols);
  print_error_lines(out_, err_, short_window_lines(scan_name, found.window));
  const std::string result_name = result_file_name(scan_name, parameter_file, p.run_code);

  const EngineReturn returned = call_engine(engine_, record_, p, src, dest, out_);
  RunEnd end = RunEnd::Failed;
  if (returned.IERR != 0)
    report_engine_error(returned, scan_name, found.window, out_, err_);
  else if (write_result(result_name, p, record_, found.window, dest, out_, err_))
    end = input_warned ? RunEnd::WrittenAfterWarnings : RunEnd::ResultWritten;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  out_ << "  Elapsed time: " << format_f(elapsed.count(), 10, 2) << '\n';
  return end;
}

}  // namespace corvanta
