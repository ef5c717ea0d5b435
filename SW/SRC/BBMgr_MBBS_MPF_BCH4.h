// Multi bad block scheme multi partition style with a BCH-4 table: up to 16 partitions from
// the MBBS keys ("ALG_MBBS: Partition %u Start", "... Length", "... Size", numbered from 0;
// a partition is used when all three are given):
//   partitions 0 to B ("ALG_MBBS: BBS 0 partition"), the boot-loader area: written block for
//     block in groups of "MBBS BCH4: Blocks Group for U-Boot" blocks, each group keeping at
//     least one good block; a bad block's data are left out on that socket;
//   partitions B + 1 to 15: the skip map with a reserve;
//   image blocks D - 1 and D - 2: the two table copies, on the first two good blocks counted
//     down from "BB-Table location", page 0 of each the socket's two-bit table.
//
// Table page, logical layout (2048 + 64 bytes; every byte not named FF):
//   main 0 .. (D - 1) / 4   block b's pair in byte b / 4 from bit 0: 11 good, 00 bad
//   spare 8k .. 8k + 7      the MBBS BCH-4 check of main sector k (MbbsBch4Ecc.h)
//   spare 56-59             "Bbt0" (copy of image block D - 1) or "1tbB" (D - 2)
//   spare 60                the version
// Physical layout (what is programmed): four records of sector k followed by its 8 check
// bytes, then spare bytes 32-63; the page's byte pairs exchanged on a 16-bit device whose
// host stores image words most significant byte first.
//
// With "bad block detection" the engine reads page 0 of the table candidates; a table found
// on every socket gives the bad blocks (only pair 00 is bad), and is written again with its
// version raised by one; a socket without one gets a fresh table of its list, version 0.
#pragma once

#include "BBQmpModel.h"

class BBMgr_MBBS_MPF_BCH4 : public BBQmpGapModel {
 public:
  BB_SCHEME_CLASS(BBMgr_MBBS_MPF_BCH4, BBQmpGapModel);

  static constexpr u32 kMainBytes = 2048;
  static constexpr u32 kSpareBytes = 64;
  static constexpr u32 kSectors = 4;
  static constexpr u32 kCheckBytes = 8;
  static constexpr u32 kSignatureAt = 56;  // spare byte
  static constexpr u32 kVersionAt = 60;    // spare byte
  static constexpr u8 m_saBBMark[4] = {0xFC, 0xF3, 0xCF, 0x3F};
  static constexpr const char* m_sTableMagic[2] = {"Bbt0", "1tbB"};

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 25 */ bool BBMDisturbBlankCheck() override;
  /* 27 */ int BB_QueryStyle() override;
  /* 28 */ int BB_InitialHandleBBMark() override;
  /* 32 */ int BB_TableQueryPage(int i, int& blk, int& page) override;
  /* 33 */ int BB_TableAnalyzeResult(int i, u16** data) override;
  /* 34 */ int BB_TableGetNumPages() override;
  /* 35 */ bool BB_GetBadBlockInfo(u8* table) override;

  // Each true when the host answered a socket's failure report that the job ends.
  bool MapBlocks();
  bool MapBlocks_Branch1(int s);
  bool MapBlocks_Branch2(int s);
  bool MapBlocks_BBT(int s);
  void CreateBBT();
  void ConvertLogicPageToPhysicalPage(const u8* log, u8* phy);
  void ConvertPhysicalPageToLogicPage(const u8* phy, u8* log);

  u32 m_dwBBSPartition = 0;
  u8* m_BadFlags_p[MAX_SOCKET_NUM] = {};
  u32 m_dwBBTLocation = 0;
  u32 m_dwBBTReservedBlocks = 4;
  u32 m_dwBlocksGroup = 3;
  u32 m_dwBBTInitVersion = 0;
  u8 m_bResetBBTVersion = 0;
  u8* m_BBTLogPage_p[MAX_SOCKET_NUM] = {};
  u8* m_BBTPhyPage_p[MAX_SOCKET_NUM] = {};
  u8 m_BBTExist = 0;

 private:
  void KeysRead();
  void SelectionBuild();
  bool TableOnData(int s);
};
