// 1000 Logical Block Skip (identifier 21).
#include "BBMgr_1000_Logical_Block_Skip.h"

BB_SCHEME(BBMgr_1000_Logical_Block_Skip, 21, "1000 Logical Block Skip", "BBMgr_1000_Logical_Block_Skip");

namespace {

// Mark offset the engine uses on 2048-word pages when "Bad Block Marker Offset" is 1.
constexpr u32 kLargePageMarkOffset = 53;

}  // namespace

BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                                                             u32 blk_bad_max, u32 page_size, u32 spare_sz_words,
                                                             FlashProgAPI* api, u8 data_width, u32 die_avail_start,
                                                             u32 die_image_start, u32 die_avail_end,
                                                             u32 die_image_end, u32 dev_avail_size, u32 bb_mark_offset)
    : BBBase(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz_words, api, data_width,
             die_avail_start, die_image_start, die_avail_end, die_image_end, dev_avail_size, bb_mark_offset) {
  ZonesCount();
  LargePageMarkOffsetSelect(kLargePageMarkOffset, __LINE__, _BBFileName);
}

void BBMgr_1000_Logical_Block_Skip::Initialize() { ZoneInitialize(kZoneRule); }
