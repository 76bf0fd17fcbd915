#pragma once
// Where event ranking delivers the events it accepts, in order of
// acceptance: without classes they are the rows of DestImage; with classes
// they are rows of the picks list, kept for the class ranking and appended
// to "TEMP.WAR" as they come.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "engine/modules/engine_state.h"

namespace corvanta {

struct SinusoidEvent {
  float depth;      // m
  float azimuth;    // of the deepest point, degrees
  float dip;        // degrees
  float aperture;   // m
  float amp, sdev, cont, rough;
};

struct BreakoutEvent {
  float depth;    // m
  float azimuth;  // degrees
  float length;   // m
  float amp;      // signed, as picked
};

class AcceptedEvents {
 public:
  // `count` follows the events delivered; max_rows is what DestImage can
  // take without classes.
  AcceptedEvents(int32_t nClass, std::span<float> DestImage, int32_t NDESTCOL, int32_t max_rows,
                 std::FILE* temp_war, int32_t& count)
      : nClass_(nClass), DestImage_(DestImage), NDESTCOL_(NDESTCOL), max_rows_(max_rows),
        temp_war_(temp_war), count_(count) {}

  // False, with code 45 raised, when DestImage has no row for one more.
  bool room(RunListing& listing, int32_t& IERR) const;
  void add(const SinusoidEvent& e);
  void add(const BreakoutEvent& e);

  // The picks list's rows, with classes.
  std::span<const std::string> list_rows() const { return list_rows_; }

 private:
  void write_row(std::initializer_list<float> values);
  void append_list_row(std::string row);

  int32_t nClass_;
  std::span<float> DestImage_;
  int32_t NDESTCOL_;
  int32_t max_rows_;
  std::FILE* temp_war_;
  int32_t& count_;
  std::vector<std::string> list_rows_;
};

}  // namespace corvanta
