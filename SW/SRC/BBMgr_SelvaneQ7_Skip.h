// Selvane Bad Block Management: three fixed areas, each skipping bad blocks on its own, and
// pages 0-7 of block 0 replaced per socket by the file system's "system block".
//
//   Boot and DMSS  blocks 0-383     image blocks 0 .. boot size - 1 on its good blocks
//   Data 1         blocks 384-1023  image blocks 384 .. 384 + data 1 size - 1
//   Data 2         blocks 1024 on   image blocks 1024 .. the programmed count - 1
// The other image blocks of an area carry nothing and are out of the programming selection.
//
// System block, plain form (16,384 bytes = 8 pages of 2,048; numbers u32 less significant
// byte first; every byte not named 0xFF):
//   0      "OKNFS_SYS_FAT_100S" and its zero       15872  the same again
//   512    3, 13, 11
//   528    area 0 descriptor: 0x00010001, start 16, length 6128 (sixteenths of a block)
//   692    area 1 descriptor: 0x00010001, 6144, 10240
//   856    area 2 descriptor: 0x00010001, 16384, 16384
//   2560, 4608, 6656  the lists of areas 0, 1, 2 (2,048 bytes each):
//          "OKNFS1S0", count, entries (bad block x 16, in the order the mapping meets them),
//          "OKNFS1S0" at 2040; 507 entries at most
// As written, each page is four 528-byte sectors: the page's 512-byte pieces with every
// aligned 4-byte group reversed (so the device holds the numbers most significant byte
// first), spare bytes 512-519 FF, and the Selvane RS code of sector bytes 0-519 in bytes
// 520-527. In pages 0 and 1 the plain bytes 2000-2003, which would fall on the device's
// mark position (page byte 2048), move to sector 0 bytes 512-515, reversed; 2048-2051 are FF.
#pragma once

#include "BBPageImages.h"
#include "BadBlockMgr.h"

class BBMgr_SelvaneQ7_Skip : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgr_SelvaneQ7_Skip, BadBlockMgr);

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 7 */ void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // The Selvane RS code of a 520-byte sector: GF(2^10) with x^10 + x^3 + 1, generator
  // (x - 1)(x - alpha) .. (x - alpha^5), each byte a symbol with its bit 0 in symbol bit 9
  // and symbol bits 1 and 0 zero; the six check symbols R0 (highest) .. R5 packed as four 0
  // bits, then R0 bits 0-9, R1 bits 0-9, .., R5 bits 0-9, the first bit in bit 7 of out[0].
  static void shm_gen_ecc520(const u8* data, u8* out);

  static constexpr u32 kSystemPages = 8;
  static constexpr u32 kPlainPage = 2048;
  static constexpr u32 kSystemBytes = kSystemPages * kPlainPage;
  static constexpr u32 kListEntries = 507;

  u32 m_dwData1StartBlock = 384;
  u32 m_dwData2StartBlock = 1024;
  u32 m_dwData2EndBlock = 2047;
  u32 m_dwBootDMSSSize = 0;
  u32 m_dwData1Size = 0;
  u32 m_dwData2Size = 0;
  u32* m_dwBlockMap[MAX_SOCKET_NUM] = {};
  u8* m_SystemBlock_p[MAX_SOCKET_NUM] = {};  // plain form, kSystemBytes each
  u8* m_CurSystemBlock_p = nullptr;

 private:
  void BMPBufferGenerate();
  void init_system_block(int s);
  void fill_q7_system_parameters(int s);
  void MapBlocks(int s);
  void gen_nand_system_block_image(int s);
  void add_bad_block(u32 area, u32 block);
  static u32 getLogicalPartion(u32 block);
  bool Unplaced(u32 blk) const;

  // The system block as written: kind p is page p of block 0, per socket.
  BBPageImages m_SystemBlockImage;
};
