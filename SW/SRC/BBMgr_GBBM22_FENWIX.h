// FENWIX GBBM v2.2: GBBM v2.2 for SMD Image Format that builds its generated pages again
// when the host asks for the image's first page.
#pragma once

#include "Gbbm22Scheme.h"

class BBMgr_GBBM22_FENWIX : public BBGbbm22Core {
 public:
  BB_SCHEME_CLASS(BBMgr_GBBM22_FENWIX, BBGbbm22Core);

  BBMgr_GBBM22_FENWIX(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                      u32 spare_sz_words, FlashProgAPI* api, u8 data_width, u32 die_avail_start, u32 die_image_start,
                      u32 die_avail_end, u32 die_image_end, u32 dev_avail_size, u32 bb_mark_offset);

  static const GBBM_RULE kRule;

  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;

 protected:
  const GBBM_RULE& GbbmRule() const override { return kRule; }
};
