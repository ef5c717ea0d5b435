// Monahans with AtmelECC (identifier 201): the Monahans relocation-table scheme whose table
// page carries, with "Spare area" set, the SmartMedia code of each 512-byte main sector's two
// halves (each half's bytes exchanged in pairs first) at spare bytes 40 + 6j to 45 + 6j; on
// a 16-bit bus the six bytes are exchanged in pairs unless "ECC Byte Swap Enable" is set.
#pragma once

#include "BBMonahansFamily.h"

class BBMgr_Monahans_AtmelECC : public BBMonahansFamily {
 public:
  BB_SCHEME_CLASS(BBMgr_Monahans_AtmelECC, BBMonahansFamily);

  u8 m_bEccByteSwap = 0;

 protected:
  const char* FileName() const override;
  const char* TraceName() const override { return "BBMgr_Monahans_AtmelECC"; }
  void KeysAfterSpareAreaRead() override;
  void TableCodePlace(u8* page) override;
};
