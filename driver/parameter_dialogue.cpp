#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/free_form_line.h"
#include "common/free_form_reader.h"
#include "driver/parameter_file.h"
#include "engine/modules/module_variables.h"

namespace corvanta {

namespace {

class Dialogue {
 public:
  Dialogue(std::istream& answers, std::ostream& console) : reader_(answers), console_(console) {}

  void empty() { console_ << '\n'; }
  void say(std::string_view text) { console_ << free_form(text) << '\n'; }

  // One answer, read in free form; an empty value counts as unreadable.
  template <class... Targets>
  ReadStatus ask(Targets&... targets) {
    console_.flush();
    const ReadStatus status = reader_.read(targets...);
    return status == ReadStatus::Ok && reader_.null_seen() ? ReadStatus::BadValue : status;
  }

  // Turns a failed answer into the stop that ends the run.
  static Stop failed(ReadStatus status, std::string_view what) {
    if (status == ReadStatus::EndOfFile)
      return input_stop({" **** End of input before " + std::string(what)});
    return input_stop({" **** Cannot read " + std::string(what) + " from the console"});
  }

  void unknown_option() {
    empty();
    say("**** ERROR: Unknown option ****");
  }

 private:
  FreeFormReader reader_;
  std::ostream& console_;
};

// Creates `name` with the given records; an existing file is never replaced
// and a failed write leaves nothing behind.
bool write_new_file(const std::string& name, const std::vector<std::string>& records) {
  std::FILE* f = std::fopen(name.c_str(), "wx");
  if (f == nullptr) return false;
  bool ok = true;
  for (const std::string& r : records)
    ok = ok && std::fputs(r.c_str(), f) >= 0 && std::fputc('\n', f) != EOF;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::remove(name.c_str());
  return ok;
}

}  // namespace

OrStop<RunParameters> create_parameter_file(const std::string& name, std::istream& answers,
                                            std::ostream& console) {
  Dialogue d(answers, console);
  RunParameters p;
  std::vector<std::string> records;  // one per value group, written once all are in
  ReadStatus s;

  d.empty();
  d.say("Enter minimum,maximum depths (m) for Corvanta interp: ");
  if ((s = d.ask(p.ZMIN, p.ZMAX)) != ReadStatus::Ok) return Dialogue::failed(s, "the depth window");
  records.push_back(free_form(p.ZMIN, p.ZMAX));

  const RunOption* option = nullptr;
  while (option == nullptr) {
    d.empty();
    d.say("Enter 1 for de-striping");
    d.say("Enter 2 for sinusoid picking");
    d.say("Enter 3 for breakout picking");
    d.say("Enter 4 for sharpening");
    d.say("Enter 5 for de-striping + sharpening ");
    d.say("Enter 6 for unscoring ");
    int32_t answer = 0;
    s = d.ask(answer);
    if (s == ReadStatus::EndOfFile) return Dialogue::failed(s, "the run option");
    bool ok = s == ReadStatus::Ok;
    if (ok && (answer == -6 || answer == 7)) {
      // The option is given again with its values; another option there is
      // a slip, not a change of mind, and is asked for again.
      int32_t again = 0;
      if (answer == -6) {
        d.say("Enter -6, ANGC, ANGS for unscoring: ");
        s = d.ask(again, p.ANGC, p.ANGS);
      } else {
        d.say("Enter 7, ANGC, ANGS, WHEAD, WSHLD for unscore & high-cut: ");
        s = d.ask(again, p.ANGC, p.ANGS, p.WHEAD, p.WSHLD);
      }
      if (s == ReadStatus::EndOfFile) return Dialogue::failed(s, "the run option");
      ok = s == ReadStatus::Ok && again == answer;
    }
    if (ok) option = find_run_option(answer);
    if (option == nullptr) d.unknown_option();
  }
  p.IOPT = option->IOPT;
  p.run_code = option->run_code;
  p.title = option->title;
  if (p.IOPT == -6)
    records.push_back(free_form(p.IOPT, p.ANGC, p.ANGS));
  else if (p.IOPT == 7)
    records.push_back(free_form(p.IOPT, p.ANGC, p.ANGS, p.WHEAD, p.WSHLD));
  else
    records.push_back(free_form(p.IOPT));

  d.empty();
  d.say("Enter borehole diameter (mm): ");
  if ((s = d.ask(p.DIAM)) != ReadStatus::Ok) return Dialogue::failed(s, "the borehole diameter");
  records.push_back(free_form(p.DIAM));

  if (p.picking()) {
    for (;;) {
      d.empty();
      d.say("Enter -1 for low amplitude events ");
      d.say("Enter 1 for high amplitude events: ");
      s = d.ask(p.IAMP);
      if (s == ReadStatus::EndOfFile) return Dialogue::failed(s, "the event polarity");
      if (s == ReadStatus::Ok && (p.IAMP == -1 || p.IAMP == 1)) break;
      d.unknown_option();
    }
    records.push_back(free_form(p.IAMP));

    d.empty();
    d.say("Define minimum acceptable amplitude, AMPMIN ");
    d.say("AMPMIN is percentage of scan maximum value");
    d.say("Enter AMPMIN (include % symbol): ");
    std::string ampmin;
    if ((s = d.ask(ampmin)) != ReadStatus::Ok) return Dialogue::failed(s, "AMPMIN");
    if (!ampmin_from_text(ampmin, p.AMPMIN))
      return Dialogue::failed(ReadStatus::BadValue, "AMPMIN");
    records.push_back(free_form(p.AMPMIN));  // the number, so a later read finds no '%'

    d.empty();
    d.say("Define maximum acceptable event frequency, F_DEN ");
    d.say("F_DEN is expressed as number per m ");
    d.say("Enter F_DEN: ");
    if ((s = d.ask(p.F_DEN)) != ReadStatus::Ok) return Dialogue::failed(s, "F_DEN");
    if (!events_per_metre_usable(p.F_DEN))
      return input_stop({" **** F_DEN must be a positive number of events per metre, not " +
                         free_form_real(p.F_DEN)});
    records.push_back(free_form(p.F_DEN));

    const bool sinusoid = p.run_code == kSinusoidPicking;
    const std::string_view trial_prompts[2][3] = {
        {"Define minimum breakout length (m): ", "Define maximum breakout length (m): ",
         "Define breakout length increment (m): "},
        {"Define minimum core angle (deg): ", "Define maximum core angle (deg): ",
         "Define core angle increment (deg): "}};
    float* trial[3] = {&p.trial_min, &p.trial_max, &p.trial_inc};
    d.empty();
    for (int i = 0; i < 3; ++i) {
      d.say(trial_prompts[sinusoid ? 1 : 0][i]);
      if ((s = d.ask(*trial[i])) != ReadStatus::Ok) return Dialogue::failed(s, "the trial values");
      records.push_back(free_form(*trial[i]));
    }

    if (sinusoid) {
      d.empty();
      d.say("Define minimum TRUE thickness considered \"thick\" (mm): ");
      if ((s = d.ask(p.THICK)) != ReadStatus::Ok) return Dialogue::failed(s, "THICK");
      if (p.THICK >= 1.0f || p.THICK <= -1.0f) {
        d.empty();
        d.say(p.THICK >= 1.0f ? "Enter high continuity cutoff (%), moderate continuity cutoff (%):"
                              : "Enter high roughness cutoff, moderate roughness cutoff:");
        if ((s = d.ask(p.strong_cutoff, p.moderate_cutoff)) != ReadStatus::Ok)
          return Dialogue::failed(s, "the cutoffs");
        p.cutoffs_given = true;
        records.push_back(free_form(p.THICK, p.strong_cutoff, p.moderate_cutoff));
      } else {
        records.push_back(free_form(p.THICK));
      }
      d.empty();
      d.say("Define maximum APPARENT thickness to be picked (mm):");
      float appmax_mm = 0.0f;
      if ((s = d.ask(appmax_mm)) != ReadStatus::Ok) return Dialogue::failed(s, "APPMAX");
      p.APPMAX = appmax_mm / 1000.0f;
      records.push_back(free_form(appmax_mm));
    }
  }

  d.empty();
  d.say("Define the scanfile name (WellCAD .wai, .wax, or .wag): ");
  if ((s = d.ask(p.scan_file)) != ReadStatus::Ok) return Dialogue::failed(s, "the scan file name");
  records.push_back(free_form(free_form_text(p.scan_file)));

  p.ICOLOR = colour_flag(p.scan_file);
  records.push_back(free_form(p.ICOLOR));
  if (p.ICOLOR == 1) {
    d.empty();
    d.say("Define the RGB channel to be processed");
    d.say("Enter R, G, B, or A where A is sqrt(R*R+G*G+B*B): ");
    std::string channel;
    if ((s = d.ask(channel)) != ReadStatus::Ok || channel.empty())
      return Dialogue::failed(s == ReadStatus::Ok ? ReadStatus::BadValue : s, "the colour channel");
    p.CHANNEL = channel.front();
  } else {
    p.CHANNEL = 'X';
  }
  records.push_back(free_form(free_form_text(std::string(1, p.CHANNEL))));

  if (p.picking()) {
    d.empty();
    d.say("Define a blanking file (Y/N)? ");
    std::string yes;
    s = d.ask(yes);
    if (s == ReadStatus::EndOfFile) return Dialogue::failed(s, "the blanking file answer");
    if (s == ReadStatus::Ok && !yes.empty() && (yes.front() == 'Y' || yes.front() == 'y')) {
      d.empty();
      d.say("Enter blanking file name: ");
      std::string blanking;
      if ((s = d.ask(blanking)) != ReadStatus::Ok)
        return Dialogue::failed(s, "the blanking file name");
      while (!blanking.empty() && blanking.back() == ' ') blanking.pop_back();
      if (!blanking_name_fits(blanking))
        return input_stop({" **** Blanking file name longer than " +
                           std::to_string(kBlankingFileNameLength) + " characters"});
      if (!blanking.empty()) {
        p.blanking_file = blanking;
        records.push_back(free_form(free_form_text(blanking)));
      }
    }
  }

  if (!write_new_file(name, records))
    return input_stop({free_form("**** Problem creating parameter file: ", name)});
  return p;
}

}  // namespace corvanta
