// Runs one filter run of the engine on a small generated image (noise with a
// planted sinusoid) and reports the result code; the run listing is left in
// the current folder.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/corvanta17.h"

int main() {
  const int rows = 600, cols = 180, lx = 128;
  ScanRunParams p{};
  p.iSrcNbData = rows;
  p.iSrcNbCol = cols;
  p.iSrcDataOffset = 200;
  // 200 filler rows above the data, matching iSrcDataOffset, and 200 below.
  p.iSrcNbAllocData = rows + 400;
  p.iSrcNbAllocCol = cols;
  p.iDestNbAllocData = rows;
  p.iDestNbAllocCol = lx;
  p.fTopDepth = 1500.0f;
  p.fSmpRate = 0.0025f;
  // 599 intervals: 1500 + 599 * 0.0025 = 1501.4975 m.
  p.fBotDepth = 1500.0f + (rows - 1) * 0.0025f;
  p.fAzRange = 360.0f;
  p.fNullValue = -999.0f;
  p.iSeq = 5;
  p.fWinB = 1.0f;
  p.fDiam = 0.2f;
  p.fTruncVal = 1.0f;
  p.iPkpik = -1;
  p.iTyp = 1;
  p.fWShld = 2.0f;
  // The text is copied without a terminator; the length fields give the size, and the
  // value-initialised record leaves the rest zero.
  std::memcpy(p.szWorkDir, "DUMMY", 5);
  p.iWorkDirLen = 5;
  std::memcpy(p.szPickFile, "PICKS.FIL", 9);
  p.iPickFileLen = 9;

  std::vector<float> src(size_t(p.iSrcNbAllocData) * cols, -999.0f);
  unsigned s = 12345;
  for (int k = 0; k < rows; ++k)
    for (int i = 0; i < cols; ++i) {
      s = s * 1103515245u + 12345u;
      const float noise = float((s >> 16) & 0x7fff) / 32767.0f - 0.5f;
      // The offset in rows: 0.1 m over the 0.0025 m step gives a swing of 40 rows around the
      // middle row, 300.
      const float trace = 0.1f * std::sin(2.0f * 3.1415927f * i / cols) / 0.0025f;
      const float dist = std::fabs(k - (rows / 2 + trace));
      // Cells within 2 rows of the trace get 500 added; data row k is stored at row 200 + k.
      src[size_t(200 + k) * cols + i] = 100.0f * noise + (dist < 2.0f ? 500.0f : 0.0f);
    }
  std::vector<float> dest(size_t(rows) * lx, 0.0f);
  float thick = 0.0f, appmax = 0.04f;
  int32_t ierr = -1;
  CORVANTA17(&p, &thick, &appmax, src.data(), dest.data(), &ierr);
  std::printf("Filter run on a %d x %d generated image: IERR=%d\n", rows, cols, ierr);
  std::printf("Run listing: CORVANTA17.OUT\n");
  // Any non-zero IERR gives exit status 1.
  return ierr == 0 ? 0 : 1;
}
