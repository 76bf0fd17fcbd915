#pragma once
// The items of one free-form record, taken in order: values separated by a
// comma or blanks, where a comma right after a value is only its separator
// and every further comma encloses an empty item. So "1,,3" holds 1, an
// empty item and 3, while "1,2,3," holds three values: a trailing comma adds
// nothing. Unlike a free-form read, items never run on into the next record.

#include <string_view>

namespace corvanta {

class RecordItems {
 public:
  explicit RecordItems(std::string_view record) : record_(record) {}

  // The next item (empty for an empty item); false at the end of the record.
  bool next(std::string_view& item) {
    for (;;) {
      while (pos_ < record_.size() && is_blank(record_[pos_])) ++pos_;
      if (pos_ >= record_.size()) return false;
      if (record_[pos_] == ',') {
        ++pos_;
        if (after_value_) {
          after_value_ = false;
          continue;
        }
        item = {};
        return true;
      }
      const size_t start = pos_;
      while (pos_ < record_.size() && record_[pos_] != ',' && !is_blank(record_[pos_])) ++pos_;
      item = record_.substr(start, pos_ - start);
      after_value_ = true;
      return true;
    }
  }

 private:
  static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

  std::string_view record_;
  size_t pos_ = 0;
  bool after_value_ = false;
};

}  // namespace corvanta
