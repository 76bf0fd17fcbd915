#pragma once

#include <string>

#include "03_startup_gui/startup_kit.h"

namespace corvanta::startup {

// A modal box with an icon, the message and one OK button. The text is drawn
// as it stands: an '@' in a folder name is no FLTK symbol here.
void fltk_message_box(BoxIcon icon, const std::string& title, const std::string& message);

}  // namespace corvanta::startup
