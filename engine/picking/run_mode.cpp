/*
 * Turns the run code ISEQ into the text that heads the listing and into the RunMode settings for
 * one run, and writes the filter decode lines to the listing. Every mode starts with background
 * option 2 and a 1 m window, and only code -1 changes that. Each case then fills only the fields
 * its mode reads.
 */
#include "engine/picking/run_mode.h"

#include "common/arctan.h"

namespace corvanta {

// Codes 1 and -1 share the pre-processing title, and every code from 3 up shares the filter title.
// Zero and codes below -1 get null.
const char* run_title(int32_t iseq) {
  if (iseq == 1 || iseq == -1) return "Begin pre-processing ...";
  if (iseq == 2) return "Event ranking only:";
  if (iseq >= 3) return "Filter scan only:";
  return nullptr;
}

const char* run_title_underline(int32_t iseq) {
  if (iseq == 1 || iseq == -1) return "--------------------";
  if (iseq == 2) return "------------------";
  if (iseq >= 3) return "----------------";
  return nullptr;
}

RunMode decode_run_code(const ScanRunParams& p, RunListing& listing) {
  RunMode m;
  m.IB = 2;
  m.WIN_B = 1.0f;
  switch (p.iSeq) {
    case 1:
      m.CA_MIN = p.fCaMin;
      m.CA_MAX = p.fCaMax;
      m.CA_INC = p.fCaInc;
      break;
    case -1:
      m.IB = 4;
      m.WIN_B = 0.3926991f * p.fDiam;  // one eighth of the circumference
      m.CA_MIN = p.fBoLenMin;
      m.CA_MAX = p.fBoLenMax;
      m.CA_INC = p.fBoLenInc;
      break;
    case 3:
      m.IND = 1;
      m.ITYP = 5;
      m.STRIKE = 0.0f;
      m.HASTR = 2.0f;
      break;
    case 4:
      m.IND = 2;
      m.ITYP = 0;
      break;
    case 5:
      m.IND = 2;
      m.ITYP = 5;
      m.STRIKE = 0.0f;
      m.HASTR = 2.0f;
      break;
    case 6: {
      m.IND = 1;
      m.ITYP = 5;
      m.STRIKE = 90.0f;
      // If 2*fSmpRate equals fDiam, then arctan(1) gives 45 degrees and HASTR becomes 90 + 2*45 =
      // 180.
      const float a = arctan(2.0f * p.fSmpRate / p.fDiam) * 180.0f / 3.1415927f;
      m.HASTR = 90.0f + 2.0f * a;
      listing.ff("ANGS for unscoring filter=", m.HASTR, " (deg)");
      break;
    }
    default:
      // Codes 7 and up reuse the breakout-length fields as the cut-off and shoulder wavelengths,
      // and the head and shoulder fields as angles. Code 2, zero and codes below -1 keep only the
      // defaults.
      if (p.iSeq >= 7) {
        m.IND = 1;
        m.ITYP = 6;
        m.STRIKE = p.fWHead;
        m.HASTR = p.fWShld;
        m.WHEAD = p.fBoLenMax;
        m.WSHLD = p.fBoLenMin;
        listing.ff("ITYP=", m.ITYP, "  ACTUAL_WH=", m.WHEAD, "  ACTUAL_WS=", m.WSHLD);
        listing.ff("ANGS for unscoring filter=", p.fWShld, " (deg)");
      }
      break;
  }
  return m;
}

}  // namespace corvanta
