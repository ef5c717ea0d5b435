// The top-reserve scheme with map sectors (display name "MTK_MTD_MP", the text of scheme 213
// too): the device's top "BB: max allowed" + 2 blocks are a reserve. Its two lowest good
// blocks carry two copies of a 512-byte map sector describing every reserve block; bad
// blocks of the data area below it are replaced by reserve blocks taken from the top down.
// The image is a picture of the whole device; its reserve blocks but the two map blocks are
// left out of programming.
#pragma once

#include "BadBlockMgr.h"

class BBMgr_XK_HIFFS : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgr_XK_HIFFS, BadBlockMgr);
  BBMgr_XK_HIFFS(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 7 */ void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  // Map sector, bytes 0-511 of page 0 of a map block (the rest of the page 0xFF): magic
  // 0E C7 B3 5D; byte 4 the copy (1: copy 2, 0: copy 1); bytes 5-11 zero; from byte 12 one
  // 4-byte entry per reserve block S + k (FF FF FF 00 good and free, FC FF FF 00 a map block,
  // F9 FF FF 00 bad, or the 24-bit number of the data-area bad block it replaces, little-
  // endian, then 00); 0xFF to byte 491; bytes 492-507 zero; bytes 508-511 the sum modulo 2^32
  // of the 127 little-endian words before them, little-endian.
  static constexpr u32 kSectorBytes = 512;
  static constexpr u32 kEntriesAt = 12;
  static constexpr u32 kClearedAt = 492;
  static constexpr u32 kSumAt = 508;
  // Entries that fit below the cleared bytes: the reserve's X + 2 blocks.
  static constexpr u32 kMaxAllowed = (kClearedAt - kEntriesAt) / 4 - 2;

  u32 m_Map_ImgBlk_1 = 0;                  // image block of map copy 1
  u32 m_Map_ImgBlk_2 = 0;                  // image block of map copy 2
  u32 m_dwReserveStart = 0;                // S = D - X - 2
  u32 m_Map_PhyBlk_1[MAX_SOCKET_NUM] = {};  // the reserve's second good block
  u32 m_Map_PhyBlk_2[MAX_SOCKET_NUM] = {};  // the reserve's first good block
  u8* m_MapBuf1_p[MAX_SOCKET_NUM] = {};     // per socket page 0 of map copy 1 (general heap)
  u8* m_MapBuf2_p[MAX_SOCKET_NUM] = {};     // per socket page 0 of map copy 2
};
