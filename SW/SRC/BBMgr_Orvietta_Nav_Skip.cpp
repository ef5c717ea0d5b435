// Orvietta Navigation large blocks (identifier 150).
#include "BBMgr_Orvietta_Nav_Skip.h"

BB_SCHEME_REGISTER(BBMgr_Orvietta_Nav_Skip, 150, "Orvietta Navigation large blocks", "BBMgr_Orvietta_Nav_Skip");

// The table goes back before the line.
BBMgr_Orvietta_Nav_Skip::~BBMgr_Orvietta_Nav_Skip() {
  SpecialBBmarkFree(m_SpecialBBmark_p);
  DtorTrace("BBMgr_Orvietta_Nav_Skip: dtor\n");
}

// The table is built once, before the framework's set-up. Its mark position is a byte of
// an 8-bit bus; no mark layout is defined for 16-bit devices, so they are refused rather
// than scanned for marks in a place they may not have them.
void BBMgr_Orvietta_Nav_Skip::Initialize() {
  if (m_SpecialBBmark_p == nullptr) {
    if (m_dev_word_size != 1) {
      Raise(553, __LINE__, _BBFileName, "Bad block marks of this scheme are defined for 8-bit devices only");
    }
    m_SpecialBBmark_p = SpecialBBmarkNew(kSpecialBBmarkEntries, kSpecialBBmarkEntries - 1, __LINE__, _BBFileName);
    m_SpecialBBmark_p[kMarkByte] = BB_SPMARK_LOW_GOOD;
  }
  BadBlockMgr::Initialize();
}

bool BBMgr_Orvietta_Nav_Skip::HasSpecialBBmark() { return true; }

u16* BBMgr_Orvietta_Nav_Skip::GetSpecialBBmark() { return m_SpecialBBmark_p; }
