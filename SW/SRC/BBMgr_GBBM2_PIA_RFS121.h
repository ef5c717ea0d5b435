// Samsung GBBM2.2 For PIA File: the GBBM v2.2 layout for image files without an EPIA
// area, its XSR partition table from a partition list without a count key.
#pragma once

#include "GbbmPiaScheme.h"

class BBMgr_GBBM2_PIA_RFS121 : public BBGbbmPiaCore {
 public:
  BB_SCHEME_CLASS(BBMgr_GBBM2_PIA_RFS121, BBGbbmPiaCore);

  BBMgr_GBBM2_PIA_RFS121(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                         u32 spare_sz_words, FlashProgAPI* api, u8 data_width, u32 die_avail_start,
                         u32 die_image_start, u32 die_avail_end, u32 die_image_end, u32 dev_avail_size,
                         u32 bb_mark_offset);

  static const GBBM_RULE kRule;

  /* 0 */ void Initialize() override;

 protected:
  const GBBM_RULE& GbbmRule() const override { return kRule; }
  // One entry for partition 1 and one for every later partition whose Start is not 0.
  u32 PartitionNum(u32 count) const override;
};
