// i.MX51 boot-area skip scheme (identifier 177): as the i.MX31 scheme, with the i.MX51 boot
// settings in the record, 538-byte sectors protected by the eight-error BCH code, and the
// BADT page (the socket's bad-block list) in page 0 of the image block the record names.
// Pages of 4,096 + 224 bytes only.
//
// BADT page (little-endian 32-bit values): 0-3 "BADT" (the image's), 4-7 the listed count n,
// 8 + 4 i listed block i as far as byte 523 reaches, 524-537 the BCH code of bytes 0-523, the
// image's bytes elsewhere.
#pragma once

#include "BBPageImages.h"
#include "DpsBootRecord.h"

class BBMgr_Skip_MX51 : public BBDpsBootSkip {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_MX51, BBDpsBootSkip);
  BBMgr_Skip_MX51(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 19 */ bool HasSpecialBBmark() override { return true; }
  /* 20 */ u16* GetSpecialBBmark() override { return m_SpecialBBmark_p; }

  static void ECC_Skip_MX51_14BYTE(const u8* data, u8* ecc);

  u16* m_SpecialBBmark_p = nullptr;
  u32 m_dwBADTBlock = BB_NO_BLOCK;
  u32 m_dwBADTEntry = BB_NO_BLOCK;  // the entry that names the BADT block
  u8 m_BADTHead[4] = {};            // the image's first four bytes of the BADT page
  BBPageImages m_PageBuf_p;

 protected:
  const DPS_BOOT_LAYOUT& DpsLayout() const override;

 private:
  void SpecialMarkBuild();
};
