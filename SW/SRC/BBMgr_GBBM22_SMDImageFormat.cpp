// GBBM v2.2 for SMD Image Format (identifier 95).
#include "BBMgr_GBBM22_SMDImageFormat.h"

#include "rtos.h"

BB_SCHEME(BBMgr_GBBM22_SMDImageFormat, 95, "GBBM v2.2 for SMD Image Format", "BBMgr_GBBM22_SMDImageFormat");

const GBBM_RULE BBMgr_GBBM22_SMDImageFormat::kRule = BBGbbm22Core::Rule(_BBFileName);

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                                                         u32 blk_bad_max, u32 page_size, u32 spare_sz_words,
                                                         FlashProgAPI* api, u8 data_width, u32 die_avail_start,
                                                         u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                                                         u32 dev_avail_size, u32 bb_mark_offset)
    : BBGbbm22Core(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz_words, api, data_width,
                   die_avail_start, die_image_start, die_avail_end, die_image_end, dev_avail_size, bb_mark_offset) {
  rtos::dbgprintf("BBMgr_GBBM22_SMDImageFormat::ctor\n");
}
