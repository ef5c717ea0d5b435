// Skip with partition style with a replicated boot block: the SMP partition model with up
// to 16 partitions and no special-mark table. Partition 1 is the boot partition of a boot
// ROM that looks for its first-stage image in several blocks at the start of the device:
// every block of it but the last is selected and receives the image's first block (main and
// spare bytes as the image stores them), laid on the socket's good blocks from Start on;
// its reserve is one block. Blocks outside every partition leave the program selection.
#pragma once

#include "BBSmpModel.h"

class BBMgr_SkipMPF_OMAP : public BBSmpRule<BBMgr_SkipMPF_OMAP, 16> {
 public:
  BB_SCHEME_CLASS(BBMgr_SkipMPF_OMAP, BBSmpRule<BBMgr_SkipMPF_OMAP, 16>);
  static constexpr BB_SMP_RULE kSmpRule{"BBMgr_Skip_Partition_OMAP_boot", /*mark_table=*/false,
                                        BB_SMP_FIRST::boot_copy};

  // The SMP set-up, then the image's first block into the host work space.
  /* 0 */ void Initialize() override;
  // Image blocks up to End of partition 1: page `page` of the image's first block, one
  // pointer per socket (all four the same); later blocks: the image page.
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;

  u8* m_WorkSpace_p = nullptr;  // the host's work space: the image's first block, page after page
};
