#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/free_form_line.h"
#include "driver/blanking_file.h"
#include "driver/parameter_dialogue_stages.h"
#include "driver/parameter_file.h"
#include "engine/modules/module_variables.h"

namespace corvanta {

namespace {

// A window given bottom first holds no record of any image.
InputEnded ask_depth_window(Dialogue& d, ParameterDraft& f) {
  RunParameters& p = f.p;
  if (!d.ask({"", "Enter minimum,maximum depths (m) for Corvanta interp: "},
             {"the minimum depth", "the maximum depth"}, [&](const Values& a) -> Why {
               if (Why w = number("the minimum depth", a[0], p.ZMIN)) return w;
               if (Why w = number("the maximum depth", a[1], p.ZMAX)) return w;
               if (p.ZMIN > p.ZMAX)
                 return "the minimum depth " + free_form_real(p.ZMIN) +
                        " is greater than the maximum depth " + free_form_real(p.ZMAX);
               return std::nullopt;
             }))
    return end_of_input("the depth window");
  f.records.push_back(free_form(p.ZMIN, p.ZMAX));
  return std::nullopt;
}

InputEnded ask_diameter(Dialogue& d, ParameterDraft& f) {
  return ask_number_group(d, f, {"", "Enter borehole diameter (mm): "}, "the borehole diameter",
                          f.p.DIAM, [](float DIAM) -> Why {
                            if (DIAM <= 0.0f)
                              return "the borehole diameter must be above 0 mm, not " +
                                     free_form_real(DIAM);
                            return std::nullopt;
                          });
}

// The file is looked for now: a name saved wrongly would fail every later run.
InputEnded ask_scan_file(Dialogue& d, ParameterDraft& f) {
  RunParameters& p = f.p;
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
  f.records.push_back(free_form(free_form_text(p.scan_file)));
  return std::nullopt;
}

// The colour flag follows from the scan file's name; only a colour scan asks
// for its channel, and grey scans take 'X'.
InputEnded ask_colour(Dialogue& d, ParameterDraft& f) {
  RunParameters& p = f.p;
  p.ICOLOR = colour_flag(p.scan_file);
  f.records.push_back(free_form(p.ICOLOR));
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
  f.records.push_back(free_form(free_form_text(std::string(1, p.CHANNEL))));
  return std::nullopt;
}

// Why a run could not use the blanking file `name` (already trimmed); an
// empty name names none. A run does not pick without the intervals it names,
// so a name saved wrongly would fail every later run.
Why blanking_file_problem(const std::string& name) {
  if (has_control_character(name))
    return "the blanking file name " + in_quotes(name) + " holds a control character";
  if (!blanking_name_fits(name))
    return "the blanking file name is longer than " + std::to_string(kBlankingFileNameLength) +
           " characters";
  if (!name.empty()) {
    const auto counted = count_blanking_intervals(name);
    if (const auto* problem = std::get_if<BlankingProblem>(&counted))
      return "the blanking file " + in_quotes(name) + " cannot be used: " + problem->reason;
  }
  return std::nullopt;
}

// Y or N, then the name for Y; an empty name gives no blanking file either.
InputEnded ask_blanking_file(Dialogue& d, ParameterDraft& f) {
  bool wanted = false;
  if (!d.ask({"", "Define a blanking file (Y/N)? "}, {"Y or N"}, [&](const Values& a) -> Why {
        if (a[0] != "Y" && a[0] != "y" && a[0] != "N" && a[0] != "n")
          return "answer Y or N, not " + in_quotes(a[0]);
        wanted = a[0] == "Y" || a[0] == "y";
        return std::nullopt;
      }))
    return end_of_input("the blanking file answer");
  if (!wanted) return std::nullopt;
  std::string blanking;
  if (!d.ask({"", "Enter blanking file name: "}, {"the blanking file name"},
             [&](const Values& a) -> Why {
               const std::string name = trimmed_blanking_name(a[0]);
               if (Why w = blanking_file_problem(name)) return w;
               blanking = name;
               return std::nullopt;
             },
             true))
    return end_of_input("the blanking file name");
  if (!blanking.empty()) {
    f.p.blanking_file = blanking;
    f.records.push_back(free_form(free_form_text(blanking)));
  }
  return std::nullopt;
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

OrStop<RunParameters> create_parameter_file(const std::string& name, std::istream& answers,
                                            std::ostream& console, std::ostream& errors) {
  Dialogue d(answers, console, errors);
  ParameterDraft f;
  // The questions come in the order in which the file holds their answers.
  if (InputEnded ended = ask_depth_window(d, f)) return std::move(*ended);
  if (InputEnded ended = ask_run_option(d, f)) return std::move(*ended);
  if (InputEnded ended = ask_diameter(d, f)) return std::move(*ended);
  if (f.p.picking()) {
    if (InputEnded ended = ask_picking_settings(d, f)) return std::move(*ended);
    if (f.p.run_code == kSinusoidPicking)
      if (InputEnded ended = ask_thickness_settings(d, f)) return std::move(*ended);
  }
  if (InputEnded ended = ask_scan_file(d, f)) return std::move(*ended);
  if (InputEnded ended = ask_colour(d, f)) return std::move(*ended);
  if (f.p.picking())
    if (InputEnded ended = ask_blanking_file(d, f)) return std::move(*ended);

  if (!write_new_file(name, f.records))
    return input_stop({free_form("**** Problem creating parameter file: ", name)});
  return std::move(f.p);
}

}  // namespace corvanta
