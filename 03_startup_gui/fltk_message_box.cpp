/*
 * Shows a modal box sized to its message and returns only after OK closes it. The message is
 * measured with the same font PlainText draws with. Width, height and position on screen 0 are
 * derived from that size, and the event loop runs until the window hides. The window is a local
 * object, so it and its child widgets are destroyed on return.
 */
#include "03_startup_gui/fltk_message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "03_startup_gui/pictures.h"

namespace corvanta::startup {

namespace {

constexpr Fl_Font kFont = FL_HELVETICA;
constexpr int kFontSize = 13;

class PlainText : public Fl_Widget {
 public:
  PlainText(int x, int y, int w, int h, const std::string& text) : Fl_Widget(x, y, w, h), text_(text) {}
  void draw() override {
    fl_font(kFont, kFontSize);
    fl_color(FL_FOREGROUND_COLOR);
    fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE, nullptr, 0);
  }

 private:
  std::string text_;
};

class IconBox : public Fl_Widget {
 public:
  IconBox(int x, int y, Picture picture) : Fl_Widget(x, y, 32, 32), picture_(picture) {}
  void draw() override { draw_picture(picture_, x(), y(), w(), h()); }

 private:
  Picture picture_;
};

}  // namespace

void fltk_message_box(BoxIcon icon, const std::string& title, const std::string& message) {
  // The font must be set before fl_measure so that measuring matches drawing. A width of 0
  // measures without wrapping.
  fl_font(kFont, kFontSize);
  int text_w = 0;
  int text_h = 0;
  fl_measure(message.c_str(), text_w, text_h, 0);
  const int margin = 14;
  const int text_x = margin + 32 + margin;
  // Example: text 200 px wide gives 60 + 200 + 14 = 274, so the 300 px minimum applies.
  const int w = std::max(text_x + text_w + margin, 300);
  const int body_h = std::max(text_h, 32);
  // Example: text 30 px high rises to the 32 px icon, so h = 14 + 32 + 14 + 26 + 14 = 100.
  const int h = margin + body_h + margin + 26 + margin;

  // Centred on the screen: without a window manager it would sit in a corner.
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  Fl_Double_Window box(sx + (sw - w) / 2, sy + (sh - h) / 2, w, h);
  box.copy_label(title.c_str());
  // Widgets created here join `box`, which deletes them when it is destroyed.
  new IconBox(margin, margin, icon == BoxIcon::Stop ? Picture::StopSign : Picture::Warning);
  new PlainText(text_x, margin, text_w, text_h, message);
  auto* ok = new Fl_Return_Button((w - 80) / 2, h - margin - 26, 80, 26, "OK");
  // A captureless lambda converts to FLTK's plain callback type. Hiding the window ends the wait
  // loop below.
  ok->callback([](Fl_Widget* b, void*) { b->window()->hide(); });
  box.end();
  box.set_modal();
  box.show();
  ok->take_focus();
  while (box.shown()) Fl::wait();
}

}  // namespace corvanta::startup
