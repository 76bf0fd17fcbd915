/*
 * Asks on the console for the parameter file's name until an answer passes the name check, and
 * stops if the input ends before one does.
 */
#include <string>
#include <vector>

#include "driver/console_dialogue.h"
#include "driver/parameter_file.h"

namespace corvanta {

OrStop<std::string> ask_parameter_file_name(std::istream& answers, std::ostream& console,
                                            std::ostream& errors) {
  Dialogue d(answers, console, errors);
  std::string name;
  if (!d.ask({"Enter parameter file name: ", "(If this file does not exist, it will be created)"},
             {"the parameter file name"},
             [&](const Values& a) -> Why {
               // A refused answer leaves `name` unset, and the question comes again.
               if (Why w = name_problem("the parameter file name", a[0])) return w;
               name = a[0];
               return std::nullopt;
             },
             true))
    return end_of_input("the parameter file name");
  return name;
}

}  // namespace corvanta
