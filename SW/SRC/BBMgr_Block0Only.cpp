// Block 0 Only (identifier 209).
#include "BBMgr_Block0Only.h"

#include "rtos.h"

BB_SCHEME(BBMgr_Block0OnlyType, 209, "Block 0 Only", "BBMgr_Block0Only");

BBMgr_Block0OnlyType::BBMgr_Block0OnlyType(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                           u32 page_size, u32 spare_sz_words, FlashProgAPI* api, u8 data_width,
                                           u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                                           u32 die_image_end, u32 dev_avail_size, u32 bb_mark_offset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz_words, api, data_width,
                 die_avail_start, die_image_start, die_avail_end, die_image_end, dev_avail_size, bb_mark_offset) {
  rtos::dbgprintf("BBMgr_Block0OnlyType: construct\n");
}

// Block 0 selected, blocks 1 to the last but one deselected; the device's last block keeps
// the job's own selection.
void BBMgr_Block0OnlyType::Initialize() {
  rtos::dbgprintf("BBMgr_Block0OnlyType::Initialize()\n");
  BadBlockMgr::Initialize();
  m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, 0, true);
  for (u32 b = 1; b + 1 < m_dev_blocks; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  m_flashapi_p->BlockEnableCommit();
}
