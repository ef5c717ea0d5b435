// File System style: the last "BB: max allowed" blocks of the device are a reserved block
// area (RBA). Every listed bad block of a socket gets a good block of that area as its
// replacement; image blocks lie 1:1 everywhere else. The (bad block, replacement) pairs
// go into page 0 of block 0, behind the first 8 bytes of the image's own page, where the
// target's file system looks for them. Block 0 must be good.
#pragma once

#include "BadBlockMgr.h"

class BBMgrFS : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgrFS, BadBlockMgr);

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 7 */ void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // Every socket's replacements and map page; true when a socket-failure report answered
  // that the job does not go on.
  bool BMPBufferGenerate();

  // Map page (block 0, page 0): bytes 0-7 the image's own, then from byte 8 one entry per
  // listed bad block: the bad block's number, then its replacement's, each the low 16 bits
  // (high byte first on a 16-bit device whose host stores image words most significant
  // byte first, low byte first otherwise, so that the device holds the same words either
  // way); 0xFF after the last entry, spare area included. No count, no checksum.
  static constexpr u32 kMapAt = 8;
  static constexpr u32 kEntryBytes = 4;

  u32 m_usRBAStartNo = 0;    // first block of the reserved area
  u32 m_usRBABlkAmount = 0;  // its size: the bad-block maximum
  u32 m_dwPageBytes = 0;     // main and spare bytes of a page
  u8* m_FSMap_p[MAX_SOCKET_NUM] = {};       // per socket the map page (host memory)
  u8* m_FSMapPage0_p[MAX_SOCKET_NUM] = {};  // per socket page 0 of block 0 as programmed
};
