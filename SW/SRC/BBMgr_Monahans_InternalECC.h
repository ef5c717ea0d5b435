// Monahans with InternalECC (identifier 230): the Monahans relocation-table scheme for a
// device whose on-chip ECC writes every spare area: with "Spare area" set, spare bytes
// 16j + 8 to 16j + 15 of each main sector j of the table page are left erased for it, and
// every block is reported to the engine as written by the on-chip ECC.
#pragma once

#include "BBMonahansFamily.h"

class BBMgr_Monahans_InternalECC : public BBMonahansFamily {
 public:
  BB_SCHEME_CLASS(BBMgr_Monahans_InternalECC, BBMonahansFamily);

  /* 37 */ u8 QueryExpOnChipECCState(int blk) override { return 0x0F; }

 protected:
  const char* FileName() const override;
  const char* TraceName() const override { return "BBMgr_Monahans_InternalECC"; }
  void TableCodePlace(u8* page) override;
};

// The room of the on-chip ECC in the table page's spare area: bytes 16j + 8 to 16j + 15 of
// each main sector j set to FF.
void NrOnChipEccRoomLeave(u8* page, u32 main_bytes);
