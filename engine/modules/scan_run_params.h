#pragma once
// The run-parameter record handed from the driver to the engine by reference.
// Its layout is a fixed interface between two programs: 32-bit fields and two
// 260-character texts without gaps, 1,244 bytes in all, little-endian. The
// texts are not terminated; their length fields say how much is in use.

#include <cstddef>
#include <cstdint>

struct ScanClassEntry {
  float CAMIN;         // lower class limit: core angle (deg) or breakout length (m)
  float CAMAX;         // upper class limit, same unit
  float STRONG_CO;     // cut-off of the strongest code
  float INTERM_CO;     // cut-off of the intermediate code
  int32_t KCLASS[3];   // codes: strongest, intermediate, remaining
};

struct ScanRunParams {
  int32_t iSrcNbAllocData;   // rows allocated in SrcImage
  int32_t iSrcNbAllocCol;    // values per SrcImage row (row stride)
  int32_t iDestNbAllocData;  // rows allocated in DestImage
  int32_t iDestNbAllocCol;   // values per DestImage row
  int32_t iSrcNbData;        // data rows (depth samples)
  int32_t iSrcNbCol;         // data columns (azimuth samples)
  int32_t iDestNbData;       // out: result rows
  int32_t iDestNbCol;        // out: values per result row
  int32_t iSrcDataOffset;    // filler rows above the data
  int32_t iSrcColOffset;
  int32_t iDestDataOffset;
  int32_t iDestColOffset;
  float fTopDepth;           // m
  float fBotDepth;           // m
  float fSmpRate;            // depth step, m
  float fAzRange;            // deg
  float fNullValue;
  int32_t iSeq;              // run code
  int32_t iB;
  float fWinB;
  float fDiam;               // borehole diameter, m
  int32_t iTruncType;
  float fTruncVal;
  int32_t iPkpik;            // event polarity, 1 or -1
  float fCaMin;
  float fCaMax;
  float fCaInc;
  float fBoLenMin;           // breakout: smallest length; filter: shoulder wavelength
  float fBoLenMax;           // breakout: largest length; filter: cut-off wavelength
  float fBoLenInc;
  int32_t iInd;
  int32_t iTyp;
  float fWHead;              // strike filter: strike angle, deg
  float fWShld;              // strike filter: half-amplitude strike, deg
  char szWorkDir[260];
  int32_t iWorkDirLen;
  char szPickFile[260];
  int32_t iPickFileLen;
  float fAmpMin;
  float fDct;
  float fDen;
  int32_t iRoi;
  int32_t nClass;
  ScanClassEntry classes[20];
};

inline constexpr int kMaxClasses = 20;
inline constexpr int kRecordTextLength = 260;

static_assert(sizeof(ScanClassEntry) == 28);
static_assert(sizeof(ScanRunParams) == 1244);
static_assert(offsetof(ScanRunParams, iSrcNbAllocData) == 0);
static_assert(offsetof(ScanRunParams, iSrcNbAllocCol) == 4);
static_assert(offsetof(ScanRunParams, iDestNbAllocData) == 8);
static_assert(offsetof(ScanRunParams, iDestNbAllocCol) == 12);
static_assert(offsetof(ScanRunParams, iSrcNbData) == 16);
static_assert(offsetof(ScanRunParams, iSrcNbCol) == 20);
static_assert(offsetof(ScanRunParams, iDestNbData) == 24);
static_assert(offsetof(ScanRunParams, iDestNbCol) == 28);
static_assert(offsetof(ScanRunParams, iSrcDataOffset) == 32);
static_assert(offsetof(ScanRunParams, iSrcColOffset) == 36);
static_assert(offsetof(ScanRunParams, iDestDataOffset) == 40);
static_assert(offsetof(ScanRunParams, iDestColOffset) == 44);
static_assert(offsetof(ScanRunParams, fTopDepth) == 48);
static_assert(offsetof(ScanRunParams, fBotDepth) == 52);
static_assert(offsetof(ScanRunParams, fSmpRate) == 56);
static_assert(offsetof(ScanRunParams, fAzRange) == 60);
static_assert(offsetof(ScanRunParams, fNullValue) == 64);
static_assert(offsetof(ScanRunParams, iSeq) == 68);
static_assert(offsetof(ScanRunParams, iB) == 72);
static_assert(offsetof(ScanRunParams, fWinB) == 76);
static_assert(offsetof(ScanRunParams, fDiam) == 80);
static_assert(offsetof(ScanRunParams, iTruncType) == 84);
static_assert(offsetof(ScanRunParams, fTruncVal) == 88);
static_assert(offsetof(ScanRunParams, iPkpik) == 92);
static_assert(offsetof(ScanRunParams, fCaMin) == 96);
static_assert(offsetof(ScanRunParams, fCaMax) == 100);
static_assert(offsetof(ScanRunParams, fCaInc) == 104);
static_assert(offsetof(ScanRunParams, fBoLenMin) == 108);
static_assert(offsetof(ScanRunParams, fBoLenMax) == 112);
static_assert(offsetof(ScanRunParams, fBoLenInc) == 116);
static_assert(offsetof(ScanRunParams, iInd) == 120);
static_assert(offsetof(ScanRunParams, iTyp) == 124);
static_assert(offsetof(ScanRunParams, fWHead) == 128);
static_assert(offsetof(ScanRunParams, fWShld) == 132);
static_assert(offsetof(ScanRunParams, szWorkDir) == 136);
static_assert(offsetof(ScanRunParams, iWorkDirLen) == 396);
static_assert(offsetof(ScanRunParams, szPickFile) == 400);
static_assert(offsetof(ScanRunParams, iPickFileLen) == 660);
static_assert(offsetof(ScanRunParams, fAmpMin) == 664);
static_assert(offsetof(ScanRunParams, fDct) == 668);
static_assert(offsetof(ScanRunParams, fDen) == 672);
static_assert(offsetof(ScanRunParams, iRoi) == 676);
static_assert(offsetof(ScanRunParams, nClass) == 680);
static_assert(offsetof(ScanRunParams, classes) == 684);
static_assert(offsetof(ScanClassEntry, STRONG_CO) == 8);
static_assert(offsetof(ScanClassEntry, INTERM_CO) == 12);
static_assert(offsetof(ScanClassEntry, KCLASS) == 16);
