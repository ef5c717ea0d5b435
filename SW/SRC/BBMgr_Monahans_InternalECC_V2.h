// Monahans with InternalECC V2 (identifier 233): the Monahans relocation-table scheme whose
// first "OMAP ECC Block Cnt" blocks (1 by default) carry software ECC and the others the
// device's on-chip ECC. With "Spare area" set, a count above 0 gives the table page the
// six-byte Monahans ECC of 108; a count of 0 or less leaves its room for the on-chip ECC
// as 230 does.
#pragma once

#include "BBMonahansFamily.h"

class BBMgr_Monahans_InternalECC_V2 : public BBMonahansFamily {
 public:
  BB_SCHEME_CLASS(BBMgr_Monahans_InternalECC_V2, BBMonahansFamily);

  /* 37 */ u8 QueryExpOnChipECCState(int blk) override { return blk < m_dwOmapEccBlockCnt ? 0 : 0x0F; }

  s32 m_dwOmapEccBlockCnt = 1;

 protected:
  const char* FileName() const override;
  const char* TraceName() const override { return "BBMgr_Monahans_InternalECC_V2"; }
  void KeysFirstRead() override;
  void TableCodePlace(u8* page) override;
};
