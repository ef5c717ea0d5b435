// Skip MPF ZQMR: the image in 16 QMP partitions with a skip map per socket inside each (the
// QMP partition model), and in pages 0 to 3 of block 0 each socket's bad-block list page
// (three copies) and its "STAT" status page, built in the host work space:
//
//   list page    0-3   BA DD B1 0C
//                4-5   n, the socket's listed bad blocks, high byte first
//                6+2j  the j-th listed block (low 16 bits), high byte first
//                6+2n  CRC-16 of bytes 0 .. 5 + 2n, low byte first
//   status page  0-3   "STAT";  4-5 n, high byte first;  6-9 00 01 00 01;  10-15 00
//                1266-1269 00;  2020-2021 CRC-16 of bytes 0 .. 2019, low byte first
//   both         spare 4 + 14k .. 16 + 14k: the eight-error BCH check of main sector k
//                (x^103 in bit 7 of the first byte); every other byte FF
//
// CRC-16: polynomial 0x8005, initial value 0x4F4E, most significant bit first, no
// reflection, no final complement. The pages are laid as byte strings and, on a 16-bit
// device whose host stores image words most significant byte first, stored with their
// byte pairs exchanged. The layout is that of 2048 + 64-byte pages; the list holds at most
// 1,020 blocks. Block 0 lies on block 0 when no partition maps it.
#pragma once

#include "BBPageImages.h"
#include "BBQmpModel.h"

class BBMgr_MPF_ZMQR : public BBQmpModel {
 public:
  BB_SCHEME_CLASS(BBMgr_MPF_ZMQR, BBQmpModel);
  BBMgr_MPF_ZMQR(BB_SCHEME_CTOR_PARAMS);

  static constexpr u32 kMainBytes = 2048;
  static constexpr u32 kSpareBytes = 64;
  static constexpr u32 kSectors = 4;
  static constexpr u32 kCheckAt = 4;     // spare byte of sector 0's check
  static constexpr u32 kCheckStride = 14;
  static constexpr u32 kCheckBytes = 13;
  static constexpr u32 kListMax = 1020;  // entries before the CRC reaches byte 2048
  static constexpr u32 kStatusCrcAt = 2020;
  static constexpr u16 kCrcInit = 0x4F4E;
  // The partition model's file and short-partition line (it keeps no special-mark table).
  static constexpr BB_QMP_RULE kQmpRule{"BBMgr_Skip_MPF_ZQMR", BB_QMP_KEYS, "Not enough blocks in partition %d on DUT%d \n",
                                        BB_QMP_MARK_PAGES::all, BB_QMP_TABLE::fixed_seven};

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // True when the host answered a socket's failure report that the job ends.
  bool MapBlocks() { return QmpMapBlocks(kQmpRule); }
  static u16 Crc16(const u8* data, u32 len);

  u32 m_dwMainBytes;
  u32 m_dwSpareBytes;
  u32 m_dwPageBytes;
  u32 m_dwPartitionAttribute[kPartitions] = {};
  u32 m_dwWorkSpaceSize = 0;
  u8* m_WorkSpace_p = nullptr;

 private:
  enum : u32 { kListPage = 0, kStatusPage = 1 };
  void PagesBuild(int s);

  BBPageImages m_pages;  // in the host work space
};
