/*
 * Implements StartupKit on FLTK. The dialog is built on the first show_dialog, and its widgets are
 * kept in controls_ under the kit's ids. A button press, Enter in a path field or closing the
 * window each leave one id in pressed_, and next_button runs the event loop until one appears.
 * Field text, the native folder and list-file choosers, message boxes and starting the driver
 * through start_driver_in_terminal are the other requests it serves. Small widget classes draw the
 * pictures, the etched group frames and the grey text of an empty field.
 */
#include "03_startup_gui/fltk_kit.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_draw.H>

#include <cstring>

#include "03_startup_gui/fltk_message_box.h"
#include "03_startup_gui/folder_exists.h"
#include "03_startup_gui/pictures.h"

namespace corvanta::startup {

namespace {

// Dialog units of the layout to pixels.
constexpr double kUnitX = 1.6;
// The y unit is larger than the x unit, so vertical sizes stretch a little more.
constexpr double kUnitY = 1.7;
constexpr int kLabelSize = 12;

// Rounds to the nearest pixel: px(365) = 584.0 + 0.5 gives 584, and py(237) = 402.9 + 0.5 gives
// 403.
int px(int units) { return static_cast<int>(units * kUnitX + 0.5); }
int py(int units) { return static_cast<int>(units * kUnitY + 0.5); }

// A push button showing one of our pictures. Enter presses it when it has
// the focus, as in a dialog.
class PictureButton : public Fl_Button {
 public:
  // `id` is the value button_pressed stores in pressed_ when this button fires.
  PictureButton(int x, int y, int w, int h, int id, Picture picture)
      : Fl_Button(x, y, w, h), id_(id), picture_(picture) {}
  int id() const { return id_; }
  // The picture is inset 2 px inside the button frame. The focus mark is drawn last so the picture
  // cannot cover it.
  void draw() override {
    Fl_Button::draw();
    draw_picture(picture_, x() + 2, y() + 2, w() - 4, h() - 4);
    if (Fl::focus() == this) draw_focus();
  }
  int handle(int event) override {
    // Enter is caught before Fl_Button sees the key, and returning 1 keeps the key from going on
    // to other widgets.
    if (event == FL_KEYBOARD && Fl::focus() == this &&
        (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      do_callback();
      return 1;
    }
    return Fl_Button::handle(event);
  }

 private:
  int id_;
  Picture picture_;
};

// A group box: an etched frame with its title set into the top edge.
class GroupFrame : public Fl_Box {
 public:
  GroupFrame(int x, int y, int w, int h, const char* title) : Fl_Box(x, y, w, h, title) {}
  // The frame starts half a label height down so that the title sits across its top edge. A
  // rectangle in the background colour, 8 px wider than the text, blanks the line behind the
  // title, and the title starts 4 px inside it.
  void draw() override {
    const int mid = y() + kLabelSize / 2;
    fl_draw_box(FL_ENGRAVED_FRAME, x(), mid, w(), h() - (mid - y()), color());
    fl_font(FL_HELVETICA, kLabelSize);
    const int text_w = static_cast<int>(fl_width(label())) + 8;
    fl_color(color());
    fl_rectf(x() + 8, y(), text_w, kLabelSize + 2);
    fl_color(FL_FOREGROUND_COLOR);
    fl_draw(label(), x() + 12, y(), text_w, kLabelSize + 2, FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
  }
};

// The box joins the group being built and is owned by it. Wrapping lets long hints break over the
// height given.
Fl_Box* blue_hint(int x, int y, int w, int h, const char* text) {
  auto* hint = new Fl_Box(x, y, w, h, text);
  hint->labelcolor(fl_rgb_color(0, 0, 255));
  hint->labelsize(kLabelSize);
  hint->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  return hint;
}

// A field for a path, browsed for or typed. While it is empty it says so in
// grey italics, a text that is no path and is not part of its value, so an
// empty field cannot be taken for a chosen one.
class PathField : public Fl_Input {
 public:
  // `continue_id` is the button id that Enter reports. `empty_text` is kept as a pointer, so it
  // must outlive the field; only string literals are passed.
  PathField(int x, int y, int w, int h, int continue_id, const char* empty_text)
      : Fl_Input(x, y, w, h), continue_id_(continue_id), empty_text_(empty_text) {
    textsize(kLabelSize);
    when(FL_WHEN_ENTER_KEY_ALWAYS);  // Enter in the field presses its Continue
  }
  int continue_id() const { return continue_id_; }
  void draw() override {
    Fl_Input::draw();
    // The grey text is drawn only for an empty value, clipped to the inside of the box with a 3 px
    // inset.
    if (size() != 0) return;
    const int bx = x() + Fl::box_dx(box()) + 3;
    const int by = y() + Fl::box_dy(box());
    const int bw = w() - Fl::box_dw(box()) - 6;
    const int bh = h() - Fl::box_dh(box());
    fl_push_clip(bx, by, bw, bh);
    fl_font(FL_HELVETICA_ITALIC, kLabelSize);
    fl_color(fl_rgb_color(128, 128, 128));
    fl_draw(empty_text_, bx, by, bw, bh, FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
    fl_pop_clip();
  }
  int handle(int event) override {
    // The grey text comes and goes whole, not only where the typing drew.
    const bool was_empty = size() == 0;
    const int used = Fl_Input::handle(event);
    if (was_empty != (size() == 0)) redraw();
    return used;
  }

 private:
  int continue_id_;
  const char* empty_text_;
};

// The folder of a path: itself when it ends with '/', else up to its last '/'.
std::string folder_of(const std::string& path) {
  // Examples: "/data/a.LST" gives "/data/", "/data/" stays "/data/", and "a.LST" gives "", which
  // folder_exists rejects.
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::optional<std::string> run_chooser(Fl_Native_File_Chooser& chooser) {
  // Only 0 means something was chosen; an empty filename is treated like Cancel.
  if (chooser.show() != 0) return std::nullopt;  // 1 Cancel, -1 failure
  const char* name = chooser.filename();
  if (name == nullptr || name[0] == '\0') return std::nullopt;
  return std::string(name);
}

}  // namespace

FltkKit::FltkKit(LaunchSettings launch) : launch_(std::move(launch)) {}

FltkKit::~FltkKit() = default;

// controls_ holds raw pointers to children of dialog_, which owns and deletes them. Each id is
// both the map key and, for buttons, the id the button reports.
void FltkKit::build_dialog() {
  Fl_Window::default_icon(application_icon());
  dialog_ = std::make_unique<Fl_Double_Window>(px(365), py(237), "Corvanta startup - Brenholt Geophysics");
  // A window callback replaces FLTK's default hide, so closing the window only records
  // kDialogClosed and leaves hiding to close().
  dialog_->callback(dialog_closed, this);

  controls_[kInteractiveGroup] = new GroupFrame(px(6), py(12), px(354), py(89), "INTERACTIVE processing");
  controls_[kInteractiveHint] =
      blue_hint(px(18), py(25), px(336), py(12), "Browse for your working directory, then click Continue");
  controls_[kInteractiveBrowse] = new PictureButton(px(8), py(41), px(40), py(14), kInteractiveBrowse, Picture::OpenFolder);
  // Enter in this field reports kInteractiveContinue, just as the button would.
  controls_[kWorkDirField] = new PathField(px(50), py(41), px(306), py(14), kInteractiveContinue,
                                           "No directory chosen: browse, or type its path");
  controls_[kInteractiveContinue] = new PictureButton(px(50), py(63), px(56), py(24), kInteractiveContinue, Picture::Continue);

  controls_[kBatchGroup] = new GroupFrame(px(6), py(114), px(354), py(86), "BATCH processing");
  controls_[kBatchHint] = blue_hint(
      px(18), py(122), px(336), py(19),
      "Browse and select the \"LIST\" file containing the list of Scan and Parameter files, then click Continue");
  controls_[kBatchBrowse] = new PictureButton(px(8), py(142), px(40), py(14), kBatchBrowse, Picture::OpenFolder);
  controls_[kListFileField] = new PathField(px(50), py(142), px(306), py(14), kBatchContinue,
                                            "No list file chosen: browse, or type its path");
  controls_[kBatchContinue] = new PictureButton(px(50), py(163), px(56), py(24), kBatchContinue, Picture::Continue);

  controls_[kQuit] = new PictureButton(px(154), py(206), px(56), py(24), kQuit, Picture::Quit);
  // Ends the window's group, so no later widget is added to the dialog.
  dialog_->end();

  // Only PictureButtons get button_pressed, which is what makes its static_cast valid; the two
  // fields get enter_in_field.
  for (const int id : {kInteractiveBrowse, kInteractiveContinue, kBatchBrowse, kBatchContinue, kQuit}) {
    controls_[id]->callback(button_pressed, this);
  }
  for (const int id : {kWorkDirField, kListFileField}) controls_[id]->callback(enter_in_field, this);
}

void FltkKit::button_pressed(Fl_Widget* widget, void* kit) {
  static_cast<FltkKit*>(kit)->pressed_ = static_cast<PictureButton*>(widget)->id();
}

void FltkKit::enter_in_field(Fl_Widget* widget, void* kit) {
  static_cast<FltkKit*>(kit)->pressed_ = static_cast<PathField*>(widget)->continue_id();
}

void FltkKit::dialog_closed(Fl_Widget*, void* kit) { static_cast<FltkKit*>(kit)->pressed_ = kDialogClosed; }

// Builds on first use. An id that is not in controls_ leaves the focus where it is.
void FltkKit::show_dialog(int focus_id) {
  if (!dialog_) build_dialog();
  if (!dialog_->shown()) dialog_->show();
  if (auto it = controls_.find(focus_id); it != controls_.end()) it->second->take_focus();
}

ScreenSize FltkKit::screen_size() {
  // The whole screen, not the work area left between panels.
  int x = 0;
  int y = 0;
  ScreenSize size;
  // Screen 0 in full, panels included.
  Fl::screen_xywh(x, y, size.width, size.height, 0);
  return size;
}

void FltkKit::message_box(BoxIcon icon, const std::string& title, const std::string& message) {
  fltk_message_box(icon, title, message);
}

bool FltkKit::folder_exists(const std::string& folder) { return startup::folder_exists(folder); }

bool FltkKit::file_exists(const std::string& file) { return startup::file_exists(file); }

// The id must name one of the two path fields, since the widget is taken as a PathField. An
// unknown id is ignored. The text is copied with its length, so no terminating zero is needed.
void FltkKit::put_field(int field_id, const std::string& text) {
  if (auto it = controls_.find(field_id); it != controls_.end()) {
    auto* field = static_cast<PathField*>(it->second);
    field->value(text.c_str(), static_cast<int>(text.size()));
    field->redraw();
  }
}

std::string FltkKit::field_text(int field_id) {
  if (auto it = controls_.find(field_id); it != controls_.end()) {
    const auto* field = static_cast<PathField*>(it->second);
    // Built from value and size, so the whole text is kept, embedded zero bytes included. An
    // unknown id gives "".
    return std::string(field->value(), static_cast<std::size_t>(field->size()));
  }
  return {};
}

int FltkKit::next_button() {
  // pressed_ is reset so that an earlier press is not returned twice. The loop also stops when the
  // dialog is hidden or was never built, and kDialogClosed is returned then.
  pressed_ = 0;
  while (pressed_ == 0 && dialog_ && dialog_->shown()) Fl::wait();
  return pressed_ == 0 ? kDialogClosed : pressed_;
}

std::optional<std::string> FltkKit::select_folder(const std::string& start) {
  Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
  chooser.title("Set working directory");
  // The start folder is used only when it exists; otherwise the chooser opens in its own default
  // place.
  if (startup::folder_exists(start)) chooser.directory(start.c_str());
  return run_chooser(chooser);
}

std::optional<std::string> FltkKit::select_list_file(const std::string& start) {
  Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
  chooser.title("Select file containing the list of Scan and Parameter files");
  // Entries are "name<TAB>pattern" separated by newlines.
  chooser.filter("List file\t*.LST\nText files\t*.TXT\nAll files\t*");
  const std::string folder = folder_of(start);
  if (startup::folder_exists(folder)) chooser.directory(folder.c_str());
  return run_chooser(chooser);
}

// On failure a Stop box names the program, the folder and the strerror text of the errno.
void FltkKit::start_driver(const DriverStart& start) {
  const auto failure = start_driver_in_terminal(launch_, start);
  if (!failure) return;
  fltk_message_box(BoxIcon::Stop, "Corvanta100 not started",
                   "Cannot start \"" + failure->program + "\"\nin the directory \"" + start.folder + "\":\n" +
                       std::strerror(failure->error));
}

void FltkKit::close() {
  if (dialog_) dialog_->hide();
  // Handles pending events so that the hide reaches the screen before the caller goes on.
  Fl::check();
}

}  // namespace corvanta::startup
