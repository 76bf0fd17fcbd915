/*
 * Asks the console questions of picking runs, each stage adding its answers to the draft as
 * records. ask_picking_settings asks the polarity, AMPMIN, F_DEN and the three trial values in
 * that order; ask_thickness_settings asks THICK with its cutoffs when it takes them, then the
 * largest apparent thickness. A stage whose input ends returns its stop at once, so the later
 * stages are skipped. The order of the records matches the order in which read_parameter_file
 * reads them back.
 */
#include <cmath>
#include <string>
#include <string_view>

#include "common/free_form_line.h"
#include "common/free_form_reader.h"
#include "driver/parameter_dialogue_stages.h"

namespace corvanta {

namespace {

// -1 or 1. Any other answer gets the question's own line first, then what
// it asks for.
InputEnded ask_event_polarity(Dialogue& d, ParameterDraft& f) {
  RunParameters& p = f.p;
  if (!d.ask({"", "Enter -1 for low amplitude events ", "Enter 1 for high amplitude events: "},
             {"the event polarity"}, [&](const Values& a) -> Why {
               // The bounds test reads p.IAMP only when the text parsed as an integer; the reason
               // shows an integer bare and anything else quoted, so "2" gives "not 2".
               const bool integer = parse_int32(a[0], p.IAMP);
               if (integer && (p.IAMP == -1 || p.IAMP == 1)) return std::nullopt;
               d.unknown_option();
               return "the event polarity must be -1 (low amplitude events) or 1 (high "
                      "amplitude events), not " +
                      (integer ? a[0] : in_quotes(a[0]));
             }))
    return end_of_input("the event polarity");
  // Only -1 or 1 gets here, the two values read_parameter_file accepts.
  f.records.push_back(free_form(p.IAMP));
  return std::nullopt;
}

// With or without '%' the answer is taken, so the dialogue says what it
// became; the file keeps it as typed, so that it reads back the same way.
InputEnded ask_ampmin(Dialogue& d, ParameterDraft& f) {
  RunParameters& p = f.p;
  std::string ampmin;
  if (!d.ask({"", "Define minimum acceptable amplitude, AMPMIN ",
              "AMPMIN is percentage of scan maximum value", "Enter AMPMIN (include % symbol): "},
             {"AMPMIN"}, [&](const Values& a) -> Why {
               if (Why w = name_problem("AMPMIN", a[0])) return w;
               if (!ampmin_from_text(a[0], p.AMPMIN))
                 return "AMPMIN " + in_quotes(a[0]) + " is not a number";
               // Text that parses to a value too large for a float is refused here rather than
               // saved as infinity.
               if (!std::isfinite(p.AMPMIN)) return "AMPMIN " + shown(a[0]) + " is too large";
               ampmin = a[0];
               return std::nullopt;
             }))
    return end_of_input("AMPMIN");
  // Dividing by 5 maps the -500 to +500 scale onto percent, so an AMPMIN of 250 prints as 50%.
  d.note(free_form("AMPMIN ", ampmin, " = ", p.AMPMIN, " on the -500 to +500 scale (",
                   p.AMPMIN / 5.0f, "% of full scale)"));
  f.records.push_back(free_form(free_form_text(ampmin)));
  return std::nullopt;
}

InputEnded ask_event_frequency(Dialogue& d, ParameterDraft& f) {
  return ask_number_group(d, f,
                          {"", "Define maximum acceptable event frequency, F_DEN ",
                           "F_DEN is expressed as number per m ", "Enter F_DEN: "},
                          "F_DEN", f.p.F_DEN, [](float F_DEN) -> Why {
                            // The same test read_parameter_file applies, so an F_DEN saved here is
                            // never refused when the file is read back.
                            if (!events_per_metre_usable(F_DEN))
                              return "F_DEN must be above 0 events per metre, not " +
                                     free_form_real(F_DEN);
                            return std::nullopt;
                          });
}

// The smallest, largest and step of the trial core angles (sinusoids) or
// breakout lengths, one record each. The largest may not lie below the
// smallest.
InputEnded ask_trial_values(Dialogue& d, ParameterDraft& f) {
  RunParameters& p = f.p;
  struct Trial {
    std::string_view prompt;
    std::string_view what;
    float* value;
  };
  // Row 0 is breakout picking and row 1 is sinusoid picking; both rows fill the same three fields,
  // so only the wording differs.
  const Trial trials[2][3] = {
      {{"Define minimum breakout length (m): ", "the minimum breakout length", &p.trial_min},
       {"Define maximum breakout length (m): ", "the maximum breakout length", &p.trial_max},
       {"Define breakout length increment (m): ", "the breakout length increment", &p.trial_inc}},
      {{"Define minimum core angle (deg): ", "the minimum core angle", &p.trial_min},
       {"Define maximum core angle (deg): ", "the maximum core angle", &p.trial_max},
       {"Define core angle increment (deg): ", "the core angle increment", &p.trial_inc}}};
  const Trial(&trial)[3] = trials[p.run_code == kSinusoidPicking ? 1 : 0];
  for (int i = 0; i < 3; ++i) {
    const Trial& t = trial[i];
    // Only the maximum is compared, against the minimum given just before: a minimum of 30 and a
    // maximum of 20 is refused, while equal values pass.
    const auto check = [&](float) -> Why {
      if (t.value == &p.trial_max && p.trial_max < p.trial_min)
        return std::string(t.what) + " " + free_form_real(p.trial_max) + " is below " +
               std::string(trial[0].what) + " " + free_form_real(p.trial_min);
      return std::nullopt;
    };
    // The three questions go under one empty line.
    InputEnded ended = i == 0 ? ask_number_group(d, f, {"", t.prompt}, t.what, *t.value, check)
                              : ask_number_group(d, f, {t.prompt}, t.what, *t.value, check);
    if (ended) return ended;
  }
  return std::nullopt;
}

// THICK and, when |THICK| >= 1, its two cutoffs: continuity cutoffs (%) for
// THICK >= 1, roughness cutoffs for THICK <= -1. One record holds them all.
InputEnded ask_thickness_and_cutoffs(Dialogue& d, ParameterDraft& f) {
  RunParameters& p = f.p;
  constexpr std::string_view kThick = "the minimum true thickness considered thick";
  if (!d.ask_number({"", "Define minimum TRUE thickness considered \"thick\" (mm): "}, kThick,
                    p.THICK))
    return end_of_input(kThick);
  // The same |THICK| >= 1 test read_thickness_settings uses; a value such as 0.5 keeps THICK alone
  // on its record.
  const bool with_cutoffs = p.THICK >= 1.0f || p.THICK <= -1.0f;
  if (!with_cutoffs) {
    f.records.push_back(free_form(p.THICK));
    return std::nullopt;
  }
  // The sign chooses the kind: 5 asks for continuity cutoffs and -5 for roughness cutoffs.
  const bool continuity = p.THICK >= 1.0f;
  const std::string_view high =
      continuity ? "the high continuity cutoff" : "the high roughness cutoff";
  const std::string_view moderate =
      continuity ? "the moderate continuity cutoff" : "the moderate roughness cutoff";
  if (!d.ask({"", continuity ? "Enter high continuity cutoff (%), moderate continuity cutoff (%):"
                             : "Enter high roughness cutoff, moderate roughness cutoff:"},
             {high, moderate}, [&](const Values& a) -> Why {
               if (Why w = number(high, a[0], p.strong_cutoff)) return w;
               // The first of the two values that fails to read gives the reason.
               return number(moderate, a[1], p.moderate_cutoff);
             }))
    return end_of_input("the cutoffs");
  // Set as read_thickness_settings sets it, so a created file and one read back leave the same
  // values.
  p.cutoffs_given = true;
  f.records.push_back(free_form(p.THICK, p.strong_cutoff, p.moderate_cutoff));
  return std::nullopt;
}

// Asked in millimetres and written so; the run takes metres.
InputEnded ask_largest_apparent_thickness(Dialogue& d, ParameterDraft& f) {
  float appmax_mm = 0.0f;
  if (InputEnded ended =
          ask_number_group(d, f, {"", "Define maximum APPARENT thickness to be picked (mm):"},
                           "the maximum apparent thickness", appmax_mm))
    return ended;
  // ask_number_group has already written the record in millimetres, so 25 is saved as 25 and the
  // run takes 0.025 m.
  f.p.APPMAX = appmax_mm / 1000.0f;
  return std::nullopt;
}

}  // namespace

// The order of these stages must match read_picking_settings, which reads the records back in
// sequence.
InputEnded ask_picking_settings(Dialogue& d, ParameterDraft& f) {
  if (InputEnded ended = ask_event_polarity(d, f)) return ended;
  if (InputEnded ended = ask_ampmin(d, f)) return ended;
  if (InputEnded ended = ask_event_frequency(d, f)) return ended;
  return ask_trial_values(d, f);
}

// Called only for sinusoid picking, after the picking settings.
InputEnded ask_thickness_settings(Dialogue& d, ParameterDraft& f) {
  if (InputEnded ended = ask_thickness_and_cutoffs(d, f)) return ended;
  return ask_largest_apparent_thickness(d, f);
}

}  // namespace corvanta
