#include "driver/parameter_file.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/free_form_line.h"
#include "common/free_form_reader.h"
#include "engine/modules/module_variables.h"

namespace corvanta {

namespace {

// Reads the value groups of one file, turning the first failure into a stop
// that names the file and the line.
class GroupReader {
 public:
  GroupReader(std::istream& file, const std::string& name) : reader_(file), name_(name) {}

  template <class... Targets>
  bool read(std::string_view what, Targets&... targets) {
    const ReadStatus status = reader_.read(targets...);
    const bool ok = status == ReadStatus::Ok && !reader_.null_seen();
    // A group that runs short on its own line goes on into the next lines,
    // so the line that fails may not be the one with the mistake.
    const int64_t group_line = reader_.first_record_number();
    if (group_line != 0 &&
        (status == ReadStatus::EndOfFile || group_line != reader_.record_number()))
      ran_on_ = " **** Line " + std::to_string(group_line) + " holds " +
                std::to_string(reader_.values_on_first_record()) + " of the " +
                std::to_string(sizeof...(Targets)) + " values of " + std::string(what) +
                "; the others were " + (ok ? "read from" : "looked for on") +
                " the lines after it";
    if (ok) return true;
    stop_ = stop_with({" **** Cannot read " + std::string(what) + " in " + name_ +
                       (status == ReadStatus::EndOfFile ? std::string(" (end of file)") : where())});
    return false;
  }

  // A value that was read but is not allowed.
  bool reject(std::vector<std::string> message) {
    message.back() += " in " + name_ + where();
    stop_ = stop_with(std::move(message));
    return false;
  }

  std::string where() const { return " (line " + std::to_string(reader_.record_number()) + ")"; }
  FreeFormReader& reader() { return reader_; }
  Stop stop() { return std::move(stop_); }

 private:
  // The last group that ran on past its line is the likeliest cause of
  // whatever fails after it.
  Stop stop_with(std::vector<std::string> message) const {
    if (!ran_on_.empty()) message.push_back(ran_on_);
    return input_stop(std::move(message));
  }

  FreeFormReader reader_;
  const std::string& name_;
  std::string ran_on_;  // the line that says so, "" when none did
  Stop stop_;
};

}  // namespace

OrStop<RunParameters> read_parameter_file(std::istream& file, const std::string& name,
                                          std::ostream& console) {
  GroupReader g(file, name);
  RunParameters p;

  if (!g.read("the depth window", p.ZMIN, p.ZMAX)) return g.stop();

  if (!g.read("the run option", p.IOPT)) return g.stop();
  if (p.IOPT == -6) {
    g.reader().step_back();
    if (!g.read("the run option and its angles", p.IOPT, p.ANGC, p.ANGS)) return g.stop();
  } else if (p.IOPT == 7) {
    g.reader().step_back();
    if (!g.read("the run option and its filter values", p.IOPT, p.ANGC, p.ANGS, p.WHEAD, p.WSHLD))
      return g.stop();
  }
  const RunOption* option = find_run_option(p.IOPT);
  if (option == nullptr) {
    // Running anyway would repeat whatever kind of run came before.
    g.reject({" **** ERROR: Unknown option ****", " **** Run option " + std::to_string(p.IOPT)});
    return g.stop();
  }
  p.run_code = option->run_code;
  p.title = option->title;
  console << "\n\n" << free_form(p.title) << '\n';

  if (!g.read("the borehole diameter", p.DIAM)) return g.stop();

  if (p.picking()) {
    if (!g.read("the event polarity", p.IAMP)) return g.stop();
    if (p.IAMP != -1 && p.IAMP != 1) {
      g.reject({" **** Event polarity must be -1 or 1, not " + std::to_string(p.IAMP)});
      return g.stop();
    }
    std::string ampmin;
    if (!g.read("AMPMIN", ampmin)) return g.stop();
    if (!ampmin_from_text(ampmin, p.AMPMIN)) {
      g.reject({" **** Cannot read AMPMIN \"" + ampmin + "\""});
      return g.stop();
    }
    if (!g.read("F_DEN", p.F_DEN)) return g.stop();
    if (!events_per_metre_usable(p.F_DEN)) {
      g.reject({" **** F_DEN must be a positive number of events per metre, not " +
                free_form_real(p.F_DEN)});
      return g.stop();
    }
    if (!g.read("the trial minimum", p.trial_min) || !g.read("the trial maximum", p.trial_max) ||
        !g.read("the trial increment", p.trial_inc))
      return g.stop();
    if (p.run_code == kSinusoidPicking) {
      if (!g.read("THICK", p.THICK)) return g.stop();
      if (std::fabs(p.THICK) >= 1.0f) {
        g.reader().step_back();
        if (!g.read("THICK and its two cutoffs", p.THICK, p.strong_cutoff, p.moderate_cutoff))
          return g.stop();
        p.cutoffs_given = true;
      }
      float appmax_mm = 0.0f;
      if (!g.read("APPMAX", appmax_mm)) return g.stop();
      p.APPMAX = appmax_mm / 1000.0f;
    }
  }

  if (!g.read("the scan file name", p.scan_file)) return g.stop();
  if (!g.read("the colour flag", p.ICOLOR)) return g.stop();
  if (p.ICOLOR != 0 && p.ICOLOR != 1) {
    g.reject({" **** Colour flag must be 0 or 1, not " + std::to_string(p.ICOLOR)});
    return g.stop();
  }
  std::string channel;
  if (!g.read("the colour channel", channel)) return g.stop();
  if (channel.empty()) {
    g.reject({" **** Cannot read the colour channel"});
    return g.stop();
  }
  p.CHANNEL = channel.front();

  if (p.picking()) {
    // The blanking file is optional: a file that ends here has none.
    std::string blanking;
    if (g.reader().read(blanking) == ReadStatus::Ok && !g.reader().null_seen()) {
      while (!blanking.empty() && blanking.back() == ' ') blanking.pop_back();
      if (!blanking.empty()) {
        if (!blanking_name_fits(blanking)) {
          g.reject({" **** Blanking file name longer than " + std::to_string(kBlankingFileNameLength) +
                    " characters"});
          return g.stop();
        }
        p.blanking_file = blanking;
      }
    }
  }
  return p;
}

OrStop<RunParameters> obtain_run_parameters(const std::string& name, bool interactive,
                                            std::istream& console_in, std::ostream& console_out,
                                            std::ostream& errors) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(name, ec);
  // A folder "opens" as a stream too; only a regular file is a parameter file.
  if (fs::is_regular_file(status)) {
    std::ifstream file(name);
    if (file) return read_parameter_file(file, name, console_out);
  }
  if (!interactive) {
    Stop stop;
    stop.report_lines = {"", free_form("**** Parameter file must already exist in batch mode:"),
                         free_form("**** Cannot open ", name), ""};
    return stop;
  }
  if (fs::exists(status)) return input_stop({free_form("**** Cannot open ", name)});
  return create_parameter_file(name, console_in, console_out, errors);
}

}  // namespace corvanta
