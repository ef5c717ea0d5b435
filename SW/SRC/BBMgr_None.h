// Identity scheme: every image block goes to the block of the same number, bad blocks
// included; the bad-block list is posted but never judged.
#pragma once

#include "BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgr_None, BadBlockMgr);
  BBMgr_None(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
             u32 spare_sz_words, FlashProgAPI* api, u8 data_width, u32 die_avail_start,
             u32 die_image_start, u32 die_avail_end, u32 die_image_end, u32 dev_avail_size,
             u32 bb_mark_offset);

  void BlockNumTranslate(u32 blk, u32* phys) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;
};
