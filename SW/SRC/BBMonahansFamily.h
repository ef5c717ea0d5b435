// The Monahans relocation-table schemes (identifiers 108, 201, 230, 233 and 248): the NR
// relocation table (NrRelocationTable.h) with a reserved area of "MON: Number of Reserved
// blocks" at the device's top, replacements counted down from "MON: Next Block of Reserved
// Area" (the device's end by default), and the table page's code in its spare area when
// "Spare area" is set. The members differ only in that code, which each gives as
// TableCodePlace, and in the keys of their own they read.
#pragma once

#include "NrRelocationTable.h"

class BBMonahansFamily : public BBNrTableScheme {
 public:
  BBMonahansFamily(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;

  u32 m_dwNextReservedBlock;  // one past the highest block replacements may use
  u8 m_bUpdateECC = 0;        // the table page gets its code
  u8 m_bForceFillFF = 0;      // pages m_pages_per_blk - 24 to - 2 of block 0 stay erased

 protected:
  // The class named by the set-up's debug line.
  virtual const char* TraceName() const = 0;
  // Keys of a member's own, read right after BadBlockMgr::Initialize and right after
  // "Spare area".
  virtual void KeysFirstRead() {}
  virtual void KeysAfterSpareAreaRead() {}
  // Whether the code's bytes lie inside the page (a code of each 512-byte sector at spare
  // bytes 40 + 6j, 16j + 8, ... or the boot-ROM code's 2,080 bytes).
  virtual bool TableCodeFits() const;

  NR_AREA ReplaceArea() const override { return {true, 0, m_dwNextReservedBlock}; }
  bool FrontPagesErased() const override { return m_bForceFillFF != 0; }

  // The six-byte codes of the main sectors at spare bytes 40 + 6j, each code's bytes
  // exchanged in pairs when swap is set (ecc[1], ecc[0], ecc[3], ...).
  void SectorCodesStore(u8* page, void (*code)(const u8* sector, u8* ecc, u8 type), bool swap);
};

// The boot-ROM BCH code of the page's first 2,080 bytes (over a copy with its bytes
// exchanged in pairs when swap_input is set) at spare bytes 32 to 61 in reverse order: on
// an 8-bit bus spare byte 32 + i = code byte 29 - i, on a 16-bit bus by reversed pairs
// (32 + 2i = code byte 28 - 2i, 33 + 2i = code byte 29 - 2i).
void NrBootRomCodePlace(u8* page, u32 main_bytes, bool x16, bool swap_input);
