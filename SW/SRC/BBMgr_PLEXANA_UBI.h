// PLEXANA UBI Style: the image starts with a header block that describes up to 15
// partitions; each partition's image blocks are skip-mapped onto the good blocks of its own
// device range. For a partition that holds a UBI volume, every image block whose page 0 is
// erased, and every device block of the partition beyond its image (its blank range of
// image blocks, placed after all partitions), receives a fresh UBI erase-counter header in
// page 0 and nothing else, so that the target finds a formatted volume.
//
// Image header, image block 0 (values least significant byte first):
//   4-7      number of partitions (1 to 15)
//   512-751  15 entries of 16 bytes: LStart, LSize, PStart, PSize (u32 each); on a 16-bit
//            device read with the byte-order rule of generated pages undone
//   752-766  15 bytes IsUBIFS, 1 = UBI volume
// Partition u holds image blocks LStart + 1 .. LStart + LSize on device blocks PStart ..
// PStart + PSize - 1; the partitions follow each other from image block 1.
//
// Erase-counter header page (2,112 bytes, 0xFF but): bytes 0-63 the UBI erase-counter header
// with every 4-byte group reversed: magic UBI#, version 1, erase counter 0, VID header offset
// 2048, data offset 4096, the image sequence number (bytes 24-27 of the partition's first
// image block, unchanged), the CRC-32 of the header (reflected 0xEDB88320 from 0xFFFFFFFF, no
// final complement) least significant byte first at 60-63. Spare bytes 16n + 9 .. 16n + 15 of
// each 512-byte sector n hold its four-error BCH code (Bch4Gf214) over the sector and 9
// bytes 0xFF; the other spare bytes stay 0xFF. On a 16-bit device the page takes the
// byte-order rule of generated pages.
#pragma once

#include "BBMgr_Qualcomm.h"

class BBMgr_PLEXANAUBI : public BBMgr_Qualcomm {
 public:
  BB_SCHEME_CLASS(BBMgr_PLEXANAUBI, BBMgr_Qualcomm);

  static constexpr u32 kMaxPartitions = 15;
  static constexpr u32 kPageBytes = 2112;
  static constexpr u32 kPagesPerBlock = 64;

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override { return m_img_blocks; }
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 7 */ void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // Every socket's map; true when the host answered a failure report that the job does not
  // go on.
  bool MapBlocks();
  // Spare bytes 9-15 of each 16-byte group: the code of its 512-byte sector.
  void CalculateSpareData(const u8* page, u8* spare);
  void CalculateECC(const u8* data, u8* ecc, int m, int n, int k, int t, int length, int eccBytes);
  static u32 crc32(u32 crc, const u8* data, int length);
  static u32 SwapEndian(u32 v) { return v << 24 | (v & 0xFF00u) << 8 | (v >> 8 & 0xFF00u) | v >> 24; }
  static void SwapEndianBuff(u8* buf, u32 len);
  static void SwapBuff(u8* buf, u32 len);

  struct PARTITION {
    u32 LStart;  // image blocks LStart + 1 .. LStart + LSize (after the header block)
    u32 LSize;
    u32 PStart;  // device blocks PStart .. PStart + PSize - 1
    u32 PSize;
  };
  struct BLANK_INFO {
    u32 start;  // image blocks [start, end) stand for the device blocks beyond the image
    u32 end;
  };

  u32* m_dwBlockMap[MAX_SOCKET_NUM] = {};      // image block -> device block, m_img_blocks entries
  u8* m_ECHeaderPage_p[kMaxPartitions] = {};   // the header page of each UBI partition
  u8* m_BlankPage_p = nullptr;                 // 2,112 bytes 0xFF
  PARTITION m_Partition[kMaxPartitions] = {};
  BLANK_INFO m_Blank_info[kMaxPartitions] = {};
  u32 m_num_partitions = 0;
  u32 m_tot_img_blks = 0;       // image blocks with the blank ranges
  u32 m_tot_real_img_blks = 0;  // the header and the partitions' image blocks
  u8 IsUBIFS[kMaxPartitions] = {};
  u32 blankdatacheck = 0;
  u32 currentblocknum = 0;
  u32 m_dwHeaderBlocks = 0;

 private:
  void HeaderRead();
  void HeaderCheck() const;
  void HeaderPageBuild(u32 u);
  bool Erased(const u8* page) const;
  // The UBI partition whose image blocks, or blank range, hold blk; kMaxPartitions: none.
  u32 UbiPartitionOf(u32 blk) const;
  u32 BlankRangeOf(u32 blk) const;
};
