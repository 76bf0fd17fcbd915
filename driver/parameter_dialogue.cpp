#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/free_form_line.h"
#include "common/free_form_reader.h"
#include "driver/blanking_file.h"
#include "driver/parameter_file.h"
#include "engine/modules/module_variables.h"

namespace corvanta {

namespace {

// Why an answer is asked again; nothing when it was taken.
using Why = std::optional<std::string>;

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool has_control_character(std::string_view text) {
  for (const char c : text)
    if (is_control(static_cast<unsigned char>(c))) return true;
  return false;
}

// An answer as it may be shown on the console: control characters as '?'.
std::string shown(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (is_control(static_cast<unsigned char>(c))) c = '?';
  return s;
}

std::string in_quotes(std::string_view text) {
  std::string s = shown(text);
  s.insert(s.begin(), '"');
  s.push_back('"');
  return s;
}

// A number answer for the value the question calls `what`.
Why number(std::string_view what, const std::string& text, float& value) {
  if (text.empty()) return std::string(what) + " is missing";
  float v = 0.0f;
  if (!parse_real(text, v)) return std::string(what) + " " + in_quotes(text) + " is not a number";
  // Beyond the largest single-precision number a value reads as infinite.
  if (!std::isfinite(v)) return std::string(what) + " " + shown(text) + " is too large";
  value = v;
  return std::nullopt;
}

// A file name answer: something, and nothing a file of names could not hold
// on one line or give back whole.
Why name_problem(std::string_view what, const std::string& text) {
  if (text.empty()) return std::string(what) + " is missing";
  if (has_control_character(text))
    return std::string(what) + " " + in_quotes(text) + " holds a control character";
  return std::nullopt;
}

// The names of a question's values, for the line that refuses an answer
// with another number of values: "the minimum depth and the maximum depth".
using Names = std::initializer_list<std::string_view>;

std::string values_expected(Names names) {
  static constexpr std::string_view kCounts[] = {"One value is", "Two values are",
                                                 "Three values are", "Four values are",
                                                 "Five values are"};
  std::string list;
  size_t i = 0;
  for (const std::string_view name : names) {
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += name;
    ++i;
  }
  const std::string count = names.size() - 1 < std::size(kCounts)
                                ? std::string(kCounts[names.size() - 1])
                                : std::to_string(names.size()) + " values are";
  return count + " expected (" + list + ")";
}

// An answer holding another number of values than its question takes. A
// line that runs short shows first what is wrong with the values it holds,
// all numbers in the questions of several values.
Why count_problem(Names names, const std::vector<std::string>& values, bool a_name = false) {
  if (values.size() > names.size())
    return values_expected(names) + ", not " + std::to_string(values.size()) +
           (a_name ? "; a name that holds blanks or commas goes in quotes" : "");
  if (values.size() < names.size()) {
    float scratch = 0.0f;
    const std::string_view* name = names.begin();
    for (const std::string& v : values)
      if (Why w = number(*name++, v, scratch)) return w;
    return values_expected(names) + ", not " + std::to_string(values.size());
  }
  return std::nullopt;
}

class Dialogue {
 public:
  Dialogue(std::istream& answers, std::ostream& console, std::ostream& errors)
      : reader_(answers), console_(console), errors_(errors) {}

  void empty() { console_ << '\n'; }
  void say(std::string_view text) { console_ << free_form(text) << '\n'; }

  // Prompt lines, "" standing for an empty line.
  void prompt(std::initializer_list<std::string_view> lines) {
    for (const std::string_view line : lines) line.empty() ? empty() : say(line);
  }

  // One answer: the values of one console line, as texts (an empty value
  // stays empty), never taken from the next line. False at the end of the
  // input.
  bool answer(std::vector<std::string>& values) {
    console_.flush();
    std::vector<std::optional<std::string>> read;
    if (!reader_.read_record_values(read)) return false;
    values.clear();
    for (std::optional<std::string>& v : read) values.push_back(v ? std::move(*v) : std::string());
    return true;
  }

  // Asks until `take` accepts an answer holding one value for each of
  // `names`; false at the end of the input. An empty line shows the question
  // again.
  template <class Take>
  bool ask(std::initializer_list<std::string_view> lines, Names names, Take take,
           bool a_name = false) {
    for (;;) {
      prompt(lines);
      std::vector<std::string> values;
      if (!answer(values)) return false;
      if (values.empty()) continue;
      Why why = count_problem(names, values, a_name);
      if (!why) why = take(values);
      if (!why) return true;
      refuse(*why);
    }
  }

  // The line that says why the question comes again; the dialogue's own
  // lines stay on the console, ours go with the program's other messages.
  void refuse(std::string_view why) {
    std::string text(why);
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() -= 'a' - 'A';
    note(free_form("**** ", text));
  }

