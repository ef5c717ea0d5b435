// Multi-partition scheme with the i.MX NAND controller and a Linux bad-block table: the QMP
// partitions with a per-socket skip map inside each, the controller's factory-mark
// positions (special-mark table), zero pages into the initial bad blocks, and in page 0 of
// every block of the last used partition each socket's flat two-bit table page:
//
//   bytes      8-bit device               16-bit device
//   0-511      block b's pair in byte b / 4 from bit 0 (11 good, 00 bad)   the same
//   512-515    "Bbt0"                     62 42 30 74 (the pattern's pairs swapped)
//   516-517    01 FF                      FF 01
//   519-527    the controller's Reed-Solomon check bytes over bytes 0-518
//   elsewhere  FF
//
// The table bytes hold blocks 0 to 2047: a socket that lists a block from 2048 on fails at
// power-up, since its pair would lie on the pattern. The page must lie in the main area (a
// main area of 528 bytes or more), else the pattern would sit on the spare area's marks.
// No table is written when the last used partition starts where the first slot starts.
#pragma once

#include "BBQmpModel.h"

class BBMgr_NFC_GMPF_LinBBT : public BBQmpModel {
 public:
  BB_SCHEME_CLASS(BBMgr_NFC_GMPF_LinBBT, BBQmpModel);
  BBMgr_NFC_GMPF_LinBBT(BB_SCHEME_CTOR_PARAMS);

  static constexpr BB_QMP_RULE kQmpRule{"BBMgr_NFC_GMPF_LinBBT", BB_QMP_KEYS, "Not enough blocks in partition %d on DUT%d \n",
                                        BB_QMP_MARK_PAGES::all, BB_QMP_TABLE::fixed_seven};
  // Blocks whose pairs the table bytes 0-511 hold.
  static constexpr u32 kTableBlocks = 2048;
  static constexpr u32 kPatternAt = 512;
  static constexpr u32 kCheckAt = 519;
  static constexpr u32 kPageBytesUsed = 528;

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 7 */ void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 17 */ bool FillBadBlocksWithZeros() override;
  /* 19 */ bool HasSpecialBBmark() override;
  /* 42 */ void BlockNumTranslate(u32 blk, u32* phys, u32 start) override;

  bool MapBlocks() { return QmpMapBlocks(kQmpRule); }

  // First image block whose page 0 carries the table page; m_dev_blocks: none.
  u32 m_dwBBTBlock = 0;
  // Per socket the table page (host memory, m_page_sz_bytes).
  u8* m_BBTPage_p[MAX_SOCKET_NUM] = {};

 private:
  // Socket s's table page from its list; false when the list holds a block the table
  // bytes cannot hold (its pair is left out).
  bool TablePageBuild(int s);
};
