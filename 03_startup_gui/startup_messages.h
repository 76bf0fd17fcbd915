/*
 * Each function builds a new MessageText on every call and shows nothing; the caller picks the
 * box's icon.
 */
#pragma once
// Titles and texts of the start-up window's message boxes.

#include <string>
#include <vector>

namespace corvanta::startup {

struct MessageText {
  std::string title;
  std::string message;  // lines joined by '\n'
};

MessageText small_screen_message();
MessageText install_folder_missing_message(const std::string& install_dir);
MessageText remembered_file_access_message(const std::string& remembered_file);
MessageText interactive_remember_message(const std::string& remembered_file);
MessageText batch_remember_message(const std::string& remembered_file);
MessageText no_folder_message();
MessageText no_list_file_message();
MessageText folder_not_found_message(const std::string& folder);
MessageText list_file_not_found_message(const std::string& file);
// The window passes the same list it searched for the driver.
MessageText driver_missing_message(const std::vector<std::string>& places);

}  // namespace corvanta::startup
