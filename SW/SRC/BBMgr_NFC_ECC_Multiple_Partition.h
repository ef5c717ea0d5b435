// NFC multiple partition scheme: the generic multiple partition scheme with a fixed
// 64-entry special-mark table of its own, handed out on every page size, and zero pages
// programmed into the initial bad blocks.
#pragma once

#include "BBMgr_GenericMPF.h"

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
 public:
  BB_SCHEME_CLASS(BBMgr_NFC_ECC_Multiple_Parition, BBMgr_GenericMPF);

  static constexpr u32 kNFCBBmarkEntries = BB_NFC_MARK_ENTRIES;

  // The generic set-up; then a table position beyond the device's spare area is refused.
  /* 0 */ void Initialize() override;
  /* 17 */ bool FillBadBlocksWithZeros() override;
  /* 19 */ bool HasSpecialBBmark() override;
  /* 20 */ u16* GetSpecialBBmark() override;

  // 64 codes from the general heap, built when the object is: x8 3 at spare bytes 0 and 53,
  // the end code at 54; x16 1 at spare words 0 and 5, the end code at 6.
  u16* m_NFCBBmark_p = NFCBBmarkBuild();

 private:
  u16* NFCBBmarkBuild();
};
