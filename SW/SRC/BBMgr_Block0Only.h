// Block 0 Only: the skip scheme with the job's program selection narrowed to block 0. It
// counts its blocks as the skip scheme does (the device's blocks less the allowed bad
// blocks), so that every block it translates, the last selected one and those a read
// covers included, lies inside the device on every socket that passes.
#pragma once

#include "BBMgr_Skip.h"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
 public:
  BB_SCHEME_CLASS(BBMgr_Block0OnlyType, BBMgr_Skip);
  // BBMgr_Skip's constructor, then a trace line.
  BBMgr_Block0OnlyType(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                       u32 spare_sz_words, FlashProgAPI* api, u8 data_width, u32 die_avail_start,
                       u32 die_image_start, u32 die_avail_end, u32 die_image_end, u32 dev_avail_size,
                       u32 bb_mark_offset);

  void Initialize() override;
};
