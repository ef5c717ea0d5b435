// GBBM v2.2 for SMD Image Format: the GBBM v2.2 layout with six control blocks per socket,
// an XSR partition table and an EPIA page.
#pragma once

#include "Gbbm22Scheme.h"

class BBMgr_GBBM22_SMDImageFormat : public BBGbbm22Core {
 public:
  BB_SCHEME_CLASS(BBMgr_GBBM22_SMDImageFormat, BBGbbm22Core);

  BBMgr_GBBM22_SMDImageFormat(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                              u32 spare_sz_words, FlashProgAPI* api, u8 data_width, u32 die_avail_start,
                              u32 die_image_start, u32 die_avail_end, u32 die_image_end, u32 dev_avail_size,
                              u32 bb_mark_offset);

  static const GBBM_RULE kRule;

 protected:
  const GBBM_RULE& GbbmRule() const override { return kRule; }
};
