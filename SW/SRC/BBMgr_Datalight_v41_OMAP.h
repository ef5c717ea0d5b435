// FlashFX Pro 4.1 with OMAP: the FlashFX Pro 3.0 volume (BBMgr_Datalight_v3.h) whose BMP
// pages carry 0 in spare byte 3 of the byte string (set between the page's pair exchanges
// on a 16-bit device), with the device's on-chip ECC off for the first "OMAP ECC Block
// Cnt" image blocks and on from there.
#pragma once

#include "BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
 public:
  BB_SCHEME_CLASS(BBMgrDatalight_v41_OMAP, BBMgrDatalight_v3);
  BBMgrDatalight_v41_OMAP(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;
  /* 37 */ u8 QueryExpOnChipECCState(int blk) override;

  u16 m_wECCStoreFrom = 2;
  u32 m_dwOMAPECCBlockCnt = 4;

 protected:
  void BmpCodes(int s) override;
};
