// TI X-Loader and FFX3.0: two code images at the front, each in a partition of its own
// whose padding takes its bad blocks (the skip rule from the partition's start; the front
// blocks before code image 1 skip from block 0), and behind them, from the FS start block, a
// FlashFX 3.0 volume (FfxVolume.h) with R = the engine's maximum of bad blocks, its map built
// by the run walk. Its BMP fields: UBA blocks F - F x 3 / 128 and reserve F x 3 / 128 of the
// file-system area's F blocks, the erase-block field the low 16 bits of the block's bus words
// (parity bit 15 over them), and a replacement's entry the replaced block less the FS start,
// with odd parity at bit 31. Bad blocks below the FS start get no replacement. The paddings
// are never programmed and read back erased.
#pragma once

#include "FfxVolume.h"

class BBMgr_TI_XL_FFX3 : public BBFfxVolume {
 public:
  BB_SCHEME_CLASS(BBMgr_TI_XL_FFX3, BBFfxVolume);

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 7 */ void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  void MapBlocks();

  u32* m_dwBlockMap[MAX_SOCKET_NUM] = {};  // per socket the code area's image-to-device map
  u32 m_dwImage1Padding = 0;
  u32 m_dwImage2Padding = 0;
  u32 m_dwImage1Start = 0;
  u32 m_dwImage2Start = 0;
  u32 m_dwFSStart = 0;
  u32 m_dwImage1Size = 0;
  u32 m_dwImage2Size = 0;
  const char* m_szImage1Start = "TI Parition: 1st Image Start Block";
  const char* m_szImage2Start = "TI Partition: 2nd Image Start Block";
  const char* m_szFSStart = "TI Partition: FS Image Start Block";
  const char* m_szImage1Size = "TI Partition: 1st Image Code Size (blocks)";
  const char* m_szImage2Size = "TI Partition: 2nd Image Code Size (blocks)";

 protected:
  FFX_BMP_FIELDS BmpFields() const override;
  bool MapWalk(int s, u32* table) override;
  u32 HomeOf(int s, u32 blk) const override;

 private:
  bool Padding(u32 blk) const;
};
