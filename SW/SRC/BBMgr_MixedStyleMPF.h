// Mixed style multiple partition scheme: up to 16 partitions ("QMP Partition %d ..."), each
// in its own style: 0 written block for block (a bad block's data is written nowhere on that
// socket), 1 skipped from the partition's start, 2 and 3 "BB map" partitions holding copies
// of a two-bit bad-block table (2 skipped downward from the partition's End, 3 block for
// block). Image block b normally belongs to device block b; a partition marked for no
// padding leaves its reserve out of the image, moving later partitions' data down.
//
// Table page, one copy per block of the table partition (the first used partition of style
// 2 or 3), a sequence of 528-byte sectors (512 data bytes, 16 spare bytes):
//   sector k data     two bits per block for the 2,048 blocks from B = page 4 M + 2048 k
//                     (M main bytes): block B + 4j + i in byte j, bits 2i and 2i + 1;
//                     11 good, 00 bad; FF beyond the device
//   sector 0 spare 2-5  "Bbt0" in the copy on the device's last block, "1tbB" elsewhere
//   sector 1 spare 0    01
//   sector k spare 6-15 the RS-10 check bytes of the sector's data
//   other spare bytes   the image page's
// With "bad block detection" on, the table is read back from the copies: a copy's page
// counts on a socket when sector 0 carries a signature; its sectors count up to the first
// one whose check bytes differ.
#pragma once

#include "BadBlockMgr.h"
#include "Rs10Code.h"

class BBMgr_MixedStyleMPF : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgr_MixedStyleMPF, BadBlockMgr);
  BBMgr_MixedStyleMPF(BB_SCHEME_CTOR_PARAMS);

  static constexpr u32 kPartitions = 16;
  static constexpr u32 kNone = 16;  // FindPartition: no partition
  static constexpr u32 kUnused = 0xFFFFFFFFu;

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 7 */ void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 25 */ bool BBMDisturbBlankCheck() override;
  /* 27 */ int BB_QueryStyle() override;
  /* 28 */ int BB_InitialHandleBBMark() override;
  /* 32 */ int BB_TableQueryPage(int i, int& blk, int& page) override;
  /* 33 */ int BB_TableAnalyzeResult(int i, u16** data) override;
  /* 34 */ int BB_TableGetNumPages() override;
  /* 35 */ bool BB_GetBadBlockInfo(u8* table) override;
  /* 42 */ virtual void Skip_Rev(u32 logical, u32* phys, u32 end);

  // The used partition of lowest index that holds image block b among its data blocks;
  // kNone when none does.
  u32 FindPartition(int block);
  bool IsPartitionUsed(u32 p) const;

  u32 m_dwDataFileStart[kPartitions] = {};
  u32 m_dwPartitionStart[kPartitions] = {};
  u32 m_dwPartitionEnd[kPartitions] = {};
  u32 m_dwPartitionLength[kPartitions] = {};
  u32 m_dwPartitionStyle[kPartitions] = {};
  u32 m_dwPartitionMaxBB[kPartitions] = {};
  u8* m_TablePage_p[MAX_SOCKET_NUM] = {};
  u32 m_BBTablepages = 0;
  u32 m_BBTablepagesPerBlock = 0;
  s32 m_dwLastTablePage[MAX_SOCKET_NUM] = {-1, -1, -1, -1};
  u8* m_BadBlockInfo_p = nullptr;
  u32 m_dwRSCodeLength = 520;
  u32 m_dwRSDataLength = 512;
  u32 m_dwRSCorrectable = 4;
  u32 m_dwRSGenerator[9] = {};
  BinaryGaloisField m_GaloisField;
  u32 m_dwBBMarkLocation = 0;
  u16 m_bbmarkmask = 0;
  u32 m_dwBBMapBlock = kUnused;
  u8* m_SwapPage_p = nullptr;

  bool m_bNoPadding[kPartitions] = {};
  // The table partition's index; kNone when there is none.
  u32 m_dwTablePartition = kNone;
  // The block-0 exchange applies: a table block exists and image block 0 is programmed.
  bool m_bExchange = false;

 private:
  // Image block b as the current operation handles it: during programming image block 0
  // and m_dwBBMapBlock trade places.
  u32 Exchanged(u32 blk) const;
  bool Programming() const;
  u32 DeviceBlock(u32 p, u32 blk) const { return blk + m_dwPartitionStart[p] - m_dwDataFileStart[p]; }
  void TablePageBuild(int s, u32 page, u32 device_block);
  void KeysRead();
};
