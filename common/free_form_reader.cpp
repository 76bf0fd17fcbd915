/*
 * Parses free-form input records into typed values. read() calls start_read and then read_one for
 * each target. read_one fetches records as needed, asks next_item for the next value, null or
 * slash, and converts the text with parse_int32 or parse_real. read_record_values instead takes
 * one record whole. The cursor state (record_, pos_, expect_separator_) persists between reads,
 * while start_read clears the per-read state so each read starts on a fresh record. step_back_
 * lets the next read reuse record_ without touching the stream.
 */
#include "common/free_form_reader.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <string>

namespace corvanta {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Brings a Fortran real into the form from_chars takes: no '+', 'e' for 'D'.
bool normalise_real(std::string_view text, std::string& out) {
  out.clear();
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // A lone "+" or an empty text is no number.
  if (text.empty()) return false;
  bool digit = false;
  for (char c : text) {
    if (c == 'd' || c == 'D' || c == 'E') c = 'e';
    if (c >= '0' && c <= '9') digit = true;
    out += c;
  }
  // Lowercase 'd' also becomes 'e'. A text with no digit, such as "." or "-", returns false.
  return digit;
}

// Powers of ten that are exact in each type: up to 1e10 in float, 1e22 in double.
template <class Real>
struct ExactPowers;
template <>
struct ExactPowers<float> {
  static constexpr int kMax = 10;
  static constexpr uint64_t kMaxMantissa = uint64_t{1} << 24;
  static constexpr float kPow[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
};
template <>
struct ExactPowers<double> {
  static constexpr int kMax = 22;
  static constexpr uint64_t kMaxMantissa = uint64_t{1} << 53;
  static constexpr double kPow[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
};

// Plain decimals ("-123.456", "200"), by far the most common form in image
// exports. When the digits and the power of ten are both exact in the type,
// one division rounds correctly; whole numbers convert exactly from their
// integer value. Anything else is left to the general conversion.
template <class Real>
bool parse_plain_decimal(std::string_view text, Real& value) {
  using P = ExactPowers<Real>;
  size_t i = text.empty() || text.front() != '-' ? 0 : 1;
  const bool negative = i == 1;
  uint64_t m = 0;
  int digits = 0;
  int decimals = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
    m = m * 10 + static_cast<uint64_t>(text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits, ++decimals)
      m = m * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  // Rejects leftover characters, no digits, or more than 18 digits, which keeps m below 10^18 and
  // so within int64_t. For example, "-12.5" gives m = 125 and decimals = 1, so the value is -(125
  // / 10).
  if (i != text.size() || digits == 0 || digits > 18) return false;
  Real v;
  if (decimals == 0) {
    v = static_cast<Real>(static_cast<int64_t>(m));
  } else if (m <= P::kMaxMantissa && decimals <= P::kMax) {
    v = static_cast<Real>(m) / P::kPow[decimals];
  } else {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

template <class Real>
bool parse_real_impl(std::string_view text, Real& value) {
  if (parse_plain_decimal(text, value)) return true;
  // Other decimal forms that from_chars takes as they stand, without a copy.
  const size_t lead = !text.empty() && text.front() == '-' ? 1 : 0;
  const char c = lead < text.size() ? text[lead] : '\0';
  // A digit or point after an optional minus, as in "1.5e3", can go to from_chars directly. Texts
  // with a '+' or a 'D' exponent fail here and are normalised below.
  if ((c >= '0' && c <= '9') || c == '.') {
    Real v{};
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec == std::errc() && res.ptr == text.data() + text.size()) {
      value = v;
      return true;
    }
  }
  std::string s;
  if (!normalise_real(text, s)) return false;
  Real v{};
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow saturates to infinity, underflow to zero, as a real read does.
    const bool neg = !s.empty() && s.front() == '-';
    const auto e = s.find('e');
    // The exponent's sign tells overflow from underflow: "1e50" saturates to infinity and "1e-50"
    // to zero. With no exponent, only overflow is possible.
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
  // The whole text must be the integer. An out-of-range or malformed text returns false with value
  // unchanged.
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
  null_seen_ = false;
  first_record_ = 0;
  values_on_first_ = 0;
}

bool FreeFormReader::read_record_values(std::vector<std::optional<std::string>>& values) {
  start_read();
  values.clear();
  // After step_back the record in record_ is taken again instead of a new one.
  if (step_back_) {
    step_back_ = false;
  } else if (!next_record(record_)) {
    return false;
  }
  pos_ = 0;
  expect_separator_ = false;
  std::string value;
  for (;;) {
    const Item item = next_item(value, true);
    if (item == Item::EndOfRecord) break;
    if (item == Item::Null) {
      null_seen_ = true;
      values.emplace_back();
    } else {
      values.emplace_back(value);
    }
  }
  // The record's number and its value count feed first_record_number and values_on_first_record.
  first_record_ = record_number_;
  values_on_first_ = static_cast<int32_t>(values.size());
  return true;
}

FreeFormReader::Item FreeFormReader::next_item(std::string& value, bool text) {
  for (;;) {
    while (pos_ < record_.size() && is_blank(record_[pos_])) ++pos_;
    // The flag is cleared at the record's end, so a comma opening the next record is a null rather
    // than a separator.
    if (pos_ >= record_.size()) {
      expect_separator_ = false;
      return Item::EndOfRecord;
    }
    const char c = record_[pos_];
    if (c == ',') {
      ++pos_;
      // A comma right after a value only separates it. A comma with no value before it, such as
      // the second one in "1,,2" or a leading one, is a null.
      if (expect_separator_) {
        expect_separator_ = false;
        continue;
      }
      return Item::Null;
    }
    // In text mode a slash belongs to the value, so "a/b" reads whole.
    if (c == '/' && !text) return Item::Slash;
    value.clear();
    if (c == '\'' || c == '"') {
      ++pos_;
      while (pos_ < record_.size()) {
        if (record_[pos_] == c) {
          // A doubled quote inside a quoted text stands for one quote, so 'it''s' gives it's. An
          // unclosed quote takes the rest of the record.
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
             (text || record_[pos_] != '/'))
        value += record_[pos_++];
    }
    expect_separator_ = true;
    return Item::Value;
  }
}

ReadStatus FreeFormReader::read_one(Target target) {
  // After a slash, every later target of the same read returns Ok unchanged.
  if (slashed_) return ReadStatus::Ok;
  const bool text = std::holds_alternative<std::string*>(target);
  std::string value;
  for (;;) {
    if (!have_record_) {
      if (step_back_) {
        step_back_ = false;  // record_ still holds the record to read again
      } else if (!next_record(record_)) {
        return ReadStatus::EndOfFile;
      }
      pos_ = 0;
      expect_separator_ = false;
      have_record_ = true;
    }
    const Item item = next_item(value, text);
    if (item == Item::EndOfRecord) {
      // An exhausted record makes the loop fetch the next one, which is how values continue across
      // records and blank records are skipped.
      have_record_ = false;
      continue;
    }
    if (item == Item::Slash) {
      slashed_ = true;
      null_seen_ = true;
      return ReadStatus::Ok;
    }
    // Counts values and nulls only on the record where this read found its first one.
    if (first_record_ == 0) first_record_ = record_number_;
    if (record_number_ == first_record_) ++values_on_first_;
    if (item == Item::Null) {
      null_seen_ = true;
      return ReadStatus::Ok;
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
  // Each parser writes its target only on success, so BadValue leaves the target unchanged.
  return ok ? ReadStatus::Ok : ReadStatus::BadValue;
}

}  // namespace corvanta
