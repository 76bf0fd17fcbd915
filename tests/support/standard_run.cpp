/*
 * Builds the standard run record. The constructor fills ScanRunParams with the fixed geometry and
 * the values for the run code, fills the source image with the null value and sizes the
 * destination through set_dest. data maps 1-based column and row onto the row-major source past
 * the filler rows. fill_noise writes through data, so the filler rows keep the null value.
 */
#include "tests/support/standard_run.h"

#include <algorithm>
#include <cstring>

namespace corvanta::testing {

// The field is zeroed first, so shorter text is zero-terminated; text of 260 or more characters is
// cut to exactly 260 with no terminator, and length records the count copied.
void set_record_text(char (&field)[260], int32_t& length, const std::string& text) {
  std::memset(field, 0, sizeof field);
  const size_t n = std::min(text.size(), sizeof field);
  std::memcpy(field, text.data(), n);
  length = static_cast<int32_t>(n);
}

StandardRun::StandardRun(int32_t iseq, int32_t data_rows, int32_t cols, int32_t filter_cols,
                         int32_t pick_rows) {
  ScanRunParams& p = params;
  p.iSrcNbData = data_rows;
  p.iSrcNbCol = cols;
  p.iSrcDataOffset = 200;
  // 200 filler rows above the data (the offset) and 200 below.
  p.iSrcNbAllocData = data_rows + 400;
  // Rows are as wide as the wider of image and filter, so when filter_cols exceeds cols the extra
  // columns of each row stay null.
  p.iSrcNbAllocCol = std::max(cols, filter_cols);
  p.fTopDepth = 1000.0f;
  p.fSmpRate = 0.0025f;
  // For 401 rows: 1000 + 400 * 0.0025 = 1001 m.
  p.fBotDepth = 1000.0f + static_cast<float>(data_rows - 1) * 0.0025f;
  p.fAzRange = 360.0f;
  p.fNullValue = -999.0f;
  p.iSeq = iseq;
  p.iB = 0;
  p.fWinB = 1.0f;
  p.fDiam = 0.2f;
  p.iTruncType = 0;
  p.fTruncVal = 1.0f;
  p.iPkpik = -1;
  p.iInd = 0;
  p.iTyp = 1;
  p.fWHead = 0.0f;
  p.fWShld = 2.0f;
  set_record_text(p.szWorkDir, p.iWorkDirLen, "DUMMY");
  set_record_text(p.szPickFile, p.iPickFileLen, "PICKS.FIL");
  p.nClass = 1;
  p.classes[0] = ScanClassEntry{10.0f, 90.0f, 10.0f, 30.0f, {1, 2, 4}};
  // Only run codes 1 and -1 get search ranges; other codes keep the zeros of the value-initialised
  // record. For -1 the class limits are narrowed to the same 0.1 to 0.5 range.
  if (iseq == 1) {
    p.fCaMin = 10.0f;
    p.fCaMax = 90.0f;
    p.fCaInc = 5.0f;
    p.fAmpMin = 5.0f;
    p.fDen = 10.0f;
    p.fDct = 1.732f;
    p.iRoi = 10;
  } else if (iseq == -1) {
    p.fBoLenMin = 0.1f;
    p.fBoLenMax = 0.5f;
    p.fBoLenInc = 0.1f;
    p.fAmpMin = 5.0f;
    p.fDen = 10.0f;
    p.iRoi = 5;
    p.classes[0].CAMIN = 0.1f;
    p.classes[0].CAMAX = 0.5f;
  }
  src.assign(size_t(p.iSrcNbAllocData) * size_t(p.iSrcNbAllocCol), -999.0f);
  // Codes 3 and above get one destination row per data row; every other code gets 9 values per
  // pick row.
  if (iseq >= 3)
    set_dest(data_rows, filter_cols);
  else
    set_dest(pick_rows, 9);
}

float& StandardRun::data(int32_t col, int32_t row) {
  // Row 1 with offset 200 lands on stored row 200, and column 1 on index 0 of that row.
  const size_t k = size_t(params.iSrcDataOffset + row - 1);
  return src[k * size_t(params.iSrcNbAllocCol) + size_t(col - 1)];
}

void StandardRun::fill_noise(uint64_t seed, float amplitude) {
  uint64_t s = seed;
  for (int32_t row = 1; row <= params.iSrcNbData; ++row)
    for (int32_t col = 1; col <= params.iSrcNbCol; ++col) {
      // splitmix64: the same sequence on every platform.
      s += 0x9e3779b97f4a7c15ull;
      uint64_t z = s;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
      z ^= z >> 31;
      // The top 24 bits over 2^24 give u in [0, 1), exact in float, so the value lies in
      // [-amplitude, amplitude).
      const float u = static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
      data(col, row) = amplitude * (2.0f * u - 1.0f);
    }
}

// Zeroes the contents and changes no other part of the record.
void StandardRun::set_dest(int32_t rows, int32_t cols) {
  params.iDestNbAllocData = rows;
  params.iDestNbAllocCol = cols;
  dest.assign(size_t(rows) * size_t(cols), 0.0f);
}

}  // namespace corvanta::testing
