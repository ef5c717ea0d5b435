// Datalight FlashFX Pro 4.1: the FlashFX Pro 3.0 volume (BBMgr_Datalight_v3.h) whose BMP
// pages carry, in their spare area, a block-status byte 0x0F and two copies of a three-byte
// Hamming ECC per 512 main bytes, or the status byte alone when the device's hardware ECC
// protects them. Sector ECC bytes, from the complemented code (DclEccGenerate): LP8-LP15,
// LP0-LP7, then CP0-CP5 in bits 2-7 with bits 0 and 1 set; LP16 and LP17 are not stored.
// On a 16-bit device the status byte lands in the other byte of its word, the ECC bytes in
// their own places (the page's pair exchange comes after the status byte, before the ECC).
#pragma once

#include "BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
 public:
  BB_SCHEME_CLASS(BBMgrDatalight_v41, BBMgrDatalight_v3);
  BBMgrDatalight_v41(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;

  u16 m_wECC1StoreFrom = 12;
  u16 m_wECC2StoreFrom = 8;
  u16 m_wBlockStatusPos = 7;
  u8 m_bHardwareECC = 0;
  u8 m_bHeaderECC = 1;

 protected:
  void BmpCodes(int s) override;
};
