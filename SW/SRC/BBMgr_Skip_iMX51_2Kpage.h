// i.MX51 2K-page skip scheme (identifier 197): the image on each socket's good blocks (plain
// skip), the SMP partitions' data blocks (keys in bytes) and the two table blocks selected for
// programming, and page 0 of the device's top two blocks a two-bit bad-block table: the
// mirror "1tbB" in block D - 2, the main table "Bbt0" in block D - 1, each with eight BCH
// bytes of the i.MX51 controller. Devices with 2,048-byte main areas.
//
// Table page (2,112 bytes, sector 0 of the interleaved layout used):
//   0-511     two bits per block, block b in byte b / 4 from bit 2 (b % 4): 11 good, 00 bad
//   512-519   pattern "1tbB" or "Bbt0", version 01, FF FF FF
//   520-527   BCH bytes of bytes 0-519 (ECC_Skip_iMX51_8BYTE)
//   528-      FF
// On a 16-bit device the page follows the byte order of generated pages
// (BadBlockMgr::GeneratedPageOrder).
#pragma once

#include "BBMgr_Skip.h"

class BBMgr_Skip_iMX51_2Kpage : public BBMgr_Skip {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_iMX51_2Kpage, BBMgr_Skip);
  BBMgr_Skip_iMX51_2Kpage(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override { return m_dev_blocks; }
  /* 3 */ u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 10 */ void NewDevicesNotify() override { BadBlockMgr::NewDevicesNotify(); }
  /* 11 */ bool BadBlocksReadNotify() override;

  // Eight check bytes of a 520-byte message: the four-error BCH code over GF(2^13) read in
  // swapped pairs, each byte from bit 7, every bit complemented; (NOT r(x)) x 4096 + 0xFFF as
  // eight big-endian bytes y0..y7, stored y1 y0 y3 y2 y5 y4 y7 y6.
  static void ECC_Skip_iMX51_8BYTE(const unsigned char* sector, unsigned char* check);
  // The table byte of a block and the value that clears its pair (FC, F3, CF, 3F).
  static void ParseBlockNum(u32 block, u32& byte, u8& value);

  static constexpr u32 kMaxPartitions = 16;

  u32 m_dwMainBytes = 0;
  u32 m_dwSpareBytes = 0;
  u32 m_dwPageBytes = 0;
  u32 m_dwBlockBytes = 0;
  u32* m_dwBlockMap[MAX_SOCKET_NUM] = {};
  u32 m_dwTransBuf[MAX_SOCKET_NUM] = {};
  u8* m_TableBuf_p = nullptr;
  u32 m_dwPartitionStart[kMaxPartitions] = {};
  u32 m_dwPartitionEnd[kMaxPartitions] = {};
  u32 m_dwPartitionLength[kMaxPartitions] = {};
  u32 m_dwPartitionSize[kMaxPartitions] = {};
  u32 m_dwPartitionNum = 0;

 private:
  u8* MirrorPage(int s) const;
  u8* MainPage(int s) const;
  void TablePageBuild(int s, u8* page, const u8* pattern);
  // The socket's reasons to fail at power-up; true when the host answered that the job ends.
  bool SocketCheck(int s, bool& failed);
};
