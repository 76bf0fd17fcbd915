#pragma once
// A kit that plays a script of button presses and picker answers and records
// what the window did with it. Folders are tested on the real file system.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "03_startup_gui/folder_exists.h"
#include "03_startup_gui/startup_kit.h"

namespace corvanta::startup::testing {

// Text typed into a field just before a button of the script is read (its
// number counting from 1), replacing what the field held.
struct Typing {
  int before_button;
  int field_id;
  std::string text;
};

struct ShownBox {
  BoxIcon icon;
  std::string title;
  std::string message;
};

class ScriptedKit : public StartupKit {
 public:
  // Script. An exhausted button list closes the dialog; nullopt is Cancel.
  ScreenSize screen{1024, 768};
  std::deque<int> buttons;
  std::deque<std::optional<std::string>> folder_answers;
  std::deque<std::optional<std::string>> file_answers;
  std::vector<Typing> typing;
  std::function<void()> while_picking;  // runs while a picker is open

  // Record.
  std::vector<ShownBox> boxes;
  std::map<int, std::string> fields;  // last text of each field
  int focus = 0;
  int buttons_read = 0;
  std::vector<std::string> folder_picker_starts;
  std::vector<std::string> file_picker_starts;
  std::vector<DriverStart> starts;
  bool closed = false;

  std::vector<std::string> box_titles() const {
    std::vector<std::string> titles;
    for (const ShownBox& b : boxes) titles.push_back(b.title);
    return titles;
  }

  void show_dialog(int focus_id) override { focus = focus_id; }
  ScreenSize screen_size() override { return screen; }
  void message_box(BoxIcon icon, const std::string& title, const std::string& message) override {
    boxes.push_back({icon, title, message});
  }
  bool folder_exists(const std::string& folder) override { return startup::folder_exists(folder); }
  bool file_exists(const std::string& file) override { return startup::file_exists(file); }
  void put_field(int field_id, const std::string& text) override { fields[field_id] = text; }
  std::string field_text(int field_id) override { return fields[field_id]; }
  int next_button() override {
    ++buttons_read;
    for (const Typing& t : typing)
      if (t.before_button == buttons_read) fields[t.field_id] = t.text;
    if (buttons.empty()) return kDialogClosed;
    const int id = buttons.front();
    buttons.pop_front();
    return id;
  }
  std::optional<std::string> select_folder(const std::string& start) override {
    folder_picker_starts.push_back(start);
    if (while_picking) while_picking();
    return next_answer(folder_answers);
  }
  std::optional<std::string> select_list_file(const std::string& start) override {
    file_picker_starts.push_back(start);
    if (while_picking) while_picking();
    return next_answer(file_answers);
  }
  void start_driver(const DriverStart& start) override { starts.push_back(start); }
  void close() override { closed = true; }

 private:
  static std::optional<std::string> next_answer(std::deque<std::optional<std::string>>& answers) {
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace corvanta::startup::testing
