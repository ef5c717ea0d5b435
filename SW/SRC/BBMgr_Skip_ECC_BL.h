// Skip ECC BL: the skip scheme with the physical blocks of image blocks 1 to 32 written into
// page 0 of block 0 (one byte each, bytes 9 to 40 of the image's page), and the page's
// SmartMedia-style code per 256 bytes in its spare area. Laid out for 8-bit devices of
// 2048 main bytes a page.
#pragma once

#include "BBMgr_Skip.h"
#include "BBPageImages.h"

class BBMgr_Skip_ECC_BL : public BBMgr_Skip {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_ECC_BL, BBMgr_Skip);

  /* 0 */ void Initialize() override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // Page 0 of block 0: bytes 0-8 and 41 on the image's, byte 9 + i the low 8 bits of image
  // block i + 1's physical block; spare byte 4j to 4j + 2 the code of main bytes 256j to
  // 256j + 255 (packing bytes 1, 0, 2), every other spare byte 0xFF.
  static constexpr u32 kEntries = 32;
  static constexpr u32 kEntriesAt = 9;
  static constexpr u32 kMainBytes = 2048;
  static constexpr u32 kPiece = 256;

  u8* m_BBTable_p[MAX_SOCKET_NUM] = {};  // per socket the 32 entries (host memory)
  BBPageImages m_PageBuf;                // per socket page 0 of block 0 handed out
  u32 m_dwTableEntries = 0;              // D - X
};
