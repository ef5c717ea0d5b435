// FENWIX GBBM v2.2 (identifier 112).
#include "BBMgr_GBBM22_FENWIX.h"

#include "rtos.h"

BB_SCHEME(BBMgr_GBBM22_FENWIX, 112, "FENWIX GBBM v2.2", "BBMgr_GBBM22_FENWIX");

const GBBM_RULE BBMgr_GBBM22_FENWIX::kRule = BBGbbm22Core::Rule(_BBFileName);

BBMgr_GBBM22_FENWIX::BBMgr_GBBM22_FENWIX(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                         u32 page_size, u32 spare_sz_words, FlashProgAPI* api, u8 data_width,
                                         u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                                         u32 die_image_end, u32 dev_avail_size, u32 bb_mark_offset)
    : BBGbbm22Core(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz_words, api, data_width,
                   die_avail_start, die_image_start, die_avail_end, die_image_end, dev_avail_size, bb_mark_offset) {
  rtos::dbgprintf("BBMgr_GBBM22_FENWIX::ctor\n");
}

// The first page of the image rebuilds every generated page (the work space that holds
// them is the host's) from the replacements and control blocks of the last power-up, for
// the sockets it served: the lists have not changed since that power-up judged them, so
// no socket is judged, reported or refused again in the middle of a run, and after a
// power-up the host stopped nothing is rebuilt.
void BBMgr_GBBM22_FENWIX::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) GbbmRaise(40, __LINE__, nullptr);
  if (blk == 0 && page == 0) GbbmPagesRebuild();
  BBGbbm22Core::PageDataGet(blk, page, mode, data, info);
}
