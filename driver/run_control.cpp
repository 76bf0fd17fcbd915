#include "driver/run_control.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "common/engine_file_names.h"
#include "common/file_kind.h"
#include "common/fortran_format.h"
#include "common/free_form_line.h"
#include "common/give_back_pages.h"
#include "common/parallel_range.h"
#include "driver/batch_list.h"
#include "driver/blanking_file.h"
#include "driver/parameter_file.h"
#include "driver/result_file.h"
#include "driver/run_outcome.h"
#include "driver/run_record.h"
#include "driver/run_threads.h"
#include "driver/scan_file.h"
#include "driver/stop.h"
#include "engine/modules/error_codes.h"

namespace corvanta {

namespace {

void print_banner(std::ostream& out) {
  out << '\n'
      << free_form("************************* CORVANTA100 *************************") << '\n'
      << free_form("                          -----------") << '\n'
      << '\n'
      << free_form("                         Build: 130114") << '\n'
      << '\n'
      << free_form(std::string(63, '-')) << '\n';
}

// Whether the console input has ended, found without waiting for a person
// to type: standard input is asked whether it can be read at once, and only
// then looked at.
bool input_ended(std::istream& in) {
  if (!in.good()) return true;
  if (&in == &std::cin) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return false;
  }
  return in.peek() == std::char_traits<char>::eof();
}

// Waits for Enter so that a console window opened for this program stays
// readable; when the input has ended there is nobody to wait for or to ask.
void pause(std::istream& in, std::ostream& out) {
  out.flush();
  if (input_ended(in)) return;
  out << free_form("Press Enter to close") << '\n';
  out.flush();
  std::string line;
  std::getline(in, line);
}

// This system's own lines beyond the run report, after what the report has
// printed so far.
void print_errors(std::ostream& out, std::ostream& err, const std::vector<std::string>& lines) {
  out.flush();
  for (const std::string& line : lines) err << line << '\n';
  err.flush();
}

Stop memory_stop(const std::string& what, int64_t rows, int64_t cols) {
  Stop stop;
  stop.lines = {"", free_form("**** Cannot allocate ", what, " of ", rows, " x ", cols,
                              " values")};
  return stop;
}

// What the engine's own codes for its files cannot list: which file, what
// lies there, and why the lock could not be taken (`reason`, the engine's
// errno).
std::vector<std::string> engine_file_problem(int32_t IERR, int reason) {
  std::vector<std::string> lines;
  if (IERR == kErrEngineFileUnfit) {
    for (const char* name : kEngineFileNames) {
      const FileKind kind = file_kind_at(name);
      if (kind == FileKind::Absent || kind == FileKind::Plain) continue;
      lines.push_back(free_form("**** ", name, " in this folder is ", file_kind_text(kind),
                                "; the engine does not ",
                                kind == FileKind::SymbolicLink ? "follow" : "use", " it"));
    }
  } else if (IERR == kErrLockFile) {
    lines.push_back(free_form("**** The lock file ", kLockFileName,
                              " in this folder cannot be created or locked: ",
                              std::strerror(reason)));
    // A lock file that this user may not write is opened read-only, and some
    // file systems (NFS) lock only files open for writing.
    if (reason == EBADF)
      lines.push_back(free_form("**** It is open read-only, as this user may not write it,",
                                " and this file system locks only files open for writing"));
  }
  return lines;
}

// A float image of rows x cols cells, all `value`. It is filled by the
// threads of the run, so that the system clears its pages for them in
// parallel, and its pages go back the same way.
struct Image {
  Image() = default;
  Image(Image&&) = default;
  ~Image() { give_back_pages(values.get(), size * sizeof(float)); }
  std::unique_ptr<float[]> values;
  size_t size = 0;
  float* data() { return size == 0 ? nullptr : values.get(); }
  std::span<float> all() { return {values.get(), size}; }
};

OrStop<Image> allocate_image(const std::string& what, int64_t rows, int64_t cols, float value) {
  if (rows < 0 || cols < 0 || (cols > 0 && rows > PTRDIFF_MAX / int64_t{sizeof(float)} / cols))
    return memory_stop(what, rows, cols);
  Image image;
  image.size = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  try {
    image.values.reset(new float[image.size]);
  } catch (const std::bad_alloc&) {
    return memory_stop(what, rows, cols);
  }
  parallel_fill(image.all(), value);
  return image;
}

enum class RunEnd {
  ResultWritten,
  WrittenAfterWarnings,  // about the run's input: part of it taken as missing, or an
                         // interval of its blanking file that blanks nothing
  Failed,
};

// What the runs of a program came to, for its exit status.
struct RunTally {
  bool failed = false;
  bool warned = false;
  void add(RunEnd end) {
    failed = failed || end == RunEnd::Failed;
    warned = warned || end == RunEnd::WrittenAfterWarnings;
  }
  int exit_status() const {
    return failed ? kExitRunFailed : warned ? kExitWrittenAfterWarnings : kExitSuccess;
  }
};

class Driver {
 public:
  Driver(std::istream& in, std::ostream& out, std::ostream& err, EngineEntry engine)
      : in_(in), out_(out), err_(err), engine_(engine) {}

