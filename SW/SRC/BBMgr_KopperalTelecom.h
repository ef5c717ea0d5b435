// KOPPERAL: the image is a picture of the whole device. A reserve of 20 blocks for every
// full 1,024 blocks lies just below the device's last two blocks, the table blocks, whose
// page 0 carries each socket's table of replacements; every bad block of the user area
// below the reserve is replaced from the top of the reserve downwards.
#pragma once

#include "BBPageImages.h"
#include "BadBlockMgr.h"

class BBMgrKOPPERAL : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgrKOPPERAL, BadBlockMgr);

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 7 */ void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // The replacements, the count of reserve blocks used and the block maps of every
  // socket; true when a socket failure report was refused.
  bool MapBlocks();
  // Every socket's table page.
  void BMPBufferGenerate();
  // The code of data's first 512 bytes into spare bytes 6-8.
  static void SetSpareAreaValues(const u8* data, u8* spare);
  // The 512-byte line-column code in the EccGen3 packing, all 24 bits inverted.
  static void Calculate_ECC(const u8* data, u8* ecc);
  static u16 SwapEndian(u16 v) { return static_cast<u16>(v << 8 | v >> 8); }

  struct BadBlkInfo {
    u16 marker;       // 0x817E
    u16 dwBadBlkCnt;  // reserve blocks used: replacements and the bad ones passed over
  };

  u32 m_usRBAStart = 0;       // the reserve's first block
  u32 m_reserve_blocks = 0;   // 20 for every full 1,024 blocks
  u32 m_user_start = 0;
  BadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM] = {};
  u32* dwBlockMap[MAX_SOCKET_NUM] = {};  // per socket the physical block of every image block
  u32 m_table_blk[2] = {};
  BBPageImages m_table;  // every socket's table page (host memory)

  static constexpr u16 kMarker = 0x817E;
  static constexpr u32 kSpareImageBytes = 64;
};
