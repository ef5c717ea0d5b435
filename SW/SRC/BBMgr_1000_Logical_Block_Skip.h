// 1000 Logical Block Skip: zones of 1,024 blocks with 1,000 logical blocks each (1,001 in
// zone 0); a socket with more than 22 bad blocks in a whole zone fails.
#pragma once

#include "BBZoneSkip.h"

class BBMgr_1000_Logical_Block_Skip : public BBZoneSkip<BBMgr_1000_Logical_Block_Skip> {
 public:
  BB_SCHEME_CLASS(BBMgr_1000_Logical_Block_Skip, BBZoneSkip<BBMgr_1000_Logical_Block_Skip>);
  BBMgr_1000_Logical_Block_Skip(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                                u32 spare_sz_words, FlashProgAPI* api, u8 data_width, u32 die_avail_start,
                                u32 die_image_start, u32 die_avail_end, u32 die_image_end, u32 dev_avail_size,
                                u32 bb_mark_offset);
  static constexpr BB_ZONE_RULE kZoneRule{"BBMgr_1000_Logical_Block_Skip", /*zone0_extra=*/1, /*zone_limit=*/22};

  void Initialize() override;
};
