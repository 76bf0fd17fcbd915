/*
 * Writes the run's parameters to the run listing as name=value lines, followed by one block per
 * class with its limits, cut-offs and three codes. It also writes the banner that heads the run's
 * output in the listing.
 */
#include "engine/picking/record_dump.h"

#include <algorithm>

namespace corvanta {

void write_record_dump(RunListing& out, const ScanRunParams& p) {
  out.ff("iSrcNbData=", p.iSrcNbData, "  iSrcNbCol=", p.iSrcNbCol);
  out.ff("iDestNbData=", p.iDestNbData, "  iDestNbCol=", p.iDestNbCol);
  out.ff("iSrcNbAllocData=", p.iSrcNbAllocData, "  iSrcNbAllocCol=", p.iSrcNbAllocCol);
  out.ff("iDestNbAllocData=", p.iDestNbAllocData, "  iDestNbAllocCol=", p.iDestNbAllocCol);
  out.ff("iSrcDataOffset=", p.iSrcDataOffset, "  iSrcColOffset=", p.iSrcColOffset);
  out.ff("iDestDataOffset=", p.iDestDataOffset, "  iDestColOffset=", p.iDestColOffset);
  out.ff("fNullValue=", p.fNullValue);
  out.ff("fTopDepth=", p.fTopDepth, "  fBotDepth=", p.fBotDepth);
  out.ff("fSmpRate=", p.fSmpRate);
  out.ff("fAzRange=", p.fAzRange);
  out.ff("iSeq=", p.iSeq);
  out.ff("iB=", p.iB);
  out.ff("fWinB=", p.fWinB);
  out.ff("fDiam=", p.fDiam);
  out.ff("iTruncType=", p.iTruncType);
  out.ff("fTruncVal=", p.fTruncVal);
  out.ff("iPkpik=", p.iPkpik);
  out.ff("fCaMin=", p.fCaMin);
  out.ff("fCaMax=", p.fCaMax);
  out.ff("fCaInc=", p.fCaInc);
  out.ff("iInd=", p.iInd);
  out.ff("iTyp=", p.iTyp);
  out.ff("fWHead=", p.fWHead);
  out.ff("fWShld=", p.fWShld);
  out.ff("fAmpMin=", p.fAmpMin);
  out.ff("fDct=", p.fDct);
  out.ff("fDen=", p.fDen);
  out.ff("iRoi=", p.iRoi);
  out.ff("nClass=", p.nClass);
  // The clamp means a negative nClass prints no class block, and one above kMaxClasses stops at
  // the last entry of p.classes.
  const int classes = std::clamp(p.nClass, 0, kMaxClasses);
  for (int L = 1; L <= classes; ++L) {
    const ScanClassEntry& c = p.classes[L - 1];
    out.ff("L=", L, "  CAMIN(L)=", c.CAMIN);
    out.ff("         CAMAX(L)=", c.CAMAX);
    out.ff("         STRONG_CO(L)=", c.STRONG_CO);
    out.ff("         INTERM_CO(L)=", c.INTERM_CO);
    // Three KCLASS codes per class, with K counted from 1 as in the printed names.
    for (int K = 1; K <= 3; ++K) out.ff("K=", K, " KCLASS(L,K)=", c.KCLASS[K - 1]);
  }
}

void write_banner(RunListing& out) {
  // The banner line sits between two blank lines before it and an empty and a blank line after it.
  out.blank();
  out.blank();
  out.ff("*************** CORVANTA100 ***************");
  out.empty();
  out.blank();
}

}  // namespace corvanta
