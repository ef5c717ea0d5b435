// Skip HCC EFFS: the skip scheme from block 0, with the last page of image block 0 replaced,
// per socket, by the bad-block information page that the HCC EFFS file system reads.
//
// Information page (2,048 main bytes, spare bytes from 2,048; multi-byte fields little-endian):
//   0-3        42 23 1A BB
//   4-7        check word over bytes 8-2047
//   8-9        n, the socket's listed bad blocks (low 16 bits)
//   10 + 2k    listed bad block k, low 16 bits, in list order
//   rest of the main area FF
//   2048-2051  FF
//   2052-2055  XOR-index ECC of bytes 0-2047 (after the check word is in place)
//   2056-2059  53 74 98 78
//   rest of the spare area FF
// On a 16-bit device the page then takes the byte-order rule of generated pages.
#pragma once

#include "BBMgr_Skip.h"
#include "BBPageImages.h"

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_HCC_EFFS, BBMgr_Skip);
  BBMgr_Skip_HCC_EFFS(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // The XOR-index ECC of length bytes into 4 bytes at out, little-endian: every set bit n
  // (n = 8 x byte index + bit number) contributes (n << 16) | (0xFFFF - n).
  static void CalculateECC_SpareArea(u8* out, const u8* data, u32 length);
  // The check word over length bytes: a 32-bit register from 1, fed least significant bit
  // first through the polynomial 0x84088000, no final complement.
  static u32 CheckWord(const u8* data, u32 length);

  u32 m_dwPageBytes;                      // (main + spare words) x bytes per word
  u8* m_InfoPage_p[MAX_SOCKET_NUM] = {};  // per socket its information page (in m_info_pages)

  static constexpr u32 kMainBytes = 2048;
  static constexpr u32 kSpareUsed = 12;   // spare bytes 0-11 carry the page's fields
  static constexpr u32 kListAt = 10;
  static constexpr u32 kMaxListed = (kMainBytes - kListAt) / 2;

 private:
  void InfoPageBuild(int s);

  BBPageImages m_info_pages;
};
