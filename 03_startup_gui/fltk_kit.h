#pragma once
// The start-up window on FLTK: dialog 101 with its group boxes, blue hints,
// path fields and picture buttons, FLTK's native pickers, our own
// message boxes, and the driver started in a terminal window.

#include <map>
#include <memory>

#include "03_startup_gui/driver_launcher.h"
#include "03_startup_gui/startup_kit.h"

class Fl_Double_Window;
class Fl_Widget;

namespace corvanta::startup {

class FltkKit : public StartupKit {
 public:
  explicit FltkKit(LaunchSettings launch);
  ~FltkKit() override;

  void show_dialog(int focus_id) override;
  ScreenSize screen_size() override;
  void message_box(BoxIcon icon, const std::string& title, const std::string& message) override;
  bool folder_exists(const std::string& folder) override;
  bool file_exists(const std::string& file) override;
  void put_field(int field_id, const std::string& text) override;
  std::string field_text(int field_id) override;
  int next_button() override;
  std::optional<std::string> select_folder(const std::string& start) override;
  std::optional<std::string> select_list_file(const std::string& start) override;
  void start_driver(const DriverStart& start) override;
  void close() override;

 private:
  void build_dialog();
  static void button_pressed(Fl_Widget* widget, void* kit);
  static void enter_in_field(Fl_Widget* widget, void* kit);
  static void dialog_closed(Fl_Widget* widget, void* kit);

  LaunchSettings launch_;
  std::unique_ptr<Fl_Double_Window> dialog_;
  std::map<int, Fl_Widget*> controls_;
  int pressed_ = 0;
};

}  // namespace corvanta::startup
