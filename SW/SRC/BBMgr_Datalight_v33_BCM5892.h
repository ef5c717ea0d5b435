// FlashFX Pro 3.3 with BCM5892 (identifier 208): Datalight FlashFX Pro 3.3 whose table pages
// carry, for a BCM5892 target, a tag and software ECC in their spare area (in the target's
// byte order: on a 16-bit device the bytes of each pair exchanged):
//   512-byte main area:  bytes 0-3 42 64 D9 12, byte 4 0x0F; tag length L = 8
//   2048-byte main area: byte 1 0x0F, bytes 2-5 42 64 D9 12; L = 32
//   from "ECC store from" (8 or 32 by default) three bytes per 512-byte sector, the
//   complemented NANDCalcSwEcc of the sector (bits 0-7, 8-15, 16-23);
//   then two bytes, the low bytes of the complemented odd and even words of the NANDCalcSwEcc
//   of the tag bytes 0 to L - 1 followed by 0xFF to 512 bytes.
// Other main-area sizes are refused at set-up.
#pragma once

#include "BBMgr_Datalight_v33.h"

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
 public:
  BB_SCHEME_CLASS(BBMgrDatalight_v33_BCM5892, BBMgrDatalight_v33);
  BBMgrDatalight_v33_BCM5892(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;

  u16 m_wECCStoreFrom = 32;  // the spare byte where the sector ECCs start

 protected:
  const char* FileName() const override;

 private:
  // The tag and the codes of one table page, in the target's byte order.
  void SpareComplete(u8* page);
};
