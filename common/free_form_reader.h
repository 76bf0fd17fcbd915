#pragma once
// Free-form (list-directed) input. Each read() starts at the next record and
// takes its values in order, separated by commas or blanks; when the record
// runs out it goes on with the next one, and whatever the record holds beyond
// the values needed is ignored. Blank records are passed over. Texts may be
// quoted with ' or "; an unquoted text ends at the first comma or blank. An
// empty value between two commas leaves its target unchanged, and a slash
// ends the read with the remaining targets unchanged. A slash inside a text is
// an ordinary character, so folder names read whole. Carriage returns count
// as blanks, so files with CRLF line ends read as they do with LF.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvanta {

enum class ReadStatus { Ok, EndOfFile, BadValue };

// Number parsing as the reader does it: leading '+', Fortran 'D' exponents and
// a missing digit before or after the decimal point are accepted; the whole
// text must be the number.
bool parse_int32(std::string_view text, int32_t& value);
bool parse_real(std::string_view text, float& value);
bool parse_real(std::string_view text, double& value);

class FreeFormReader {
 public:
  explicit FreeFormReader(std::istream& in) : in_(in) {}

  template <class... Targets>
  ReadStatus read(Targets&... targets) {
    start_read();
    ReadStatus status = ReadStatus::Ok;
    ((status == ReadStatus::Ok ? void(status = read_one(Target(&targets))) : void()), ...);
    return status;
  }

  // The next raw record, without its line end; false at end of file.
  bool next_record(std::string& record);

  // Every value of the next record, blank or not, as texts (a slash is an
  // ordinary character); an empty value is nothing. For input taken one
  // record at a time, where values never come from the next record. False
  // at end of file.
  bool read_record_values(std::vector<std::optional<std::string>>& values);

  // Makes the next read start again at the beginning of the record on which
  // the last read ended, as a record read twice with different lists.
  void step_back() { step_back_ = true; }

  // Whether the last read met an empty value or a slash, so that some of its
  // targets kept their earlier contents.
  bool null_seen() const { return null_seen_; }

  // Records taken so far (1-based number of the current record).
  int64_t record_number() const { return record_number_; }

  // The record on which the last read found its first value, and how many of
  // its values it took there: a read that ran on into later records names
  // the record its values began on. 0 when it found no value.
  int64_t first_record_number() const { return first_record_; }
  int32_t values_on_first_record() const { return values_on_first_; }

 private:
  using Target = std::variant<int32_t*, float*, double*, std::string*>;
  enum class Item { Value, Null, EndOfRecord, Slash };

  void start_read();
  ReadStatus read_one(Target target);
  Item next_item(std::string& value, bool text);

  std::istream& in_;
  std::string record_;
  size_t pos_ = 0;
  bool have_record_ = false;
  bool expect_separator_ = false;
  bool slashed_ = false;
  bool step_back_ = false;
  bool null_seen_ = false;
  int64_t record_number_ = 0;
  int64_t first_record_ = 0;
  int32_t values_on_first_ = 0;
};

}  // namespace corvanta
