// Identity scheme (identifier 0).
#include "BBMgr_None.h"

BB_SCHEME(BBMgr_None, 0, "None", "BBMgr_None");

namespace {

// Mark offset the engine uses on 2048-word pages when "Bad Block Marker Offset" is 1.
constexpr u32 kLargePageMarkOffset = 48;

}  // namespace

BBMgr_None::BBMgr_None(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                       u32 page_size, u32 spare_sz_words, FlashProgAPI* api, u8 data_width,
                       u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                       u32 die_image_end, u32 dev_avail_size, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz_words, api,
                  data_width, die_avail_start, die_image_start, die_avail_end, die_image_end,
                  dev_avail_size, bb_mark_offset) {
  LargePageMarkOffsetSelect(kLargePageMarkOffset, __LINE__, _BBFileName);
}

void BBMgr_None::BlockNumTranslate(u32 blk, u32* phys) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
}

u32 BBMgr_None::NumBlocksProgGet() { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }

u32 BBMgr_None::NumBlocksReadGet() { return m_img_blocks; }

// The identity scheme serves every socket whatever its bad blocks.
bool BBMgr_None::BadBlocksReadNotify() { return false; }
