#pragma once
// What the start-up window needs from a windowing kit and from the system:
// the dialog, its fields and buttons, message boxes, the two pickers, the
// folder test and starting the driver. The window's logic sees nothing else,
// so a scripted kit can stand in for the real one in tests.

#include <optional>
#include <string>

namespace corvanta::startup {

// Dialog and control ids.
inline constexpr int kStartupDialog = 101;
inline constexpr int kDialogClosed = 2;  // close box or Escape
inline constexpr int kWorkDirField = 1001;
inline constexpr int kInteractiveBrowse = 1002;
inline constexpr int kBatchContinue = 1003;
inline constexpr int kInteractiveGroup = 1004;
inline constexpr int kBatchGroup = 1005;
inline constexpr int kListFileField = 1007;
inline constexpr int kBatchBrowse = 1008;
inline constexpr int kInteractiveContinue = 1009;
inline constexpr int kInteractiveHint = 1015;
inline constexpr int kBatchHint = 1016;
inline constexpr int kQuit = 2003;

enum class BoxIcon { Stop, Exclamation };

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// One start of the console driver `driver` (an absolute path): it runs in
// `folder` (ending with '/'), with `list_file`, a bare name, as its one
// argument for a batch run.
struct DriverStart {
  std::string folder;
  std::optional<std::string> list_file;
  std::string driver;
  bool operator==(const DriverStart&) const = default;
};

class StartupKit {
 public:
  virtual ~StartupKit() = default;

  // Shows dialog 101 (building it the first time) with the focus on a control.
  virtual void show_dialog(int focus_id) = 0;
  virtual ScreenSize screen_size() = 0;
  // Modal, OK only; the lines of `message` are joined by '\n'.
  virtual void message_box(BoxIcon icon, const std::string& title, const std::string& message) = 0;
  virtual bool folder_exists(const std::string& folder) = 0;
  virtual bool file_exists(const std::string& file) = 0;
  virtual void put_field(int field_id, const std::string& text) = 0;
  // What the field holds now: what was put there, or what the user typed.
  virtual std::string field_text(int field_id) = 0;
  // Blocks until a button of the dialog is pressed and returns its id.
  virtual int next_button() = 0;
  // Folder picker opening at `start`; nothing on Cancel.
  virtual std::optional<std::string> select_folder(const std::string& start) = 0;
  // Picker of an existing list file, opening in the folder of `start`;
  // the full path of the chosen file, nothing on Cancel.
  virtual std::optional<std::string> select_list_file(const std::string& start) = 0;
  // Starts the driver in a new terminal window without waiting for it.
  // Failures are the kit's to report.
  virtual void start_driver(const DriverStart& start) = 0;
  virtual void close() = 0;
};

}  // namespace corvanta::startup
