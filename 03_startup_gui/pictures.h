#pragma once
// The window's pictures, drawn in code with FLTK's drawing calls.

class Fl_RGB_Image;

namespace corvanta::startup {

enum class Picture { OpenFolder, Continue, Quit, StopSign, Warning };

// Draws the picture centred in the given box of the current window.
void draw_picture(Picture picture, int x, int y, int w, int h);

// A small borehole image crossed by a sinusoid, for the window manager.
const Fl_RGB_Image* application_icon();

}  // namespace corvanta::startup
