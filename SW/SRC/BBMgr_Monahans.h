// Monahans BBM (identifier 108): the Monahans relocation-table scheme (BBMonahansFamily.h)
// whose table page carries, with "Spare area" set, the Monahans six-byte ECC of each
// 512-byte main sector at spare bytes 40 + 6j to 45 + 6j (on a 16-bit bus each code's bytes
// exchanged in pairs).
#pragma once

#include "BBMonahansFamily.h"

class BBMgr_Monahans : public BBMonahansFamily {
 public:
  BB_SCHEME_CLASS(BBMgr_Monahans, BBMonahansFamily);

 protected:
  const char* FileName() const override;
  const char* TraceName() const override { return "BBMgr_Monahans"; }
  void TableCodePlace(u8* page) override;
};
