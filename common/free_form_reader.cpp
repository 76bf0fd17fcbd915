#include "common/free_form_reader.h"

#include <charconv>
#include <cmath>
#include <string>

namespace corvanta {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Brings a Fortran real into the form from_chars takes: no '+', 'e' for 'D'.
bool normalise_real(std::string_view text, std::string& out) {
  out.clear();
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  bool digit = false;
  for (char c : text) {
    if (c == 'd' || c == 'D' || c == 'E') c = 'e';
    if (c >= '0' && c <= '9') digit = true;
    out += c;
  }
  return digit;
}

template <class Real>
bool parse_real_impl(std::string_view text, Real& value) {
  std::string s;
  if (!normalise_real(text, s)) return false;
  Real v{};
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow saturates to infinity, underflow to zero, as a real read does.
    const bool neg = !s.empty() && s.front() == '-';
    const auto e = s.find('e');
    const bool big = e == std::string::npos || s[e + 1] != '-';
    v = big ? (neg ? -INFINITY : INFINITY) : (neg ? -0.0 : 0.0);
  } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
    return false;
  }
  value = v;
  return true;
}

}  // namespace

bool parse_int32(std::string_view text, int32_t& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  int32_t v = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  value = v;
  return true;
}

bool parse_real(std::string_view text, float& value) { return parse_real_impl(text, value); }
bool parse_real(std::string_view text, double& value) { return parse_real_impl(text, value); }

bool FreeFormReader::next_record(std::string& record) {
  if (!std::getline(in_, record)) return false;
  if (!record.empty() && record.back() == '\r') record.pop_back();
  ++record_number_;
  return true;
}

void FreeFormReader::start_read() {
  // Every read begins with a fresh record.
  have_record_ = false;
  slashed_ = false;
}

FreeFormReader::Item FreeFormReader::next_item(std::string& value) {
  for (;;) {
    while (pos_ < record_.size() && is_blank(record_[pos_])) ++pos_;
    if (pos_ >= record_.size()) {
      expect_separator_ = false;
      return Item::EndOfRecord;
    }
    const char c = record_[pos_];
    if (c == ',') {
      ++pos_;
      if (expect_separator_) {
        expect_separator_ = false;
        continue;
      }
      return Item::Null;
    }
    if (c == '/') return Item::Slash;
    value.clear();
    if (c == '\'' || c == '"') {
      ++pos_;
      while (pos_ < record_.size()) {
        if (record_[pos_] == c) {
          if (pos_ + 1 < record_.size() && record_[pos_ + 1] == c) {
            value += c;
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        value += record_[pos_++];
      }
    } else {
      while (pos_ < record_.size() && !is_blank(record_[pos_]) && record_[pos_] != ',' &&
             record_[pos_] != '/')
        value += record_[pos_++];
    }
    expect_separator_ = true;
    return Item::Value;
  }
}

ReadStatus FreeFormReader::read_one(Target target) {
  if (slashed_) return ReadStatus::Ok;
  std::string value;
  for (;;) {
    if (!have_record_) {
      if (!next_record(record_)) return ReadStatus::EndOfFile;
      pos_ = 0;
      expect_separator_ = false;
      have_record_ = true;
    }
    switch (next_item(value)) {
      case Item::EndOfRecord:
        have_record_ = false;
        continue;
      case Item::Slash:
        slashed_ = true;
        return ReadStatus::Ok;
      case Item::Null:
        return ReadStatus::Ok;
      case Item::Value:
        break;
    }
    break;
  }
  const bool ok = std::visit(
      [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, std::string>) {
          *p = value;
          return true;
        } else if constexpr (std::is_same_v<T, int32_t>) {
          return parse_int32(value, *p);
        } else {
          return parse_real(value, *p);
        }
      },
      target);
  return ok ? ReadStatus::Ok : ReadStatus::BadValue;
}

}  // namespace corvanta
