// Skip in partitions with table: bad blocks are skipped in block pairs (a device pair
// (2n, 2n + 1) is used only when both blocks are good), in a front area [0, e), a table
// partition [e, D - free) and a free area at the top of the device. The first eight blocks
// of the table partition carry, inside the image's own pages, each socket's map of where
// the block pairs landed, its good and bad counts and a fresh 13-byte BCH check over every
// 512-byte sector the scheme changed.
//
// Fields (main-area byte offsets; each 4 bytes: value bits 0-7, bits 8-15, 00, 00; an
// entry of an image block outside the device, or one that is not mapped, reads FF FF 00 00):
//   even pages  12 + 4n, n < 24     map[64 + 2n] (the pairs of image blocks 64..111)
//               1208 + 4n, n < 8    D(n)
//               1804                map[b & ~1], this very block pair
//               3284, 3288          the socket's good blocks, its blocks in bad pairs
//               2256, 2260 + 4j     on page 2 (235 - 3 (ppb / 2)) of the last two table
//                                   blocks: the free pairs' count and where they landed
//   odd pages   16 + 4n, n < 8      D(n)
// with D(n) = map[data start + 2n + 16 ((q ppb) / 2 + p / 2)], q = (b - e) / 2, page p.
// Pages of the last two table blocks from page pair 236 - 3 (ppb / 2) on (counted signed)
// are the image's own.
//
// Sector k's check: the eight-error BCH code over GF(2^13) of its 512 bytes (in swapped
// pairs) and of the three bytes at main + 16k (reversed), every byte from bit 0, stored at
// main + 16k + 3, x^0 in bit 0 of the first check byte. On a 16-bit device whose host stores
// image words most significant byte first, fields and checks are laid on the page with its
// byte pairs exchanged (the image's own bytes stay as they are).
#pragma once

#include "BBPageImages.h"
#include "BBPartitions.h"

class BBMgr_Skip_Partition_Table : public BBPartitionMaps<BadBlockMgr> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_Partition_Table, BBPartitionMaps<BadBlockMgr>);

  static constexpr u32 kMainBytes = 4096;  // the fields reach byte 3291, the checks sector 7
  static constexpr u32 kSectorBytes = 512;
  static constexpr u32 kChunkBytes = 16;  // spare bytes of a sector
  static constexpr u32 kCheckBytes = 13;
  static constexpr u32 kTableBlocks = 8;
  static constexpr u32 kFreeListEnd = 3284;  // the free list must end before the good count

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // True when the host answered a socket's failure report that the job ends.
  bool MapBlocks();
  // The check of len (515) bytes into 13.
  void Ecc_13B_BCH(u8* data, u8* ecc, int len);
  // One 4-byte field (structure bytes, little-endian, 16 bits kept).
  void UpdateInfo(u8* field, u32 value);

  u8* m_PageBuf_p[MAX_SOCKET_NUM] = {};  // the sockets' pages of m_pages
  u32 m_dwDevPartitionSt[2] = {0, 64};
  u32 m_dwDevPartitionLen[2] = {0, 3776};
  u32 m_dwDataStartBlock = 112;
  u32 m_dwFreeBlockNum = 208;
  u32 m_dwGoodBlocks[MAX_SOCKET_NUM] = {};
  u32 m_dwBadPairBlocks[MAX_SOCKET_NUM] = {};
  u32 m_dwFreePairs[MAX_SOCKET_NUM] = {};

 private:
  // The layout, given or default, refused (553) when a value is odd, lies outside the
  // device, or lets the free list reach the good count.
  void LayoutCheck();
  // Map entry of image block b, 0xFFFFFFFF outside the device.
  u32 Entry(int s, u64 b) const;
  // The field at structure offset at of a page (pair-exchanged when the rule swaps).
  void FieldPut(u8* page, u32 at, u32 value);
  void SectorCheck(u8* page, u32 k);
  // Page pair whose even page holds the free list (negative: none), and the first page
  // pair of the last two table blocks that is the image's own.
  s64 FreeListPair() const { return 235 - 3 * static_cast<s64>(m_pages_per_blk / 2); }

  BBPageImages m_pages;
  bool m_swap = false;  // fields and checks laid with the byte pairs exchanged
};