  // One run, from its parameter file to its result file. The scan file
  // comes from the batch list, or in an interactive run from the parameters.
  OrStop<RunEnd> run(const std::optional<std::string>& list_scan_file,
                     const std::string& parameter_file);

 private:
  OrStop<RunEnd> run_steps(const std::optional<std::string>& list_scan_file,
                           const std::string& parameter_file);

  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  EngineEntry engine_;
  ScanRunParams record_{};  // one record for the whole program
};

OrStop<RunEnd> Driver::run(const std::optional<std::string>& list_scan_file,
                           const std::string& parameter_file) {
  auto ran = run_steps(list_scan_file, parameter_file);
  if (const Stop* stop = std::get_if<Stop>(&ran); stop != nullptr && stop->run_only) {
    print_stop(out_, err_, *stop);
    return RunEnd::Failed;
  }
  return ran;
}

OrStop<RunEnd> Driver::run_steps(const std::optional<std::string>& list_scan_file,
                                 const std::string& parameter_file) {
  clear_blanked_intervals();
  auto obtained =
      obtain_run_parameters(parameter_file, !list_scan_file.has_value(), in_, out_, err_);
  if (Stop* stop = std::get_if<Stop>(&obtained)) return std::move(*stop);
  const RunParameters& p = std::get<RunParameters>(obtained);

  BlankedRowArrays blanked;
  std::optional<std::string> blanking_shown;
  bool blanking_warned = false;
  if (p.picking() && p.blanking_file) {
    set_blanking_file_name(*p.blanking_file);
    const auto counted = count_blanking_intervals(*p.blanking_file);
    if (const BlankingProblem* problem = std::get_if<BlankingProblem>(&counted)) {
      print_blanking_problem(out_, err_, *p.blanking_file, *problem);
      return RunEnd::Failed;
    }
    const BlankingIntervals& intervals = std::get<BlankingIntervals>(counted);
    print_errors(out_, err_, intervals.warnings);
    blanking_warned = !intervals.warnings.empty();
    const int32_t n = intervals.count;
    if (!blanked.allocate(n)) return memory_stop("the blanked-row arrays", n, 2);
    if (n >= 1) blanking_shown = p.blanking_file;
  }

  set_run_threads();
  const std::string scan_name = list_scan_file ? *list_scan_file : p.scan_file;
  auto opened = open_scan_file(scan_name);
  if (Stop* stop = std::get_if<Stop>(&opened)) return std::move(*stop);
  ScanFile& scan = std::get<ScanFile>(opened);
  print_scan_file_lines(out_, scan_name, parameter_file, blanking_shown);

  auto layout_read = read_scan_layout(scan);
  if (Stop* stop = std::get_if<Stop>(&layout_read)) return std::move(*stop);
  const ScanLayout layout = std::get<ScanLayout>(layout_read);
  set_transform_length(layout.LX);

  out_.flush();
  auto window_read = scan_depth_pass(scan, layout, p.ZMIN, p.ZMAX, out_, err_);
  if (Stop* stop = std::get_if<Stop>(&window_read)) return std::move(*stop);
  const ScanWindow window = std::move(std::get<ScanWindow>(window_read));

  auto src_made = allocate_image("the source image", int64_t{window.NDEPTH} + 2 * kFillerRows,
                                 layout.row_length, kNullValue);
  if (Stop* stop = std::get_if<Stop>(&src_made)) return std::move(*stop);
  Image& src = std::get<Image>(src_made);

  const auto start = std::chrono::steady_clock::now();
  auto rows_read = LOAD_SCAN_ROWS(scan, layout, window, p.ICOLOR, p.CHANNEL, src.all());
  if (Stop* stop = std::get_if<Stop>(&rows_read)) return std::move(*stop);
  const LoadedRows& loaded = std::get<LoadedRows>(rows_read);
  out_.flush();
  print_loading_warnings(err_, scan, layout, loaded);
  err_.flush();
  const bool input_warned = window.warned() || loaded.warned() || blanking_warned;

  int32_t dest_rows = window.NDEPTH;
  int32_t dest_cols = layout.LX;
  if (p.picking()) {
    const std::optional<int32_t> capacity = pick_capacity(
        window.first_depth, window.last_depth, p.F_DEN, p.run_code == kBreakoutPicking);
    if (!capacity)
      return input_stop({free_form("**** F_DEN=", p.F_DEN, " allows more events over ",
                                   window.first_depth, " to ", window.last_depth,
                                   " m than a run can hold: ", parameter_file)});
    dest_rows = *capacity;
    dest_cols = 9;
  }
  auto dest_made = allocate_image("the destination image", dest_rows, dest_cols, 0.0f);
  if (Stop* stop = std::get_if<Stop>(&dest_made)) return std::move(*stop);
  Image& dest = std::get<Image>(dest_made);

  fill_run_record(record_, p, layout, window, dest_rows, dest_cols);
  // The engine will fail on its grid; say what the window lacks first.
  if (window.NDEPTH < least_window_rows()) {
    char metres[64];
    std::snprintf(metres, sizeof metres, "%.3f m at its depth step of %.4f m",
                  static_cast<double>(least_window_rows() - 1) * window.step, window.step);
    print_errors(out_, err_,
                 {free_form("**** The depth window of ", scan_name, " holds ", window.NDEPTH,
                            " rows; a run needs at least ", least_window_rows(), " rows, ",
                            metres)});
  }
  const std::string result_name = result_file_name(scan_name, parameter_file, p.run_code);

  out_.flush();
  float THICK = p.THICK;
  float APPMAX = p.APPMAX;
  int32_t IERR = 0;
  engine_(&record_, &THICK, &APPMAX, src.data(), dest.data(), &IERR);
  const int engine_errno = errno;

  RunEnd end = RunEnd::Failed;
  if (IERR != 0) {
    out_ << '\n'
         << free_form("**** Error: IERR=", IERR) << '\n'
         << free_form("**** STOP called") << '\n';
    print_errors(out_, err_, engine_file_problem(IERR, engine_errno));
    print_errors(out_, err_,
                 nothing_found_lines(IERR, scan_name, window.first_depth, window.last_depth));
  } else {
    WriteOutcome written;
    if (p.picking()) {
      out_ << free_form("NACCEPT=", record_.iDestNbData) << '\n';
      written = write_picks_list(result_name, p.run_code, dest.all(), record_.iDestNbData);
    } else {
      written = write_filtered_scan(result_name, filtered_placement(), window.first_depth,
                                    window.step, dest.all(), dest_cols);
    }
    if (written.problem) {
      print_errors(out_, err_,
                   {"", free_form("**** Problem writing result file: ", result_name),
                    free_form("**** ", *written.problem)});
    } else {
      print_errors(out_, err_, {result_written_line(result_name)});
      // The result is whole and in place: a doubt about its folder does not
      // undo the run.
      if (written.warning)
        print_errors(out_, err_,
                     {"", free_form("**** Warning: result file ", result_name,
                                    " written, but its folder was not flushed to the disk (",
                                    *written.warning,
                                    "); a power cut may yet leave the older result, or none, "
                                    "under its name")});
      end = input_warned ? RunEnd::WrittenAfterWarnings : RunEnd::ResultWritten;
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  out_ << "  Elapsed time: " << format_f(elapsed.count(), 10, 2) << '\n';
  return end;
}

// Ends the program on a stop: its lines, then `after` (where in a batch it
// happened), the pause it asks for, its status.
int stop_program(const Stop& stop, std::istream& in, std::ostream& out, std::ostream& err,
                 const std::vector<std::string>& after = {}) {
  print_stop(out, err, stop);
  print_errors(out, err, after);
  if (stop.pause) pause(in, out);
  out.flush();
  return stop.exit_status;
}

int finish(bool batch, const RunTally& tally, std::istream& in, std::ostream& out) {
  out << '\n'
      << free_form("----------Done----------") << '\n'
      << free_form(batch ? "end batch run" : "end interactive run") << '\n';
  pause(in, out);
  return tally.exit_status();
}

int run_program(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream& err, EngineEntry engine) {
  print_banner(out);
  // The first argument is the batch list's name, whole; further ones are
  // ignored. Blank arguments name nothing.
  std::optional<std::string> list_name;
  for (const std::string& a : args) {
    if (a.find_first_not_of(" \t") != std::string::npos) {
      list_name = a;
      break;
    }
  }
  Driver driver(in, out, err, engine);

  if (!list_name) {
    auto asked = ask_parameter_file_name(in, out, err);
    if (const Stop* stop = std::get_if<Stop>(&asked)) return stop_program(*stop, in, out, err);
    const std::string& parameter_file = std::get<std::string>(asked);
    auto ran = driver.run(std::nullopt, parameter_file);
    if (const Stop* stop = std::get_if<Stop>(&ran)) return stop_program(*stop, in, out, err);
    RunTally tally;
    tally.add(std::get<RunEnd>(ran));
    return finish(false, tally, in, out);
  }

  auto list = read_batch_list(*list_name);
  if (const Stop* stop = std::get_if<Stop>(&list)) return stop_program(*stop, in, out, err);
  const std::vector<BatchLine>& lines = std::get<std::vector<BatchLine>>(list);
  RunTally tally;
  // A batch that runs nothing did not do what it was started for.
  if (lines.empty()) {
    print_errors(out, err, empty_batch_list_lines(*list_name));
    tally.failed = true;
  }
  for (const BatchLine& line : lines) {
    if (!line.usable) {
      print_errors(out, err,
                   {"", free_form("**** Line ", line.line, " of ", *list_name,
                                  " must hold two file names, the image file's and the parameter "
                                  "file's; no run for it")});
      tally.add(RunEnd::Failed);
      continue;
    }
    auto ran = driver.run(line.scan_file, line.parameter_file);
    if (const Stop* stop = std::get_if<Stop>(&ran))
      return stop_program(
          *stop, in, out, err,
          {free_form("**** The batch stops at line ", line.line, " of ", *list_name)});
    tally.add(std::get<RunEnd>(ran));
  }
  return finish(true, tally, in, out);
}

}  // namespace

int CORVANTA100(const std::vector<std::string>& args, std::istream& console_in,
                std::ostream& console_out, std::ostream& console_err, EngineEntry engine) {
  try {
    return run_program(args, console_in, console_out, console_err, engine);
  } catch (const std::exception& e) {
    // Memory or stream failures outside the places that report their own.
    Stop stop;
    stop.lines = {"", free_form("**** Unexpected failure: ", e.what())};
    return stop_program(stop, console_in, console_out, console_err);
  }
}

}  // namespace corvanta
