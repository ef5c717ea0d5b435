// Samsung PocketMory Filesystem: an image laid out for the PocketMory file system in seven
// areas, repeated in one, two or four banks. Most blocks stay where they are; per bank the
// TOC (area 2) and the pairs of area 3 skip bad blocks, the bad blocks of areas 4 and 7 are
// replaced by blocks of the reserved area (area 6), and the VFL context goes to the first
// good pair of area 5. Per socket and bank two generated pages:
//   page 126 of the bank's block 0   the area-5 flags in main bytes 0-3, spare kind 0
//   page 0 of the bank's block S_5   the VFL context from main byte 0, spare kind 1
// VFL context (2,012 bytes, fields little-endian; b is a bank-relative block number):
//   0     u32   bank number
//   4     u16 x 65  S_7 / P + 0 .. 9, then 0xFFFF
//   134   u16 0     136  u32 0xFFFFFFFF     140  u32 (x + 3) mod 4, x the context's pair
//   144   u16 bad blocks counted    146, 148  u16 0     150  u16 the count, halved up on 2 planes
//   152   u16 x 800  list: bad blocks of area 4 and of area 7 to the bank's end, in order
//                    (entry x replaced by reserve block S_6 + x); reserve entries past them
//                    0xFFFF for a bad reserve block, else 0
//   1752  256 bytes  bitmap: bit 7 - ((b / 8) % 8) of byte b / 64 cleared per listed block
//   2008  4 bytes    flag of each area-5 pair: 1 bad, 0 good, FF beyond the area
// Spare areas (2,048 main bytes): FF 00 FF FF, FF x 4, kind (FF / 00), FF x 7, per 512 main
// bytes its PocketMory code and 00, the code of spare bytes 4-47 padded with FF to 512 and
// 00, and a copy of those 8 bytes; 4,096 main bytes likewise with eight sectors.
#pragma once

#include "BBPageImages.h"
#include "BadBlockMgr.h"

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgr_SAMSUNG_Pocketmory, BadBlockMgr);
  BBMgr_SAMSUNG_Pocketmory(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // The PocketMory code: the remainder of D(x) x^53 by g(x) = 0x3CF650C4FC8BFD (BCH over
  // GF(2^13), four errors, times x + 1), the data bytes most significant bit first; its 53
  // bits most significant first into 7 bytes, the last 3 bits 0.
  static void enc_reg(u32 length, const u8* data, u8* out);
  // The spare bytes of a generated page of the given kind (0 flags page, 1 context page).
  static void MakeSpareData(const u8* main, u8* spare, u32 main_bytes, u32 spare_bytes, u32 kind);

  static constexpr u32 kAreas = 7;
  static constexpr u32 kContextBytes = 2012;
  static constexpr u32 kListEntries = 800;
  static constexpr u32 kFlagsPage = 126;
  static constexpr u32 kBankBlocksMax = 16384;
  static constexpr u32 kArea5Max = 8;

  u32 m_dwPad[kAreas] = {};
  u32* m_BlockMap_p[MAX_SOCKET_NUM] = {};
  u32 m_dwAreaStart[kAreas] = {};
  u32 m_dwAreaEnd[kAreas] = {};
  u32 m_dwAreaLength[kAreas] = {};
  u32 m_dwAreaOption[kAreas] = {};
  u8* m_VFLCxt_p[MAX_SOCKET_NUM][4] = {};
  u32 m_dwBankPhyStart[4] = {};
  u32 m_dwBankImgStart[4] = {};
  u32 m_dwTotBankNum = 1;
  u32 m_dwListed[MAX_SOCKET_NUM][4] = {};  // entries of each context's list that name bad blocks

 private:
  u32 Planes() const { return (m_dwAreaOption[0] & 0x000F0000u) != 0 ? 2 : 1; }
  u32 BankBlocks() const { return m_dev_blocks / m_dwTotBankNum; }
  bool CheckInitialBad(u32 block, int s) const;
  void MakeVFLCxtLs(int s, u32 bank);
  // Maps socket s; answers true when a failure report answered that the job stops.
  bool MapBlocks(int s);
  bool Replace(int s, u32 bank, u32 b, bool& stop);
  bool SettingsCheck() const;
  void PagesBuild(int s, u32 bank);
  bool Fail(int s, bool& stop, const char* format, ...) __attribute__((format(printf, 4, 5)));

  // Kind 2 j: bank j's flags page; kind 2 j + 1: its context page.
  BBPageImages m_pages;
};
