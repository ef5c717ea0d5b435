// Monahans with BCH ECC (identifier 248): the Monahans relocation-table scheme whose table
// page carries, with "Spare area" set, the boot-ROM BCH code of its first 2,080 bytes (over
// a copy with its bytes exchanged in pairs on a 16-bit bus) at spare bytes 32 to 61. Its
// debug and destructor lines are those of 108.
#pragma once

#include "BBMonahansFamily.h"

class BBMgr_Monahans_with_BCH_ECC : public BBMonahansFamily {
 public:
  BB_SCHEME_CLASS(BBMgr_Monahans_with_BCH_ECC, BBMonahansFamily);

 protected:
  const char* FileName() const override;
  const char* TraceName() const override { return "BBMgr_Monahans"; }
  bool TableCodeFits() const override { return m_page_sz_bytes >= 2080 && m_spare_sz_bytes >= 62; }
  void TableCodePlace(u8* page) override;
};
