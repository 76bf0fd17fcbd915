#include "03_startup_gui/pictures.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>

#include <array>
#include <cmath>

namespace corvanta::startup {

namespace {

// Open folder, 19 x 16: the back of the folder with its tab, the open flap
// slanting in front.
void draw_open_folder(int x, int y) {
  fl_color(fl_rgb_color(224, 176, 64));
  fl_polygon(x + 1, y + 3, x + 7, y + 3, x + 7, y + 14, x + 1, y + 14);
  fl_polygon(x + 1, y + 5, x + 16, y + 5, x + 16, y + 14, x + 1, y + 14);
  fl_color(fl_rgb_color(255, 224, 128));
  fl_polygon(x + 4, y + 8, x + 18, y + 8, x + 15, y + 15, x + 1, y + 15);
  fl_color(FL_BLACK);
  fl_line(x + 1, y + 15, x + 1, y + 3, x + 7, y + 3);
  fl_line(x + 7, y + 3, x + 8, y + 5, x + 16, y + 5);
  fl_line(x + 16, y + 5, x + 16, y + 8);
  fl_loop(x + 4, y + 8, x + 18, y + 8, x + 15, y + 15, x + 1, y + 15);
}

// The word in the largest bold size up to 13 that fits the box.
void draw_word(const char* word, int x, int y, int w, int h) {
  int size = 13;
  fl_font(FL_HELVETICA_BOLD, size);
  while (size > 8 && fl_width(word) > w) fl_font(FL_HELVETICA_BOLD, --size);
  fl_color(FL_BLACK);
  fl_draw(word, x, y, w, h, FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
}

// Green tick and the word Continue, 80 x 33.
void draw_continue(int x, int y) {
  fl_color(fl_rgb_color(0, 160, 0));
  fl_line_style(FL_SOLID | FL_CAP_ROUND | FL_JOIN_ROUND, 4);
  fl_line(x + 4, y + 17, x + 9, y + 24, x + 19, y + 8);
  fl_line_style(0);
  draw_word("Continue", x + 23, y, 57, 33);
}

// Red cross and the word Quit, 57 x 33.
void draw_quit(int x, int y) {
  fl_color(fl_rgb_color(208, 0, 0));
  fl_line_style(FL_SOLID | FL_CAP_ROUND, 4);
  fl_line(x + 6, y + 8, x + 22, y + 24);
  fl_line(x + 22, y + 8, x + 6, y + 24);
  fl_line_style(0);
  draw_word("Quit", x + 28, y, 29, 33);
}

// Stop sign, 32 x 32: a red octagon with a white bar.
void draw_stop_sign(int x, int y) {
  fl_color(fl_rgb_color(200, 0, 0));
  fl_begin_complex_polygon();
  const std::array<int, 16> p{9, 0, 22, 0, 31, 9, 31, 22, 22, 31, 9, 31, 0, 22, 0, 9};
  for (std::size_t i = 0; i < p.size(); i += 2) fl_vertex(x + p[i], y + p[i + 1]);
  fl_end_complex_polygon();
  fl_color(FL_WHITE);
  fl_rectf(x + 6, y + 13, 20, 6);
}

// Warning, 32 x 32: a yellow triangle with an exclamation mark.
void draw_warning(int x, int y) {
  fl_color(fl_rgb_color(255, 208, 0));
  fl_polygon(x + 16, y + 1, x + 31, y + 29, x + 1, y + 29);
  fl_color(FL_BLACK);
  fl_loop(x + 16, y + 1, x + 31, y + 29, x + 1, y + 29);
  fl_rectf(x + 15, y + 10, 3, 11);
  fl_rectf(x + 15, y + 23, 3, 3);
}

}  // namespace

void draw_picture(Picture picture, int x, int y, int w, int h) {
  struct Size {
    int w, h;
  };
  Size size{32, 32};
  if (picture == Picture::OpenFolder) size = {19, 16};
  if (picture == Picture::Continue) size = {80, 33};
  if (picture == Picture::Quit) size = {57, 33};
  const int px = x + (w - size.w) / 2;
  const int py = y + (h - size.h) / 2;
  fl_push_clip(x, y, w, h);
  switch (picture) {
    case Picture::OpenFolder: draw_open_folder(px, py); break;
    case Picture::Continue: draw_continue(px, py); break;
    case Picture::Quit: draw_quit(px, py); break;
    case Picture::StopSign: draw_stop_sign(px, py); break;
    case Picture::Warning: draw_warning(px, py); break;
  }
  fl_pop_clip();
}

const Fl_RGB_Image* application_icon() {
  constexpr int kSize = 32;
  static std::array<unsigned char, kSize * kSize * 3> pixels = [] {
    std::array<unsigned char, kSize * kSize * 3> p{};
    for (int row = 0; row < kSize; ++row) {
      for (int col = 0; col < kSize; ++col) {
        // Amplitude stripes of the hole wall with one dark sinusoid across.
        const double trace = 16.0 + 7.0 * std::sin(2.0 * 3.14159265358979 * col / kSize);
        const double near = std::abs(row - trace);
        const int shade = 170 + ((row / 3) % 2) * 30;
        unsigned char* px = &p[static_cast<std::size_t>((row * kSize + col) * 3)];
        const bool on_trace = near < 1.6;
        px[0] = static_cast<unsigned char>(on_trace ? 60 : shade);
        px[1] = static_cast<unsigned char>(on_trace ? 30 : shade - 40);
        px[2] = static_cast<unsigned char>(on_trace ? 10 : shade - 90);
      }
    }
    return p;
  }();
  static const Fl_RGB_Image icon(pixels.data(), kSize, kSize, 3);
  return &icon;
}

}  // namespace corvanta::startup
