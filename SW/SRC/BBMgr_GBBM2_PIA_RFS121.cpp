// Samsung GBBM2.2 For PIA File (identifier 77).
#include "BBMgr_GBBM2_PIA_RFS121.h"

#include <algorithm>

#include "rtos.h"

BB_SCHEME(BBMgr_GBBM2_PIA_RFS121, 77, "Samsung GBBM2.2 For PIA File", "BBMgr_GBBM2_PIA_RFS121");

const GBBM_RULE BBMgr_GBBM2_PIA_RFS121::kRule = BBGbbmPiaCore::Rule(_BBFileName);

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                               u32 page_size, u32 spare_sz_words, FlashProgAPI* api, u8 data_width,
                                               u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                                               u32 die_image_end, u32 dev_avail_size, u32 bb_mark_offset)
    : BBGbbmPiaCore(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz_words, api, data_width,
                    die_avail_start, die_image_start, die_avail_end, die_image_end, dev_avail_size, bb_mark_offset) {
  rtos::dbgprintf("BBMgr_GBBM2_PIA_RFS121::ctor\n");
}

void BBMgr_GBBM2_PIA_RFS121::Initialize() {
  InitializePartInfo();
  GbbmReserveSizeRead();
  BadBlockMgr::Initialize();
  GbbmBuffersTake();
  GbbmAreasRead();
  GbbmUnlockedPost();
  GbbmAreasCheck();
  // The six control blocks, the image blocks after the user blocks.
  GbbmBlocksSelect(m_user_blocks, ControlBlocks());
}

// Partition 1 counts whatever its Start; a table entry never stands for a partition the
// list does not hold (with partition 1's Start not 0 the rule would count one more).
u32 BBMgr_GBBM2_PIA_RFS121::PartitionNum(u32 count) const {
  u32 n = 1;
  for (u32 i = 0; i < count; ++i) n += m_parts_p->values[2][i] != 0 ? 1 : 0;
  return std::min(n, count);
}
