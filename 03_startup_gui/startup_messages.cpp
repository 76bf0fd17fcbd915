/*
 * Builds the title and text of every message box the start-up window shows, as MessageText pairs
 * that the window hands to the kit's message box. Texts of several lines go through lines, and the
 * two remember-warnings share write_access, differing only in the run mode and in what is
 * remembered. Paths and folders passed in are put into the text unchanged.
 */
#include "03_startup_gui/startup_messages.h"

#include <initializer_list>

namespace corvanta::startup {

namespace {

// Joins the parts with '\n' between them and none at the end; an empty part gives a blank line, so
// {"a", "", "b"} becomes "a\n\nb".
std::string lines(std::initializer_list<std::string> parts) {
  std::string text;
  bool first = true;
  for (const std::string& p : parts) {
    if (!first) text += '\n';
    text += p;
    first = false;
  }
  return text;
}

// With mode "INTERACTIVE" and what "working directory", the first line ends "running in
// INTERACTIVE) -" and the last reads "working directory to be remembered for the next run."
MessageText write_access(const std::string& mode, const std::string& file, const std::string& what) {
  return {"Error writing to file in Programs directory",
          lines({"WARNING ONLY (this will not stop Corvanta from running in " + mode + ") -", "",
                 "Unable to get write access to file", file, "",
                 "You need write access to this file if you want the last-used",
                 what + " to be remembered for the next run."})};
}

}  // namespace

MessageText small_screen_message() {
  return {"Wuvo : Screen resolution less than 800 x 600",
          lines({"Designed for 800 x 600 screen or better.", "Your screen is less than this.",
                 "Continuing, but you may have problems getting to some fields."})};
}

MessageText install_folder_missing_message(const std::string& install_dir) {
  return {"Corvanta program folder not found",
          lines({"Cannot find the directory \"" + install_dir + "\".",
                 "Have you installed the Corvanta setup?"})};
}

MessageText remembered_file_access_message(const std::string& remembered_file) {
  return {"Error accessing Programs directory",
          lines({"WARNING ONLY (this will not stop Corvanta from running) -", "",
                 "Unable to get read &/or write access to file", remembered_file, "",
                 "You need write access to this file if you want the last-used",
                 "working directory to be remembered for the next run."})};
}

MessageText interactive_remember_message(const std::string& remembered_file) {
  return write_access("INTERACTIVE", remembered_file, "working directory");
}

MessageText batch_remember_message(const std::string& remembered_file) {
  return write_access("BATCH", remembered_file, "LST file directory");
}

MessageText no_folder_message() {
  return {"Directory not specified", "Define your working directory first."};
}

MessageText no_list_file_message() {
  return {"File not specified",
          "Define your file containing the list of Scan and Parameter files first."};
}

MessageText folder_not_found_message(const std::string& folder) {
  return {"Directory not found",
          lines({"Cannot find the directory \"" + folder + "\".",
                 "Browse for your working directory, or type the path of an existing one."})};
}

MessageText list_file_not_found_message(const std::string& file) {
  return {"File not found",
          lines({"Cannot find the file \"" + file + "\".",
                 "Browse for the LIST file, or type the path of an existing one."})};
}

// Each place follows the heading on its own line, in the given order; with no places the text is
// the heading alone.
MessageText driver_missing_message(const std::vector<std::string>& places) {
  std::string text = "Cannot find the console driver. Looked for:";
  for (const std::string& place : places) text += "\n" + place;
  return {"Corvanta100 not found", text};
}

}  // namespace corvanta::startup