  void note(const std::string& line) {
    console_.flush();
    errors_ << line << '\n';
    errors_.flush();
  }

  void unknown_option() {
    empty();
    say("**** ERROR: Unknown option ****");
  }

 private:
  FreeFormReader reader_;
  std::ostream& console_;
  std::ostream& errors_;
};

Stop end_of_input(std::string_view what) {
  return input_stop({" **** End of input before " + std::string(what)});
}

enum class OptionValues { Taken, BackToMenu, EndOfInput };

// The option given again with its values. Another option there is a slip, not
// a change of mind: the menu comes again. Unusable values ask for the line again.
template <size_t N>
OptionValues ask_option_values(Dialogue& d, int32_t option, std::string_view prompt, Names names,
                               const std::array<float*, N>& values) {
  for (;;) {
    d.say(prompt);
    std::vector<std::string> a;
    if (!d.answer(a)) return OptionValues::EndOfInput;
    if (a.empty()) continue;
    int32_t again = 0;
    if (!parse_int32(a[0], again) || again != option) return OptionValues::BackToMenu;
    Why why = count_problem(names, a);
    const std::string_view* name = names.begin() + 1;
    for (size_t i = 0; i < N && !why; ++i) why = number(*name++, a[i + 1], *values[i]);
    if (!why) return OptionValues::Taken;
    d.refuse(*why);
  }
}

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

OrStop<std::string> ask_parameter_file_name(std::istream& answers, std::ostream& console,
                                            std::ostream& errors) {
  Dialogue d(answers, console, errors);
  std::string name;
  if (!d.ask({"Enter parameter file name: ", "(If this file does not exist, it will be created)"},
             {"the parameter file name"},
             [&](const std::vector<std::string>& a) -> Why {
               if (Why w = name_problem("the parameter file name", a[0])) return w;
               name = a[0];
               return std::nullopt;
             },
             true))
    return input_stop({free_form("**** End of input before the parameter file name")});
  return name;
}

OrStop<RunParameters> create_parameter_file(const std::string& name, std::istream& answers,
                                            std::ostream& console, std::ostream& errors) {
  Dialogue d(answers, console, errors);
  RunParameters p;
  std::vector<std::string> records;  // one per value group, written once all are in
  using Values = std::vector<std::string>;

  if (!d.ask({"", "Enter minimum,maximum depths (m) for Corvanta interp: "},
             {"the minimum depth", "the maximum depth"}, [&](const Values& a) -> Why {
               if (Why w = number("the minimum depth", a[0], p.ZMIN)) return w;
               if (Why w = number("the maximum depth", a[1], p.ZMAX)) return w;
               // Such a window holds no record of any image.
               if (p.ZMIN > p.ZMAX)
                 return "the minimum depth " + free_form_real(p.ZMIN) +
                        " is greater than the maximum depth " + free_form_real(p.ZMAX);
               return std::nullopt;
             }))
    return end_of_input("the depth window");
  records.push_back(free_form(p.ZMIN, p.ZMAX));

  const RunOption* option = nullptr;
  while (option == nullptr) {
    d.prompt({"", "Enter 1 for de-striping", "Enter 2 for sinusoid picking",
              "Enter 3 for breakout picking", "Enter 4 for sharpening",
              "Enter 5 for de-striping + sharpening ", "Enter 6 for unscoring "});
    Values a;
    if (!d.answer(a)) return end_of_input("the run option");
    if (a.empty()) continue;
    if (a.size() > 1) {
      // -6 and 7 ask for their values on a line of their own.
      d.refuse(*count_problem({"the run option"}, a) + "; -6 and 7 ask for their values next");
      continue;
    }
    int32_t answer = 0;
    bool ok = parse_int32(a[0], answer);
    if (ok && (answer == -6 || answer == 7)) {
      const OptionValues v =
          answer == -6
              ? ask_option_values<2>(d, answer, "Enter -6, ANGC, ANGS for unscoring: ",
                                     {"-6", "ANGC", "ANGS"}, {&p.ANGC, &p.ANGS})
              : ask_option_values<4>(
                    d, answer, "Enter 7, ANGC, ANGS, WHEAD, WSHLD for unscore & high-cut: ",
                    {"7", "ANGC", "ANGS", "WHEAD", "WSHLD"},
                    {&p.ANGC, &p.ANGS, &p.WHEAD, &p.WSHLD});
      if (v == OptionValues::EndOfInput) return end_of_input("the run option");
      ok = v == OptionValues::Taken;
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

  if (!d.ask({"", "Enter borehole diameter (mm): "}, {"the borehole diameter"},
             [&](const Values& a) -> Why {
               if (Why w = number("the borehole diameter", a[0], p.DIAM)) return w;
               if (p.DIAM <= 0.0f)
                 return "the borehole diameter must be above 0 mm, not " + free_form_real(p.DIAM);
               return std::nullopt;
             }))
    return end_of_input("the borehole diameter");
  records.push_back(free_form(p.DIAM));

  if (p.picking()) {
    for (;;) {
      d.prompt({"", "Enter -1 for low amplitude events ", "Enter 1 for high amplitude events: "});
      Values a;
      if (!d.answer(a)) return end_of_input("the event polarity");
      if (a.empty()) continue;
      if (Why w = count_problem({"the event polarity"}, a)) {
        d.refuse(*w);
        continue;
      }
      const bool integer = parse_int32(a[0], p.IAMP);
      if (integer && (p.IAMP == -1 || p.IAMP == 1)) break;
      // The question's own line for any other answer, then what it asks for.
      d.unknown_option();
      d.refuse("the event polarity must be -1 (low amplitude events) or 1 (high amplitude "
               "events), not " +
               (integer ? a[0] : in_quotes(a[0])));
    }
    records.push_back(free_form(p.IAMP));

    std::string ampmin;
    if (!d.ask({"", "Define minimum acceptable amplitude, AMPMIN ",
                "AMPMIN is percentage of scan maximum value", "Enter AMPMIN (include % symbol): "},
               {"AMPMIN"}, [&](const Values& a) -> Why {
                 if (Why w = name_problem("AMPMIN", a[0])) return w;
                 if (!ampmin_from_text(a[0], p.AMPMIN))
                   return "AMPMIN " + in_quotes(a[0]) + " is not a number";
                 if (!std::isfinite(p.AMPMIN)) return "AMPMIN " + shown(a[0]) + " is too large";
                 ampmin = a[0];
                 return std::nullopt;
               }))
      return end_of_input("AMPMIN");
    // With or without '%' the answer is taken, so say what it became; the
    // file keeps it as typed, so that it reads back the same way.
    d.note(free_form("AMPMIN ", ampmin, " = ", p.AMPMIN, " on the -500 to +500 scale (",
                     p.AMPMIN / 5.0f, "% of full scale)"));
    records.push_back(free_form(free_form_text(ampmin)));

    if (!d.ask({"", "Define maximum acceptable event frequency, F_DEN ",
                "F_DEN is expressed as number per m ", "Enter F_DEN: "},
               {"F_DEN"}, [&](const Values& a) -> Why {
                 if (Why w = number("F_DEN", a[0], p.F_DEN)) return w;
                 if (!events_per_metre_usable(p.F_DEN))
                   return "F_DEN must be above 0 events per metre, not " + free_form_real(p.F_DEN);
                 return std::nullopt;
               }))
      return end_of_input("F_DEN");
    records.push_back(free_form(p.F_DEN));

    const bool sinusoid = p.run_code == kSinusoidPicking;
    struct Trial {
      std::string_view prompt;
      std::string_view what;
      float* value;
    };
    const Trial trials[2][3] = {
        {{"Define minimum breakout length (m): ", "the minimum breakout length", &p.trial_min},
         {"Define maximum breakout length (m): ", "the maximum breakout length", &p.trial_max},
         {"Define breakout length increment (m): ", "the breakout length increment", &p.trial_inc}},
        {{"Define minimum core angle (deg): ", "the minimum core angle", &p.trial_min},
         {"Define maximum core angle (deg): ", "the maximum core angle", &p.trial_max},
         {"Define core angle increment (deg): ", "the core angle increment", &p.trial_inc}}};
    const Trial(&trial)[3] = trials[sinusoid ? 1 : 0];
    for (int i = 0; i < 3; ++i) {
      const Trial& t = trial[i];
      const auto take = [&](const Values& a) -> Why {
        if (Why w = number(t.what, a[0], *t.value)) return w;
        if (t.value == &p.trial_max && p.trial_max < p.trial_min)
          return std::string(t.what) + " " + free_form_real(p.trial_max) + " is below " +
                 std::string(trial[0].what) + " " + free_form_real(p.trial_min);
        return std::nullopt;
      };
      const bool asked =
          i == 0 ? d.ask({"", t.prompt}, {t.what}, take) : d.ask({t.prompt}, {t.what}, take);
      if (!asked) return end_of_input(t.what);
      records.push_back(free_form(*t.value));
    }

    if (sinusoid) {
      constexpr std::string_view kThick = "the minimum true thickness considered thick";
      if (!d.ask({"", "Define minimum TRUE thickness considered \"thick\" (mm): "}, {kThick},
                 [&](const Values& a) { return number(kThick, a[0], p.THICK); }))
        return end_of_input(kThick);
      if (p.THICK >= 1.0f || p.THICK <= -1.0f) {
        const bool continuity = p.THICK >= 1.0f;
        const std::string_view high =
            continuity ? "the high continuity cutoff" : "the high roughness cutoff";
        const std::string_view moderate =
            continuity ? "the moderate continuity cutoff" : "the moderate roughness cutoff";
        if (!d.ask({"", continuity
                            ? "Enter high continuity cutoff (%), moderate continuity cutoff (%):"
                            : "Enter high roughness cutoff, moderate roughness cutoff:"},
                   {high, moderate}, [&](const Values& a) -> Why {
                     if (Why w = number(high, a[0], p.strong_cutoff)) return w;
                     return number(moderate, a[1], p.moderate_cutoff);
                   }))
          return end_of_input("the cutoffs");
        p.cutoffs_given = true;
        records.push_back(free_form(p.THICK, p.strong_cutoff, p.moderate_cutoff));
      } else {
        records.push_back(free_form(p.THICK));
      }
      float appmax_mm = 0.0f;
      constexpr std::string_view kAppmax = "the maximum apparent thickness";
      if (!d.ask({"", "Define maximum APPARENT thickness to be picked (mm):"}, {kAppmax},
                 [&](const Values& a) { return number(kAppmax, a[0], appmax_mm); }))
        return end_of_input(kAppmax);
      p.APPMAX = appmax_mm / 1000.0f;
      records.push_back(free_form(appmax_mm));
    }
  }

  // The file is looked for now: a name saved wrongly would fail every later run.
  if (!d.ask({"", "Define the scanfile name (WellCAD .wai, .wax, or .wag): "},
             {"the scan file name"},
             [&](const Values& a) -> Why {
               if (Why w = name_problem("the scan file name", a[0])) return w;
               std::error_code ec;
               const std::filesystem::file_status status = std::filesystem::status(a[0], ec);
               if (!std::filesystem::exists(status))
                 return "the scan file " + in_quotes(a[0]) + " does not exist";
               if (!std::filesystem::is_regular_file(status))
                 return "the scan file " + in_quotes(a[0]) + " is not a file";
               p.scan_file = a[0];
               return std::nullopt;
             },
             true))
    return end_of_input("the scan file name");
  records.push_back(free_form(free_form_text(p.scan_file)));

  p.ICOLOR = colour_flag(p.scan_file);
  records.push_back(free_form(p.ICOLOR));
  if (p.ICOLOR == 1) {
    // Any other letter would leave every cell of the image missing.
    if (!d.ask({"", "Define the RGB channel to be processed",
                "Enter R, G, B, or A where A is sqrt(R*R+G*G+B*B): "},
               {"the RGB channel"}, [&](const Values& a) -> Why {
                 if (a[0].empty()) return "the RGB channel is missing";
                 const char c = a[0].front() >= 'a' && a[0].front() <= 'z'
                                    ? static_cast<char>(a[0].front() - ('a' - 'A'))
                                    : a[0].front();
                 if (c != 'R' && c != 'G' && c != 'B' && c != 'A')
                   return "the RGB channel must be R, G, B or A, not " + in_quotes(a[0]);
                 p.CHANNEL = c;
                 return std::nullopt;
               }))
      return end_of_input("the colour channel");
  } else {
    p.CHANNEL = 'X';
  }
  records.push_back(free_form(free_form_text(std::string(1, p.CHANNEL))));

  if (p.picking()) {
    bool blanking_wanted = false;
    if (!d.ask({"", "Define a blanking file (Y/N)? "}, {"Y or N"}, [&](const Values& a) -> Why {
          if (a[0] != "Y" && a[0] != "y" && a[0] != "N" && a[0] != "n")
            return "answer Y or N, not " + in_quotes(a[0]);
          blanking_wanted = a[0] == "Y" || a[0] == "y";
          return std::nullopt;
        }))
      return end_of_input("the blanking file answer");
    if (blanking_wanted) {
      std::string blanking;
      if (!d.ask({"", "Enter blanking file name: "}, {"the blanking file name"},
                 [&](const Values& a) -> Why {
                   std::string b = a[0];
                   while (!b.empty() && b.back() == ' ') b.pop_back();
                   if (has_control_character(b))
                     return "the blanking file name " + in_quotes(b) + " holds a control character";
                   if (!blanking_name_fits(b))
                     return "the blanking file name is longer than " +
                            std::to_string(kBlankingFileNameLength) + " characters";
                   // A run does not pick without the intervals it names, so a
                   // name saved wrongly would fail every later run.
                   if (!b.empty()) {
                     const auto counted = count_blanking_intervals(b);
                     if (const auto* problem = std::get_if<BlankingProblem>(&counted))
                       return "the blanking file " + in_quotes(b) +
                              " cannot be used: " + problem->reason;
                   }
                   blanking = b;
                   return std::nullopt;
                 },
                 true))
        return end_of_input("the blanking file name");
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
