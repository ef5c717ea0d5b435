// Skip BBT: the skip scheme with a table in block 0 that names, per socket, the good block
// holding each image block, so that a target loader finds the image without scanning for
// bad blocks. The image's own block 0 is not programmed: block 0 carries the table.
#pragma once

#include "BBMgr_Skip.h"
#include "BBPageImages.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_BBT, BBMgr_Skip);

  /* 0 */ void Initialize() override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // Table on the device: entry i (i below D - X) is the physical block of image block i, a
  // 16-bit value (8-bit devices: high byte first; 16-bit devices: one bus word). Page b of
  // block 0 carries entries b * L to b * L + L - 1 in its main area (L = main bytes / 2);
  // its spare area and the pages after the table are 0xFF. The socket's last h entries, h
  // its listed bad blocks, read 0xFFFF.
  u16 m_wSpecialEnd = 0;                   // first block left out of programming
  u16* m_BBTable_p[MAX_SOCKET_NUM] = {};   // per socket the table (host memory)
  BBPageImages m_PageBuf;                  // per socket the page of block 0 handed out
  u32 m_dwTableEntries = 0;                // D - X
};
