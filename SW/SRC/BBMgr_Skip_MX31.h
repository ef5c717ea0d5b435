// i.MX31 boot-area skip scheme (identifier 134): the image area skip-mapped, a reserve, the
// boot area on the four highest good blocks, its first eight pages the socket's copy of the
// DPS record patched with the socket's blocks and re-protected with the i.MX31 NFC Hamming
// values. Pages of 2048 + 64 bytes in 528-byte sectors.
#pragma once

#include "DpsBootRecord.h"

class BBMgr_Skip_MX31 : public BBDpsBootSkip {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_MX31, BBDpsBootSkip);
  BBMgr_Skip_MX31(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // The i.MX31 NFC Hamming values (Imx31NfcHamming.h).
  static u32 make_ecc_512byte(const u8* data);
  static u32 make_ecc_3byte(const u8* data);
  static void parity_code(u8 byte, u32 bits[9]);

 protected:
  const DPS_BOOT_LAYOUT& DpsLayout() const override;
};
