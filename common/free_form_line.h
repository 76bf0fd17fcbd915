#pragma once
// Free-form output: one leading blank, then the items in order. Texts stand as
// they are; integers are written as integers and reals always show a decimal
// point or an exponent, in the shortest form that reads back to the same value.
// Two numbers in a row are kept apart by one blank.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta {

std::string free_form_real(float value);
std::string free_form_real(double value);

// A text written so that a free-form read gives it back whole: as it stands
// when it can, in double quotes (inner quotes doubled) when it is empty or
// holds a blank, tab, comma or quote.
std::string free_form_text(std::string_view text);

class FreeFormLine {
 public:
  FreeFormLine() : text_(" ") {}

  FreeFormLine& operator<<(std::string_view text);
  FreeFormLine& operator<<(const char* text) { return *this << std::string_view(text); }
  FreeFormLine& operator<<(const std::string& text) { return *this << std::string_view(text); }
  FreeFormLine& operator<<(float value) { return number(free_form_real(value)); }
  FreeFormLine& operator<<(double value) { return number(free_form_real(value)); }
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  FreeFormLine& operator<<(T value) { return number(std::to_string(value)); }

  const std::string& str() const { return text_; }

 private:
  FreeFormLine& number(const std::string& digits);
  std::string text_;
  bool last_was_number_ = false;
};

// One free-form line from its items: free_form("NCA=", 16) gives " NCA=16".
template <class... Items>
std::string free_form(const Items&... items) {
  FreeFormLine line;
  ((line << items), ...);
  return line.str();
}

}  // namespace corvanta
