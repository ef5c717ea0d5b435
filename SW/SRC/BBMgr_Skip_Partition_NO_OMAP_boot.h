// Skip with partition style without a boot partition: the SMP partition model with up to 16
// partitions and no special-mark table. Partition 1 is an ordinary partition whose reserve
// tail keeps the job's selection; blocks outside every partition leave it.
#pragma once

#include "BBSmpModel.h"

class BBMgr_SkipMPF_No_OMAP : public BBSmpRule<BBMgr_SkipMPF_No_OMAP, 16> {
 public:
  BB_SCHEME_CLASS(BBMgr_SkipMPF_No_OMAP, BBSmpRule<BBMgr_SkipMPF_No_OMAP, 16>);
  static constexpr BB_SMP_RULE kSmpRule{"BBMgr_Skip_Partition_NO_OMAP_boot", /*mark_table=*/false,
                                        BB_SMP_FIRST::keeps_selection};
};
