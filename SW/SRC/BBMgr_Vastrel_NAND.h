// The reserve-area scheme with marked table blocks ("Vastrel NAND"): the device's top
// "BB: max allowed" + 5 blocks are a reserve. Its five topmost good blocks carry the
// socket's block-status table (two bits a block, 11 good, 00 bad) in three copies and its
// block-map table (a 16-bit entry a block: 0xFFFF, or the replacement's offset from the
// reserve's start) in two, each copy marked by four characters at the end of its first
// page; the reserve's other blocks, counted up from its start, replace the data area's bad
// blocks. The image is a picture of the whole device: its image blocks D - X - 5 to
// D - X - 1 are the five table slots.
//
// Table pages carry, in their spare area from byte 40, a 3-byte line-column code of each
// 512-byte piece of their main area; page 0 of a copy also spare byte 1 = 0x00 and the
// copy's marker in the page's last four bytes. The pages are byte strings with little-
// endian fields (a 16-bit device holds the same words whatever the host's byte order).
#pragma once

#include "BadBlockMgr.h"

class BBMgr_Vastrel_NAND : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgr_Vastrel_NAND, BadBlockMgr);
  BBMgr_Vastrel_NAND(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 19 */ bool HasSpecialBBmark() override { return true; }
  /* 20 */ u16* GetSpecialBBmark() override { return m_SpecialBBmark_p; }

  /* 42 */ virtual void MapTableGenerate();
  /* 43 */ virtual u32 FindReplacement(u32 blk, u16 index, int socket);
  /* 44 */ virtual void UPDATE_BBT(u32 blk, u8* table);
  /* 45 */ virtual u32 UPDATE_BBM(u32 blk, u8* table, u32 repl);
  /* 46 */ virtual void InsertTableMarker(u32 blk, u8* page);

  // The code of a 512-byte piece: code[0] bit 7 to 0 LP8 LP6 LP4 LP2 LP0 CP4 CP2 CP0,
  // code[1] LP9 LP7 LP5 LP3 LP1 CP5 CP3 CP1, code[2] LP17 LP15 LP13 LP11 LP16 LP14 LP12
  // LP10, not inverted; width 2 (16-bit words, first byte most significant) exchanges LP0
  // and LP1.
  void ECC_Hamming_3BYTE(const u8* data, u8* code, u8 width);

  static constexpr const char* NFI_MARKER = "fN0i";
  static constexpr const char* BBT0_MARKER = "bB0t";
  static constexpr const char* BBT1_MARKER = "t1Bb";
  static constexpr const char* BBM0_MARKER = "bB0m";
  static constexpr const char* BBM1_MARKER = "m1Bb";
  static constexpr u32 kCodesAt = 40;       // spare byte of piece 0's code
  static constexpr u32 kMarkEntries = 64;   // codes of the special-mark table

  u8* m_BlankPage_p = nullptr;
  u32 m_dwBBTPages = 0;
  u16 m_wMarkerLen = 0;
  u32 m_dwLastUserBlock = 0;
  u8* m_BBTBuffer_p[MAX_SOCKET_NUM] = {};
  u8* m_BBMBuffer_p[MAX_SOCKET_NUM] = {};
  u16* m_SpecialBBmark_p = nullptr;

 private:
  u32 MainBytes() const { return m_page_size * m_dev_word_size; }
  u32 BBMPages() const;
  u32 ReserveStart() const { return m_dev_blocks - m_blk_bad_max - 5; }
  u32 FirstSlot() const { return m_img_blocks - m_blk_bad_max - 5; }
  // Buffer byte of structure byte j: the byte-order rule exchanges each pair's bytes.
  u32 At(u32 j) const { return m_bSwaps ? j ^ 1u : j; }
  // Socket s's table page for slot t (0 NFI .. 4 BBM1) and page, codes and marker in place.
  u8* TablePage(int s, u32 slot, u32 page);

  bool m_bSwaps = false;
  u32 m_dwSlotPhys[MAX_SOCKET_NUM][5] = {};
};
