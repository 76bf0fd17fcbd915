#pragma once
// "PICKS.fil", the temporary file of candidate picks of one picking run:
// records of raw little-endian values, each framed by its byte count before
// and after (u32 n | n bytes | u32 n), so a reader can take a record's leading
// fields and pass on to the next record.
//   record 1 (18 bytes): IDENT (10 characters), IB, WIN_B
//   record 2 (32 bytes): PKPIK, ZTOP, ZBOT, DX, DY, JSS, JFF, NCOL
//   records 3 on (32 bytes each): one PickRecord per candidate

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "common/engine_file_names.h"

namespace corvanta {

struct PicksKind {
  char IDENT[10];  // "#SINUSOID#" or "#BREAKOUT#"
  int32_t IB;
  float WIN_B;
};

struct PicksGrid {
  int32_t PKPIK;
  float ZTOP;
  float ZBOT;
  float DX;
  float DY;
  int32_t JSS;
  int32_t JFF;
  int32_t NCOL;
};
static_assert(sizeof(PicksGrid) == 32);

struct PickRecord {
  float TRIAL;     // trial core angle (deg) or breakout length (m)
  int32_t ICOL;    // grid column
  int32_t IROW;    // grid row
  float SDEV;
  float AMP;
  float CONT;
  int32_t IWIDTH;
  float ROUGH;
};
static_assert(sizeof(PickRecord) == 32);

// Writes records 1 and 2 at the start of the file, discarding what it held.
bool write_picks_header(std::FILE* file, const PicksKind& kind, const PicksGrid& grid);

// Appends whole records. All of them go out in one write, so records from
// different callers never interleave.
bool append_pick_records(std::FILE* file, std::span<const PickRecord> records);

// Reading from the start of the file. Each returns false when the record is
// missing, short or framed wrongly.
bool read_picks_kind(std::FILE* file, PicksKind& kind);   // rewinds, reads record 1
bool read_picks_grid(std::FILE* file, PicksGrid& grid);   // rewinds, reads record 2
// Rewinds and reads every PickRecord after the two header records. At a
// record that cannot be read it stops and returns false, keeping the records
// before it in `records`.
bool read_pick_records(std::FILE* file, std::vector<PickRecord>& records);

}  // namespace corvanta
