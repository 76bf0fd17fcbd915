#include "driver/parameter_file.h"

#include <cmath>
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

// The run option, read again with its values for -6 and 7, which carry
// them on the option's line; then its title and run code.
bool read_run_option(GroupReader& g, RunParameters& p) {
  if (!g.read("the run option", p.IOPT)) return false;
  if (p.IOPT == -6) {
    g.reader().step_back();
    if (!g.read("the run option and its angles", p.IOPT, p.ANGC, p.ANGS)) return false;
  } else if (p.IOPT == 7) {
    g.reader().step_back();
    if (!g.read("the run option and its filter values", p.IOPT, p.ANGC, p.ANGS, p.WHEAD, p.WSHLD))
      return false;
  }
  const RunOption* option = find_run_option(p.IOPT);
  // Running anyway would repeat whatever kind of run came before.
  if (option == nullptr)
    return g.reject(
        {" **** ERROR: Unknown option ****", " **** Run option " + std::to_string(p.IOPT)});
  p.run_code = option->run_code;
  p.title = option->title;
  return true;
}

// Picking runs: the event polarity, AMPMIN, F_DEN and the trial values.
bool read_picking_settings(GroupReader& g, RunParameters& p) {
  if (!g.read("the event polarity", p.IAMP)) return false;
  if (p.IAMP != -1 && p.IAMP != 1)
    return g.reject({" **** Event polarity must be -1 or 1, not " + std::to_string(p.IAMP)});
  std::string ampmin;
  if (!g.read("AMPMIN", ampmin)) return false;
  if (!ampmin_from_text(ampmin, p.AMPMIN))
    return g.reject({" **** Cannot read AMPMIN \"" + ampmin + "\""});
  if (!g.read("F_DEN", p.F_DEN)) return false;
  if (!events_per_metre_usable(p.F_DEN))
    return g.reject({" **** F_DEN must be a positive number of events per metre, not " +
                     free_form_real(p.F_DEN)});
  return g.read("the trial minimum", p.trial_min) && g.read("the trial maximum", p.trial_max) &&
         g.read("the trial increment", p.trial_inc);
}

// Sinusoid picking: THICK, read again with its two cutoffs when |THICK| >= 1,
// then APPMAX, which the file holds in millimetres.
bool read_thickness_settings(GroupReader& g, RunParameters& p) {
  if (!g.read("THICK", p.THICK)) return false;
  if (std::fabs(p.THICK) >= 1.0f) {
    g.reader().step_back();
    if (!g.read("THICK and its two cutoffs", p.THICK, p.strong_cutoff, p.moderate_cutoff))
      return false;
    p.cutoffs_given = true;
  }
  float appmax_mm = 0.0f;
  if (!g.read("APPMAX", appmax_mm)) return false;
  p.APPMAX = appmax_mm / 1000.0f;
  return true;
}

// The colour flag, 0 or 1, and the channel's letter.
bool read_colour(GroupReader& g, RunParameters& p) {
  if (!g.read("the colour flag", p.ICOLOR)) return false;
  if (p.ICOLOR != 0 && p.ICOLOR != 1)
    return g.reject({" **** Colour flag must be 0 or 1, not " + std::to_string(p.ICOLOR)});
  std::string channel;
  if (!g.read("the colour channel", channel)) return false;
  if (channel.empty()) return g.reject({" **** Cannot read the colour channel"});
  p.CHANNEL = channel.front();
  return true;
}

// Picking runs: the blanking file is optional, so a file that ends before
// its name, or a name that cannot be read, names none.
bool read_blanking_name(GroupReader& g, RunParameters& p) {
  std::string blanking;
  if (g.reader().read(blanking) != ReadStatus::Ok || g.reader().null_seen()) return true;
  blanking = trimmed_blanking_name(blanking);
  if (blanking.empty()) return true;
  if (!blanking_name_fits(blanking))
    return g.reject({" **** Blanking file name longer than " +
                     std::to_string(kBlankingFileNameLength) + " characters"});
  p.blanking_file = blanking;
  return true;
}

}  // namespace

OrStop<RunParameters> read_parameter_file(std::istream& file, const std::string& name,
                                          std::ostream& console) {
  GroupReader g(file, name);
  RunParameters p;
  if (!g.read("the depth window", p.ZMIN, p.ZMAX) || !read_run_option(g, p)) return g.stop();
  console << "\n\n" << free_form(p.title) << '\n';
  if (!g.read("the borehole diameter", p.DIAM)) return g.stop();
  if (p.picking() && !read_picking_settings(g, p)) return g.stop();
  if (p.run_code == kSinusoidPicking && !read_thickness_settings(g, p)) return g.stop();
  if (!g.read("the scan file name", p.scan_file) || !read_colour(g, p)) return g.stop();
  if (p.picking() && !read_blanking_name(g, p)) return g.stop();
  return p;
}

}  // namespace corvanta
