// Boot Rom (identifier 225): the NR relocation table (NrRelocationTable.h) with a reserved
// area of "RBA area: Number of blocks" (R) blocks; replacements are counted down from the
// area's end, or up from its start ("Reserved block direction" other than 1), and the area
// starts at the device's top R blocks or at "RBA area: Start block". The device's top R
// blocks are always out of the program selection. The table page always carries the
// boot-ROM BCH code of its first 2,080 bytes, as the buffer holds them, at spare bytes 32 to
// 61.
#pragma once

#include "NrRelocationTable.h"

class BBMgr_BootRom : public BBNrTableScheme {
 public:
  BB_SCHEME_CLASS(BBMgr_BootRom, BBNrTableScheme);
  BBMgr_BootRom(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;

  u32 m_dwRBAEndBlock;         // one past the area's last block
  u32 m_dwRBAStartBlock = 0;   // the area's first block
  u8 m_bUpdateECC = 1;         // always: the table page gets its code
  u8 m_bReserveTopDown = 1;    // 1: counted down from the end; 0: up from the start

 protected:
  const char* FileName() const override;
  NR_AREA ReplaceArea() const override { return {m_bReserveTopDown != 0, m_dwRBAStartBlock, m_dwRBAEndBlock}; }
  void TableCodePlace(u8* page) override;
};
