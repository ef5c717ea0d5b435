// Multiple partition scheme for U-Boot: the image placed as the generic multiple partition
// scheme places it, and in page 0 of the device's last two blocks each socket's two-bit
// bad-block table as the boot loader finds it ("Bbt0" in the last block, the mirror "1tbB"
// in the block before it), with the i.MX NAND controller's Reed-Solomon check bytes in every
// 528-byte sector. Serves 8-bit devices of 2048 + 64-byte pages.
//
// Logical table page, built first (main area, then spare area; all other bytes FF):
//   main 0 .. (blocks - 1) / 4      block b's pair in byte b / 4 (11 good, 00 bad)
//   spare 0-3                       "Bbt0" (type 1) or "1tbB" (type 2)
//   spare 4                         01, the version; spare 5-6 FF FF
//   spare 16i + 7 .. 16i + 15       check bytes of sub-page i: main 512i .. 512i + 511 and
//                                   spare 16i .. 16i + 6
// then rearranged into the interleaved sector layout (pattern at page bytes 512-515).
//
// With "bad block detection" on, bad blocks are found on page 0 of every block: a block is
// bad on a socket when page bytes 512, 517 and 2048 all read 00, the factory's mark and the
// zero fill. Image data whose page 0 holds 00 at all three is refused, so that no block
// this scheme programs reads back as bad.
#pragma once

#include "BBMgr_GenericMPF.h"

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
 public:
  BB_SCHEME_CLASS(BBMgr_MPF_Uboot, BBMgr_GenericMPF);
  BBMgr_MPF_Uboot(BB_SCHEME_CTOR_PARAMS);

  static constexpr u32 kMainBytes = 2048;
  static constexpr u32 kSpareBytes = 64;
  static constexpr u32 kSubPages = 4;
  static constexpr u32 kCheckAt = 7;  // within a sub-page's 16 spare bytes
  // Page bytes of page 0 that the mark check reads.
  static constexpr u32 kMarkBytes[3] = {512, 517, 2048};

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 27 */ int BB_QueryStyle() override;
  /* 28 */ int BB_InitialHandleBBMark() override;
  /* 29 */ int BB_MarkQueryPage(int j, int blk, int& page, u16* compData, u16* compMask) override;
  /* 30 */ int BB_MarkAnalyzePageResult(int j, int blk, u16* result) override;
  /* 31 */ int BB_MarkGetNumPages(int blk) override;
  /* 35 */ bool BB_GetBadBlockInfo(u8* table) override;

  /* 43 */ virtual void GetBlankPage(DATA_MODE_E& mode, u8** data);
  /* 44 */ virtual void GetBBTable(int type, DATA_MODE_E& mode, u8** data);
  /* 45 */ virtual void GenerateBBTable(int type, u8* page, BadBlkTable* list, int count);
  /* 46 */ virtual void InsertECCInPage(u8* page);
  /* 47 */ virtual void PopulateSubPageBuffer(int i, u8* page, u8* buf);
  /* 48 */ virtual void CopyECCToPageBuffer(int i, u8* page, u8* ecc);
  /* 49 */ virtual void RearrangePageBuffer(u8* page);

  // From the general heap, taken by the constructor.
  u8* m_BlankPage_p = nullptr;       // one page of FF
  u8** m_BBTablePage_p = nullptr;    // four per-socket table pages
  u16* m_BBMarkCompData_p = nullptr; // one entry per page byte: 00FF, 0000 at the mark bytes
  u16* m_BBMarkCompMask_p = nullptr; // one entry per page byte: 00FF (not compared), 0 at the mark bytes
  u8* m_BadBlockInfo_p = nullptr;    // one byte per device block: bit s = bad on socket s by the mark check

  // "bad block detection" is on: the mark check is the scan, and image pages 0 that carry
  // its mark are refused.
  bool m_bMarkCheckScan = false;

 private:
  void Release();
  // Fails each active socket whose map puts a data block on a table block, and each one with
  // a bad block among the last four blocks; true when the host answered that the job ends.
  bool TableAreaCheck();
};
