// YXD NAND Training: the image is a picture of the whole device. Bad blocks of the user
// area (blocks 0 up to the reserve) are replaced one by one from the bottom of a reserve
// of "Bad Block Table Size" + 2 blocks at the device's end, whose two highest good blocks
// are the table blocks: they receive the image's last two blocks with the next free
// replacement block, a bit mask of the user area's bad blocks and the BBT (their list)
// laid over some of their pages, and those pages get new even/odd parity words.
#pragma once

#include "BBPageImages.h"
#include "BadBlockMgr.h"

class BBMgr_MTK_YXD : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgr_MTK_YXD, BadBlockMgr);

  BBMgr_MTK_YXD(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz_words,
                FlashProgAPI* api, u8 data_width, u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                u32 die_image_end, u32 dev_avail_size, u32 bb_mark_offset);

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 4 */ u32 NumWordsProgPerPageGet(u32 blk, u32 page) override;
  /* 5 */ u32 NumWordsReadPerPageGet(u32 blk, u32 page) override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 7 */ void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 12 */ void NewImageDataNotify() override;
  // The replacements, table blocks, bit mask and BBT of every socket; true when a socket
  // failure report was refused.
  /* 42 */ virtual bool CalculateReplacementBlks();

  // The even/odd parity words of a page's main area into its spare area: per 512-byte
  // sector, those of its two 256-byte halves, odd word first, each 16-bit little-endian, at
  // bytes 8, 10 and 12, 14 of the sector's 16-byte spare chunk. Both in structure order.
  void UpdateECCLargeBlk(const u8* main, u8* spare) const;

  u32 m_usRBAStartNo = 0;
  u32 m_usRBABlkAmount = 0;
  u32 m_usUBAStartNo = 0;
  u32 m_usBitMaskSize = 0;
  u32 m_usBBTSize = 0;
  u32 m_user_blocks = 0;
  u32 m_next_free[MAX_SOCKET_NUM] = {};
  u32 m_table_blk[MAX_SOCKET_NUM][2] = {};  // the highest good block, the next below it

  static constexpr u32 kNextFreeAt = 12;  // page 0: the next free block, u16 little-endian
  static constexpr u32 kMaskPage = 3;
  static constexpr u32 kBbtPage = 4;

 private:
  // The overlaid page of table block image block blk on every socket.
  void TablePagesBuild(u32 blk, u32 page, ImagePageInfo& info);
  // BBT pages of the table blocks, and the half page each holds.
  u32 BbtPages() const;
  u32 HalfPage() const { return m_mainarea_sz_bytes / 2; }
  [[noreturn]] void YxdRaise(u32 code, u16 line, const char* msg) const;

  // Per socket the BBT (m_usBBTSize bytes) and the bit mask (m_usBitMaskSize bytes), in
  // one heap block.
  u8* m_tables_p = nullptr;
  u8* Bbt(int s) const { return m_tables_p + static_cast<std::size_t>(s) * (m_usBBTSize + m_usBitMaskSize); }
  u8* Mask(int s) const { return Bbt(s) + m_usBBTSize; }
  BBPageImages m_pages;  // every socket's overlaid page
};
